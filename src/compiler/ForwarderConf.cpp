#include "compiler/ForwarderConf.h"

#include "common/Text.h"

#include <array>
#include <cstdio>
#include <limits>

namespace fabricor {

namespace {

// One multi-SF channel: enabled or not, radio 0 or 1, and its offset in Hz from that radio's
// centre frequency.
struct Channel {
    bool enable = false;
    int radio = 0;
    long long intermediate = 0;
};

// Fields a band does not set keep these defaults; gatewayId is replaced only for EU868.
struct Region {
    bool lbtAndScan = false;          // "sx1261_conf" and "chan_multiSF_All" (EU868, US915)
    long long scanStart = 0;          // spectral scan start frequency
    bool lbtChannels = false;         // EU868 lists its listen-before-talk channels
    long long radio0 = 0, radio1 = 0; // radio centre frequencies
    long long txMin = 0, txMax = 0;   // transmit range of radio 0
    bool gainTableB = false;          // gain table A or B
    std::array<Channel, 8> multiSF{}; // "chan_multiSF_0".."7"
    // "chan_Lora_std": enable, radio, if, bandwidth, spread factor
    bool stdEnable = false;
    int stdRadio = 0;
    long long stdIf = 0, stdBandwidth = 0;
    int stdSpreadFactor = 0;
    // "chan_FSK": enable, radio, if, bandwidth, data rate
    bool fskEnable = false;
    int fskRadio = 0;
    long long fskIf = 0, fskBandwidth = 0, fskDataRate = 0;
    const char* gatewayId = "AA555A0000000000";
    long long beaconFrequency = 0;
};

// US915 moves both radios up 1.6 MHz per sub-band above the first: sub-band 2 gives radio0
// 902700000 + 1600000 = 904300000. KR920 and AS923 share a case and differ in a few constants and
// the eighth multi-SF channel, off on KR920. Any band not matched is laid out as EU868.
Region regionFor(std::uint32_t band, std::uint8_t subBand) {
    Region r;
    switch (band) {
    case layout::kUS915: {
        // us915SubBand clamps first, so an out-of-range sub-band is laid out as sub-band 1 with a
        // step of 0.
        const long long step = 1600000LL * (us915SubBand(subBand) - 1);
        r.lbtAndScan = true;
        r.scanStart = 903900000;
        r.radio0 = 902700000 + step;
        r.radio1 = 903400000 + step;
        r.txMin = 923000000;
        r.txMax = 928000000;
        // With sub-band 1, radio 0 gives 902.3, 902.5, 902.7 and 902.9 MHz and radio 1 gives 903.1
        // to 903.7 MHz: eight channels 200 kHz apart.
        r.multiSF = {{{true, 0, -400000},
                      {true, 0, -200000},
                      {true, 0, 0},
                      {true, 0, 200000},
                      {true, 1, -300000},
                      {true, 1, -100000},
                      {true, 1, 100000},
                      {true, 1, 300000}}};
        // The standard channel sits on radio 0 at +300000, which is 903000000 Hz with sub-band 1.
        r.stdEnable = true;
        r.stdRadio = 0;
        r.stdIf = 300000;
        r.stdBandwidth = 500000;
        r.stdSpreadFactor = 8;
        r.fskEnable = false;
        r.fskRadio = 1;
        r.fskIf = 300000;
        r.fskBandwidth = 125000;
        r.fskDataRate = 50000;
        r.beaconFrequency = 869525000;
        break;
    }
    case layout::kKR920:
    case layout::kAS923: {
        const bool kr = band == layout::kKR920;
        r.radio0 = kr ? 922400000 : 923500000;
        r.radio1 = kr ? 923000000 : 924300000;
        r.txMin = kr ? 920900000 : 915000000;
        r.txMax = kr ? 923300000 : 928000000;
        r.gainTableB = true;
        if (kr) {
            r.multiSF = {{{true, 0, -300000},
                          {true, 0, -100000},
                          {true, 0, 100000},
                          {true, 0, 300000},
                          {true, 1, -100000},
                          {true, 1, 100000},
                          {true, 1, 300000},
                          {false, 0, 0}}};
        } else {
            r.multiSF = {{{true, 0, -300000},
                          {true, 0, -100000},
                          {true, 0, 100000},
                          {true, 0, 300000},
                          {true, 1, -300000},
                          {true, 1, -100000},
                          {true, 1, 100000},
                          {true, 1, 300000}}};
        }
        // Both the standard and the FSK channel are disabled here; the FSK numbers are still
        // printed in its line.
        r.stdEnable = false;
        r.fskEnable = false;
        r.fskRadio = 0;
        r.fskIf = -600000;
        r.fskBandwidth = 250000;
        r.fskDataRate = 100000;
        r.beaconFrequency = kr ? 923100000 : 923400000;
        break;
    }
    default: // EU868
        r.lbtAndScan = true;
        r.scanStart = 867100000;
        r.lbtChannels = true;
        r.radio0 = 867500000;
        r.radio1 = 868500000;
        r.txMin = 863000000;
        r.txMax = 870000000;
        // Channel 0 sits on radio 1 at -400000: 868500000 - 400000 = 868100000 Hz, printed as
        // 868.1 MHz.
        r.multiSF = {{{true, 1, -400000},
                      {true, 1, -200000},
                      {true, 1, 0},
                      {true, 0, -400000},
                      {true, 0, -200000},
                      {true, 0, 0},
                      {true, 0, 200000},
                      {true, 0, 400000}}};
        r.stdEnable = true;
        r.stdRadio = 1;
        r.stdIf = -200000;
        r.stdBandwidth = 250000;
        r.stdSpreadFactor = 7;
        r.fskEnable = true;
        r.fskRadio = 1;
        r.fskIf = 300000;
        r.fskBandwidth = 125000;
        r.fskDataRate = 50000;
        r.gatewayId = "DCA632FFFFB3DC2B";
        r.beaconFrequency = 869525000;
        break;
    }
    return r;
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

std::string num(long long value) {
    return std::to_string(value);
}

// "  /* Freq : 868.1 MHz*/" for a channel of the given radio.
std::string freqComment(const Region& r, int radio, long long intermediate) {
    // The frequency is the radio's centre plus the offset, printed in MHz with one decimal, e.g.
    // 902300000 Hz as 902.3 MHz.
    const long long hz = (radio == 0 ? r.radio0 : r.radio1) + intermediate;
    char buf[48];
    std::snprintf(buf, sizeof buf, "  /* Freq : %.1f MHz*/", static_cast<double>(hz) / 1e6);
    return buf;
}

// Prints 16 entries with rf_power 12 to 27; table B uses pa_gain 1 throughout, table A takes both
// columns from its arrays. Only the last entry lacks a trailing comma.
void gainTable(std::vector<std::string>& out, bool tableB) {
    static constexpr int kPaGainA[16] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    static constexpr int kPwrIdxA[16] = {15, 16, 17, 19, 20, 22, 1, 2, 3, 4, 5, 6, 7, 9, 11, 14};
    static constexpr int kPwrIdxB[16] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20};
    out.push_back("            \"tx_gain_lut\":[");
    for (int i = 0; i < 16; ++i) {
        const int paGain = tableB ? 1 : kPaGainA[i];
        const int pwrIdx = tableB ? kPwrIdxB[i] : kPwrIdxA[i];
        out.push_back("                {\"rf_power\": " + num(12 + i) + ", \"pa_gain\": " + num(paGain) +
                      ", \"pwr_idx\": " + num(pwrIdx) + "}" + (i < 15 ? "," : ""));
    }
    out.push_back("            ]");
}

void radio(std::vector<std::string>& out, const Region& r, int index) {
    out.push_back("        \"radio_" + num(index) + "\": {");
    out.push_back("            \"enable\": true,");
    out.push_back("            \"type\": \"SX1250\",");
    out.push_back("            \"freq\": " + num(index == 0 ? r.radio0 : r.radio1) + ",");
    out.push_back("            \"rssi_offset\": -215.4,");
    out.push_back("            \"rssi_tcomp\": {\"coeff_a\": 0, \"coeff_b\": 0, \"coeff_c\": 20.41, "
                  "\"coeff_d\": 2162.56, "
                  "\"coeff_e\": 0},");
    // Only radio 0 transmits, so only it gets the transmit range and the gain table; radio 1 ends
    // with tx_enable false and no comma.
    if (index == 0) {
        out.push_back("            \"tx_enable\": true,");
        out.push_back("            \"tx_freq_min\": " + num(r.txMin) + ",");
        out.push_back("            \"tx_freq_max\": " + num(r.txMax) + ",");
        gainTable(out, r.gainTableB);
    } else {
        out.push_back("            \"tx_enable\": false");
    }
    // Each radio block ends with a comma because more keys always follow it in SX130x_conf.
    out.push_back("        },");
}

// Called only for bands with lbtAndScan; the LBT channel list is added only when lbtChannels is
// set (EU868), otherwise lbt holds just its enable key.
void sx1261(std::vector<std::string>& out, const Region& r) {
    out.push_back("        \"sx1261_conf\": {");
    out.push_back("            \"spi_path\": \"/dev/spidev0.1\",");
    out.push_back("            \"rssi_offset\": 0, /* dB */");
    out.push_back("            \"spectral_scan\": {");
    out.push_back("                \"enable\": false,");
    out.push_back("                \"freq_start\": " + num(r.scanStart) + ",");
    out.push_back("                \"nb_chan\": 8,");
    out.push_back("                \"nb_scan\": 2000,");
    out.push_back("                \"pace_s\": 10");
    out.push_back("            },");
    out.push_back("            \"lbt\": {");
    if (r.lbtChannels) {
        out.push_back("                \"enable\": false,");
        out.push_back("                \"rssi_target\": -70, /* dBm */");
        out.push_back("                \"channels\":[ /* 16 channels maximum */");
        struct Lbt {
            long long freq, bandwidth, scan, transmit;
        };
        static constexpr Lbt kChannels[] = {{867100000, 125000, 128, 400},   {867300000, 125000, 128, 400},
                                            {867500000, 125000, 128, 400},   {867700000, 125000, 128, 400},
                                            {867900000, 125000, 128, 400},   {868100000, 125000, 128, 400},
                                            {868300000, 125000, 128, 400},   {868500000, 125000, 128, 400},
                                            {869525000, 125000, 5000, 4000}, {868300000, 250000, 128, 400}};
        const std::size_t count = std::size(kChannels);
        // The last of the ten channels gets no comma so the list closes correctly.
        for (std::size_t i = 0; i < count; ++i) {
            const Lbt& c = kChannels[i];
            out.push_back("                    { \"freq_hz\": " + num(c.freq) +
                          ", \"bandwidth\": " + num(c.bandwidth) + ", \"scan_time_us\": " + num(c.scan) +
                          ", \"transmit_time_ms\": " + num(c.transmit) + " }" + (i + 1 < count ? "," : ""));
        }
        out.push_back("                ]");
    } else {
        out.push_back("                \"enable\": false");
    }
    out.push_back("            }");
    out.push_back("        },");
}

} // namespace

// Values outside 1..8 become 1; 0 and 9 both give 1.
std::uint8_t us915SubBand(long long subBand) {
    return (subBand < 1 || subBand > 8) ? 1 : static_cast<std::uint8_t>(subBand);
}

std::string forwarderServerLiteral(std::string_view serverAddress) {
    std::string out = "\"";
    for (const std::uint8_t b : toDeviceBytes(serverAddress)) {
        if (b == '"' || b == '\\' || b == '/') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", b);
            out += buf;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out + "\"";
}

// Returns the trimmed number as digits only when it parses and lies in 0..max, else fallback as
// given: with max 65535, "70000" or "-1" gives fallback.
std::string forwarderNumber(std::string_view text, long long max, std::string_view fallback) {
    const auto value = parseStrictInt(trim(text));
    if (!value || *value < 0 || *value > max) {
        return std::string(fallback);
    }
    return std::to_string(*value);
}

std::vector<std::string> Build_Forwarder_Conf(const TLoRaWAN_ParGen& parGen, std::uint8_t freqSubBand) {
    // freqSubBand only matters for US915, where regionFor clamps it.
    const Region r = regionFor(parGen.RF_Band, freqSubBand);
    // AS923 always announces a public network; other bands follow the NetworkType text set by
    // compileParGen.
    const bool publicNetwork = parGen.RF_Band == layout::kAS923 || parGen.NetworkType == "true";
    std::vector<std::string> out;
    out.reserve(120);
    out.push_back("{");
    out.push_back("    \"SX130x_conf\": {");
    out.push_back("        \"com_type\": \"SPI\",");
    out.push_back("        \"com_path\": \"/dev/spidev0.0\",");
    out.push_back(std::string("        \"lorawan_public\": ") + boolText(publicNetwork) + ",");
    out.push_back("        \"clksrc\": 0,");
    out.push_back("        \"antenna_gain\": 0, /* antenna gain, in dBi */");
    out.push_back("        \"full_duplex\": false,");
    out.push_back("        \"fine_timestamp\": {");
    out.push_back("            \"enable\": false,");
    out.push_back("            \"mode\": \"all_sf\" /* high_capacity or all_sf */");
    out.push_back("        },");
    // EU868 and US915 get the sx1261 section and the chan_multiSF_All line; KR920 and AS923 get
    // neither.
    if (r.lbtAndScan) {
        sx1261(out, r);
    }
    radio(out, r, 0);
    radio(out, r, 1);
    if (r.lbtAndScan) {
        out.push_back(
            "        \"chan_multiSF_All\": {\"spreading_factor_enable\": [ 5, 6, 7, 8, 9, 10, 11, 12 ]},");
    }
    for (std::size_t i = 0; i < r.multiSF.size(); ++i) {
        const Channel& c = r.multiSF[i];
        std::string line = "        \"chan_multiSF_" + num(static_cast<long long>(i)) + "\": ";
        // A disabled channel prints only its enable key and no frequency comment.
        if (c.enable) {
            line += "{\"enable\": true, \"radio\": " + num(c.radio) + ", \"if\": " + num(c.intermediate) +
                    "}," + freqComment(r, c.radio, c.intermediate);
        } else {
            line += "{\"enable\": false},";
        }
        out.push_back(line);
    }
    if (r.stdEnable) {
        out.push_back("        \"chan_Lora_std\":  {\"enable\": true, \"radio\": " + num(r.stdRadio) +
                      ", \"if\": " + num(r.stdIf) + ", \"bandwidth\": " + num(r.stdBandwidth) +
                      ", \"spread_factor\": " + num(r.stdSpreadFactor) + "," +
                      freqComment(r, r.stdRadio, r.stdIf));
        out.push_back("                           \"implicit_hdr\": false, \"implicit_payload_length\": 17, "
                      "\"implicit_crc_en\": false, \"implicit_coderate\": 1},");
    } else {
        out.push_back("        \"chan_Lora_std\":  {\"enable\": false},");
    }
    // chan_FSK is the last key of SX130x_conf, so it has no trailing comma; its frequency comment
    // is added only when it is enabled.
    std::string fsk = std::string("        \"chan_FSK\":       {\"enable\": ") + boolText(r.fskEnable) +
                      ", \"radio\": " + num(r.fskRadio) + ", \"if\": " + num(r.fskIf) +
                      ", \"bandwidth\": " + num(r.fskBandwidth) + ", \"datarate\": " + num(r.fskDataRate) +
                      "}";
    if (r.fskEnable) {
        fsk += freqComment(r, r.fskRadio, r.fskIf);
    }
    out.push_back(fsk);
    out.push_back("    },");
    out.push_back("");
    out.push_back("    \"gateway_conf\": {");
    // gateway_ID is fixed by regionFor, not taken from the document.
    out.push_back(std::string("        \"gateway_ID\": \"") + r.gatewayId + "\",");
    out.push_back("        /* change with default server address/ports */");
    out.push_back("        \"server_address\": " + forwarderServerLiteral(parGen.Server_Add) + ",");
    // Ports outside 0..65535 or not numeric fall back to kDefaultServerPort; the keep-alive takes
    // any non-negative number.
    out.push_back("        \"serv_port_up\": " +
                  forwarderNumber(parGen.Server_Port_Up, 65535, layout::kDefaultServerPort) + ",");
    out.push_back("        \"serv_port_down\": " +
                  forwarderNumber(parGen.Server_Port_Down, 65535, layout::kDefaultServerPort) + ",");
    out.push_back("        /* adjust the following parameters for your network */");
    out.push_back("        \"keepalive_interval\": " +
                  forwarderNumber(parGen.KA_Interval, std::numeric_limits<long long>::max(),
                                  layout::kDefaultKeepAlive) +
                  ",");
    out.push_back("        \"stat_interval\": 30,");
    out.push_back("        \"push_timeout_ms\": 100,");
    out.push_back("        /* forward only valid packets */");
    out.push_back("        \"forward_crc_valid\": true,");
    out.push_back("        \"forward_crc_error\": false,");
    out.push_back("        \"forward_crc_disabled\": false,");
    out.push_back("        /* GPS configuration */");
    out.push_back("        \"gps_tty_path\": \"/dev/ttyS0\",");
    out.push_back("        /* GPS reference coordinates */");
    out.push_back("        \"ref_latitude\": 0.0,");
    out.push_back("        \"ref_longitude\": 0.0,");
    out.push_back("        \"ref_altitude\": 0,");
    out.push_back("        /* Beaconing parameters */");
    out.push_back("        \"beacon_period\": 0,");
    out.push_back("        \"beacon_freq_hz\": " + num(r.beaconFrequency) + ",");
    out.push_back("        \"beacon_datarate\": 9,");
    out.push_back("        \"beacon_bw_hz\": 125000,");
    out.push_back("        \"beacon_power\": 14,");
    out.push_back("        \"beacon_infodesc\": 0");
    out.push_back("    },");
    out.push_back("");
    out.push_back("    \"debug_conf\": {");
    out.push_back("        \"ref_payload\":[");
    out.push_back("            {\"id\": \"0xCAFE1234\"},");
    out.push_back("            {\"id\": \"0xCAFE2345\"}");
    out.push_back("        ],");
    out.push_back("        \"log_file\": \"loragw_hal.log\"");
    out.push_back("    }");
    out.push_back("}");
    return out;
}

// Every carriage return inside a line is dropped and each line, the empty separators included,
// ends with a newline; one zero byte closes the text. The lines "{" and "}" become the five bytes
// '{', '\n', '}', '\n', 0.
Bytes forwarderBytes(const std::vector<std::string>& lines) {
    Bytes out;
    for (const std::string& line : lines) {
        for (const char c : line) {
            if (c != '\r') {
                out.push_back(static_cast<std::uint8_t>(c));
            }
        }
        out.push_back('\n');
    }
    out.push_back(0);
    return out;
}

} // namespace fabricor
