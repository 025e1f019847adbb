/*
 * Builds the records of the demo project: the gateway's general parameters, eight LoRaWAN devices
 * with their uplink and downlink rules, and the KNX rules. The files in the anonymous namespace
 * fill each record with the values the demo shares and take only what differs as arguments. The
 * byte positions given to the LoRaWAN and KNX rules must follow the data-array map in the header,
 * because the KNX rules read and write the same bytes the devices fill or are sent.
 */
#include "DemoPlant.h"

#include <string>

namespace fabricor::demo {

namespace {

// Writes a dotted address as four decimal strings into the four fields from `first` on, so it
// relies on those fields following each other in ParGenField order.
void setOctets(ParGenRecord& record, ParGenField first, int a, int b, int c, int d) {
    const int octets[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        record[first + i] = std::to_string(octets[i]);
    }
}

// Every value is stored as decimal text: the start and length in the frame, and the position in
// the gateway's data array.
TRuleLoRa uplink(const std::string& port, int startByte, int bytes, int position,
                 const std::string& mnemonic) {
    TRuleLoRa rule;
    rule.Enable = true;
    rule.Port = port;
    rule.StartBit = std::to_string(startByte);
    rule.NumBits = std::to_string(bytes);
    rule.PosBit = std::to_string(position);
    rule.Mnemonic = mnemonic;
    return rule;
}

// An uplink rule that takes a frame only when its first byte holds `frameType`.
TRuleLoRa typedUplink(const std::string& port, const std::string& frameType, int startByte, int bytes,
                      int position, const std::string& mnemonic) {
    // The test compares one byte at frame offset 0, read as hex text, with `frameType`; the
    // meter's "01" and "02" frames thus reach different rules on the same port.
    TRuleLoRa rule = uplink(port, startByte, bytes, position, mnemonic);
    rule.StartTest = "0";
    rule.LenTest = "1";
    rule.HexTest = true;
    rule.ValueTest = frameType;
    return rule;
}

TRuleLoRa downlink(const std::string& port, int startByte, int bytes, int position, bool onTimer,
                   const std::string& mnemonic) {
    TRuleLoRa rule;
    rule.Enable = true;
    rule.Port = port;
    rule.StartBit = std::to_string(startByte);
    rule.NumBits = std::to_string(bytes);
    // Downlinks always go out on change and never on command; the timer is optional.
    rule.OnChange = true;
    rule.OnCMD = false;
    rule.OnTimer = onTimer;
    // 900000 ms is the 15-minute repeat; without the timer the time stays "0".
    rule.Time = onTimer ? "900000" : "0";
    rule.PosBit = std::to_string(position);
    rule.Mnemonic = mnemonic;
    return rule;
}

// Fills from the right, one nibble per digit, and drops any higher nibbles: hexNumber(7, 2) gives
// "07", hexNumber(0x123, 2) gives "23".
std::string hexNumber(unsigned value, int digits) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

TDeviceLoRa device(int number, const std::string& name, const std::string& mnemonic,
                   const std::string& lorawanClass, bool otaa) {
    TDeviceLoRa d;
    d.Enable = true;
    // The device number becomes the last two hex digits, so numbers 1 to 8 give distinct
    // identifiers ending "01" to "08".
    d.DeviceEUI = "70B3D57ED00010" + hexNumber(static_cast<unsigned>(number), 2);
    d.JoinEUI = "70B3D57ED0000000";
    d.DeviceName = name;
    if (otaa) {
        d.ActMethod = std::string(kActMethodOtaa);
        // The key's last eight digits are 0x09CF4F00 plus the number: device 3 gets "09CF4F03".
        d.AppKey = "2B11D79EC007AFD4563958A1" + hexNumber(0x09CF4F00u + static_cast<unsigned>(number), 8);
    } else {
        d.ActMethod = std::string(kActMethodAbp);
        d.NetSessKey = "5A2C6B3E8F1D4A7B9C0E2F4A6B8D0C" + hexNumber(static_cast<unsigned>(number), 2);
        d.AppSessKey = "C3D4E5F60718293A4B5C6D7E8F9001" + hexNumber(static_cast<unsigned>(number), 2);
    }
    d.DevAdd = "260B10" + hexNumber(static_cast<unsigned>(number), 2);
    d.ClassLoRa = lorawanClass;
    d.DiagTimeOut = "3600000";
    d.RX2Datarate = "SF9BW125";
    d.Mnemonic = mnemonic;
    return d;
}

// One KNX rule with the window's usual values; the caller changes what differs.
KnxRow knx(const std::string& source, const std::string& group, const std::string& format, int position,
           const std::string& length, const std::string& mnemonic) {
    KnxRow row;
    row[kKnxEnable] = "Y";
    row[kKnxSource] = source;
    row[kKnxDestination] = group;
    row[kKnxApci] = "Write";
    row[kKnxPriority] = "Low";
    row[kKnxFormat] = format;
    row[kKnxFactor] = "";
    row[kKnxExtended] = "N";
    row[kKnxReTest] = "N";
    row[kKnxOnCommand] = "N";
    row[kKnxOnChange] = "Y";
    row[kKnxOnTimer] = "N";
    row[kKnxPollTime] = "";
    row[kKnxPosition] = std::to_string(position);
    row[kKnxBitMode] = "No";
    row[kKnxLength] = length;
    row[kKnxTimeOut] = "0";
    row[kKnxMnemonic] = mnemonic;
    return row;
}

// Indexed by room 0 to 3 in both the device loop and the KNX loop, which each run exactly four
// times.
const char* const kRooms[] = {"Office 1", "Office 2", "Meeting room", "Lobby"};

} // namespace

// Fields that are not set keep whatever a default ParGenRecord holds.
ParGenRecord demoParGen() {
    ParGenRecord record;
    record[ParGenField::EthConnDeviceName] = "demo-plant-gw";
    record[ParGenField::EthConnDhcpCable] = "0";
    record[ParGenField::EthConnEnableDns] = "1";
    setOctets(record, ParGenField::PrimaryDns1, 192, 168, 10, 1);
    setOctets(record, ParGenField::SecondaryDns1, 9, 9, 9, 9);
    record[ParGenField::RfBand] = "EU868";
    record[ParGenField::ServerPortUp] = "1700";
    record[ParGenField::ServerPortDown] = "1700";
    record[ParGenField::KeepAliveInterval] = "10";
    setOctets(record, ParGenField::EthernetIp1, 192, 168, 10, 20);
    setOctets(record, ParGenField::EthernetSm1, 255, 255, 255, 0);
    setOctets(record, ParGenField::EthernetGat1, 192, 168, 10, 1);
    record[ParGenField::EthernetEnGat] = "1";
    record[ParGenField::KnxIdDev] = "1.1.250";
    return record;
}

DeviceList demoDevices() {
    DeviceList devices;
    // Four room sensors, each sending one frame on port 2: temperature, humidity, CO2, presence.
    for (int r = 0; r < 4; ++r) {
        TDeviceLoRa d = device(r + 1, kRooms[r], "room" + std::to_string(r + 1), "A", true);
        // Each room owns eight bytes: room 3 (r = 3) starts at 24, so its rules cover bytes 24..29
        // and 30..31 stay free.
        const int base = 8 * r;
        d.UpLinkRules = {uplink("2", 0, 2, base, "temperature"), uplink("2", 2, 1, base + 2, "humidity"),
                         uplink("2", 3, 2, base + 3, "co2"), uplink("2", 5, 1, base + 5, "presence")};
        devices[r] = std::move(d);
    }
    // Two radiator valves: position and valve temperature up, the set point down (on change and
    // every 15 minutes, so a valve that missed a frame catches up).
    for (int v = 0; v < 2; ++v) {
        // Only the first valve joins by OTAA; the second gets the ABP keys from `device`.
        TDeviceLoRa d = device(5 + v, "Valve zone " + std::to_string(v + 1), "valve" + std::to_string(v + 1),
                               "A", v == 0);
        // Valve 2 (v = 1) starts at 36: position 36, set point 37, temperature 38..39.
        const int base = 32 + 4 * v;
        d.UpLinkRules = {uplink("1", 0, 1, base, "valve position"),
                         uplink("1", 1, 2, base + 2, "valve temperature")};
        d.DownLinkRules = {downlink("1", 0, 1, base + 1, true, "set point")};
        devices[4 + v] = std::move(d);
    }
    // The energy meter sends two kinds of frame on port 3, told apart by their first byte.
    TDeviceLoRa meter = device(7, "Energy meter", "meter", "A", true);
    // Both readings start at frame byte 1, after the type byte the test matches.
    meter.UpLinkRules = {typedUplink("3", "01", 1, 4, 48, "energy"),
                         typedUplink("3", "02", 1, 2, 52, "power")};
    devices[6] = std::move(meter);
    // The display panel in the lobby shows the light states and blind positions from KNX.
    TDeviceLoRa panel = device(8, "Display panel", "panel", "C", true);
    panel.DownLinkRules = {downlink("10", 0, 8, 64, false, "light states"),
                           downlink("11", 0, 4, 80, false, "blind positions")};
    devices[7] = std::move(panel);
    return devices;
}

// The loops add 16 room rules, 6 valve rules, 8 lights and 4 blinds, and then the two meter rules
// come after them, 36 in all.
std::vector<KnxRow> demoKnxRules() {
    std::vector<KnxRow> rules;
    // Room values onto the bus: the gateway (1.1.250) sends them when they change.
    for (int r = 0; r < 4; ++r) {
        const int base = 8 * r;
        const std::string room = kRooms[r];
        const std::string n = std::to_string(r + 1);
        rules.push_back(knx("1.1.250", "3/1/" + n, "Swap16", base, "2", room + " temperature"));
        rules.push_back(knx("1.1.250", "3/2/" + n, "None", base + 2, "1", room + " humidity"));
        KnxRow co2 = knx("1.1.250", "3/3/" + n, "Swap16", base + 3, "2", room + " CO2");
        co2[kKnxOnTimer] = "Y"; // and every 5 minutes
        co2[kKnxPollTime] = "300000";
        rules.push_back(co2);
        rules.push_back(knx("1.1.250", "3/4/" + n, "None", base + 5, "1", room + " presence"));
    }
    // Valve set points come from the room controllers on the bus; valve positions go out.
    for (int v = 0; v < 2; ++v) {
        const int base = 32 + 4 * v;
        const std::string n = std::to_string(v + 1);
        // The set point is received from controller 1.1.30 or 1.1.31 on command and written to the
        // byte the valve's downlink sends.
        KnxRow setPoint = knx("1.1." + std::to_string(30 + v), "4/1/" + n, "None", base + 1, "1",
                              "Valve " + n + " set point");
        setPoint[kKnxOnChange] = "N";
        setPoint[kKnxOnCommand] = "Y";
        setPoint[kKnxPriority] = "Normal";
        rules.push_back(setPoint);
        rules.push_back(knx("1.1.250", "4/2/" + n, "None", base, "1", "Valve " + n + " position"));
        rules.push_back(knx("1.1.250", "4/3/" + n, "Swap16", base + 2, "2", "Valve " + n + " temperature"));
    }
    // Eight lights: their status bits from the switch actuators.
    for (int l = 0; l < 8; ++l) {
        const std::string n = std::to_string(l + 1);
        // l / 4 splits the lights over two actuators: lights 1 to 4 come from 1.1.10 and lights 5
        // to 8 from 1.1.11.
        KnxRow light = knx("1.1." + std::to_string(10 + l / 4), "1/1/" + n, "None", 64 + l, "1",
                           "Light " + n + " status");
        // With a bit mode other than "No" the rule covers a single byte, one per light at 64 + l.
        light[kKnxBitMode] = "0";
        light[kKnxOnChange] = "N";
        light[kKnxOnCommand] = "Y";
        light[kKnxPriority] = "Normal";
        rules.push_back(light);
    }
    // Four blinds: their positions from the blind actuator, read every minute.
    for (int b = 0; b < 4; ++b) {
        const std::string n = std::to_string(b + 1);
        KnxRow blind = knx("1.1.20", "2/1/" + n, "None", 80 + b, "1", "Blind " + n + " position");
        // Blinds are read, not written: polled every 60000 ms with a 2000 ms time-out, into bytes
        // 80..83.
        blind[kKnxApci] = "Read";
        blind[kKnxOnChange] = "N";
        blind[kKnxOnTimer] = "Y";
        blind[kKnxPollTime] = "60000";
        blind[kKnxTimeOut] = "2000";
        rules.push_back(blind);
    }
    // The energy meter's readings.
    rules.push_back(knx("1.1.250", "5/1/1", "Swap32", 48, "4", "Energy"));
    rules.push_back(knx("1.1.250", "5/1/2", "Swap16", 52, "2", "Power"));
    return rules;
}

} // namespace fabricor::demo
