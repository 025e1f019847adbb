/*
 * Runs the twin against live traffic on two threads joined by one queue. The receiver thread reads
 * packet-forwarder datagrams, answers PUSH_DATA and PULL_DATA at once, and queues uplink packets
 * and TX_ACKs as Items. The KnxBus callback queues the group telegrams the twin takes. The single
 * apply thread pops each Item and plays it on the GatewayTwin, sends the resulting KNX telegrams
 * through the bus, and sends downlinks as PULL_RESP to the forwarder endpoint learned from the
 * last PULL_DATA. The free functions read the devices of the project and save or restore the
 * twin's state as JSON.
 */
#include "twin/LiveTwin.h"

#include "compiler/CompileParGen.h"
#include "compiler/Layout.h"
#include "compiler/LoRaWANTables.h"
#include "twin/TwinModel.h"
#include "update/EchoCheck.h"
#include "update/UdpSocket.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace fabricor::twin {

namespace {

// The number of DatagramFault kinds; faults and LiveCounters::faults are indexed by the fault's
// value.
constexpr std::size_t kFaultKinds = 7;
// When more are in flight, the oldest is forgotten, and its TX_ACK can no longer find its device
// or be retried.
constexpr std::size_t kInFlightKept = 256; // PULL_RESP tokens remembered for their TX_ACK

// A fault is logged the first ten times, then at each power of two: a flood of bad datagrams costs
// a few lines, and the count says how many.
bool worthLogging(std::uint64_t count) {
    // The count is never 0 here, since logFault increments first. Counts 1 to 10 are logged, then
    // 16, 32, 64 and so on; count & (count - 1) is zero only for powers of two.
    return count <= 10 || (count & (count - 1)) == 0;
}

// Little-endian: the bytes {0x04, 0x03, 0x02, 0x01} give 0x01020304.
std::uint32_t liveLe32(const std::array<std::uint8_t, 4>& b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

// Writes the most significant nibble first and pads with zeros: EUI 0x1 gives "0000000000000001".
std::string euiText(std::uint64_t eui) {
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 0; i < 16; ++i) {
        out[static_cast<std::size_t>(15 - i)] = digits[(eui >> (4 * i)) & 0xF];
    }
    return out;
}

} // namespace

// Sums every fault kind except index 0.
std::uint64_t LiveCounters::malformed() const {
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i < kFaultKinds; ++i) {
        sum += faults[i];
    }
    return sum;
}

// Without a ParGen document, the gateway defaults stand. The devices of Read_LoRaWAN are paired by
// index with the numbers from takenDevices, and the pairing stops at the shorter list.
Result<LiveProject> readLiveProject(const ProjectDocuments& documents) {
    ParameterBlock block;
    TLoRaWAN_ParGen parGen;
    TLoRaWAN_Infos infos = gatewayDefaultInfos();
    if (documents.parGen) {
        compileParGen(documents.parGen.first_child(), layout::kDefaultServerAddress, block, parGen, infos);
    }
    std::vector<std::string> forwarder;
    const Status read = Read_LoRaWAN(documents.loRaWANGateway, layout::kLoRaWANDeviceAddress,
                                     std::numeric_limits<std::size_t>::max() / 4, parGen, infos, forwarder);
    if (!read) {
        return Error{read.errorText};
    }
    LiveProject project;
    project.band = parGen.RF_Band;
    // The device numbers, as the twin numbers them.
    const std::vector<int> positions = takenDevices(documents, parGen.ModeMaster);
    for (std::size_t i = 0; i < infos.Devices_List.size() && i < positions.size(); ++i) {
        const TLoRaWAN_Device& d = infos.Devices_List[i];
        LiveDevice device;
        device.number = positions[i];
        device.devAddr = liveLe32(d.DevADDR);
        // The device is class C when its class bits equal 2. The RX2 data rate is the low nibble
        // of DL_settings.
        device.classC = (d.options & layout::lorawan::kOptionClassMask) == 2;
        device.rx2Dr = d.DL_settings & 0x0F;
        project.devices.push_back(device);
    }
    return project;
}

// The twin's counters are paired by index with the project's devices, up to the shorter list.
// dev_addr is written big-endian, so 0x01020304 becomes "01020304". fcnt_up_last appears only once
// an uplink counter is known. The dump uses a one-space indent and ends with a newline.
std::string twinStateJson(const GatewayTwin& twin, const LiveProject& project) {
    nlohmann::ordered_json root;
    const auto& array = twin.array();
    root["array"] = toHex(Bytes(array.begin(), array.end()));
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    const auto counters = twin.counters();
    for (std::size_t i = 0; i < counters.size() && i < project.devices.size(); ++i) {
        nlohmann::ordered_json d;
        d["device"] = project.devices[i].number;
        d["dev_addr"] = toHex({static_cast<std::uint8_t>(project.devices[i].devAddr >> 24),
                               static_cast<std::uint8_t>(project.devices[i].devAddr >> 16),
                               static_cast<std::uint8_t>(project.devices[i].devAddr >> 8),
                               static_cast<std::uint8_t>(project.devices[i].devAddr)});
        if (counters[i].lastUp) {
            d["fcnt_up_last"] = *counters[i].lastUp;
        }
        d["fcnt_down_next"] = counters[i].nextDown;
        devices.push_back(std::move(d));
    }
    root["devices"] = std::move(devices);
    return root.dump(1) + "\n";
}

// Parses without exceptions, so bad JSON shows up as discarded. Every check that fails returns
// before twin.restore, which leaves the twin unchanged. A malformed device entry fails the whole
// restore.
Status restoreTwinState(GatewayTwin& twin, const LiveProject& project, std::string_view json) {
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("array") || !doc["array"].is_string()) {
        return Status::failure("not a state of the twin");
    }
    // The array must decode to exactly kArrayBytes bytes; a shorter or longer one is refused, not
    // padded or cut.
    const auto bytes = fromHex(doc["array"].get<std::string>());
    if (!bytes || bytes->size() != kArrayBytes) {
        return Status::failure("its data array is not " + std::to_string(kArrayBytes) +
                               " bytes of hexadecimal");
    }
    std::array<std::uint8_t, kArrayBytes> array{};
    std::copy(bytes->begin(), bytes->end(), array.begin());
    auto counters = twin.counters();
    if (doc.contains("devices") && doc["devices"].is_array()) {
        for (const auto& d : doc["devices"]) {
            if (!d.is_object() || !d.contains("device") || !d["device"].is_number_integer() ||
                !d.contains("dev_addr") || !d["dev_addr"].is_string() || !d.contains("fcnt_down_next") ||
                !d["fcnt_down_next"].is_number_unsigned()) {
                return Status::failure("a device entry without its number, address or counter");
            }
            // An entry sets the counters of the project device with the same number and address.
            // Entries that match none are ignored, and devices without an entry keep their current
            // counters.
            for (std::size_t i = 0; i < project.devices.size() && i < counters.size(); ++i) {
                const LiveDevice& device = project.devices[i];
                const auto addr = fromHex(d["dev_addr"].get<std::string>());
                if (device.number != d["device"].get<long long>() || !addr || addr->size() != 4 ||
                    liveLe32({(*addr)[3], (*addr)[2], (*addr)[1], (*addr)[0]}) != device.devAddr) {
                    continue;
                }
                // Values above 0xFFFFFFFF are clamped to it instead of wrapping.
                counters[i].nextDown = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(d["fcnt_down_next"].get<std::uint64_t>(), 0xFFFFFFFFULL));
                if (d.contains("fcnt_up_last") && d["fcnt_up_last"].is_number_unsigned()) {
                    counters[i].lastUp = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(d["fcnt_up_last"].get<std::uint64_t>(), 0xFFFFFFFFULL));
                }
            }
        }
    }
    twin.restore(array, counters);
    return Status::success();
}

// Uplinks and joins show their frame in hex; KNX events show group address=data. Any other kind
// gives an empty line.
std::string eventLine(const TwinEvent& event) {
    switch (event.kind) {
    case EventKind::Uplink:
    case EventKind::Join:
        return std::string(eventKindName(event.kind)) + " " + toHex(event.frame);
    case EventKind::KnxWrite:
    case EventKind::KnxResponse:
        return std::string(eventKindName(event.kind)) + " " + groupAddressText(event.destination) + "=" +
               toHex(event.data);
    }
    return {};
}

// ---- The run -------------------------------------------------------------------------------------

struct LiveTwin::Item {
    // Packet: a frame of the forwarder, or (meta left empty) a telegram of the bus in packet.event.
    enum class Kind { Packet, TxAck, KnxRead } kind = Kind::Packet;
    RxPacket packet;
    // Fields used only by KnxRead; the other kinds leave them at 0.
    std::uint16_t group = 0;  // KnxRead: the group address read ...
    std::uint16_t source = 0; // ... and by whom
    // TxAck: the token of the PULL_RESP it answers, looked up in Impl::inFlight.
    std::uint16_t token = 0;
    TxAckRead ack;
};

struct LiveTwin::Impl {
    // Used by the receiver thread for receives and acknowledgements, and by the apply thread for
    // PULL_RESP.
    UdpSocket socket;
    // Counters written by any thread.
    std::atomic<std::uint64_t> datagrams{0}, pushData{0}, pullData{0}, txAcks{0}, crcSkipped{0};
    // Indexed by DatagramFault, counted in logFault.
    std::array<std::atomic<std::uint64_t>, kFaultKinds> faults{};
    std::atomic<std::uint64_t> uplinks{0}, refused{0}, telegrams{0};
    std::atomic<std::uint64_t> knxEventsIn{0}, knxEventsPlayed{0}, knxOwnIgnored{0}, knxReadsAnswered{0};
    std::atomic<std::uint64_t> downlinksMade{0}, downlinksSent{0}, downlinksRetried{0}, downlinksDropped{0},
        txErrors{0};
    // The forwarder, as its last PULL_DATA gave it.
    mutable std::mutex gatewayMutex;
    // Empty until the first PULL_DATA. While empty, play's send returns false and downlinks wait
    // or are dropped.
    std::optional<Ipv4Address> gatewayAddress;
    std::uint16_t gatewayPort = 0;
    std::optional<std::uint64_t> gatewayEui;

    // The apply thread's own.
    struct Down {
        int device = 0;
        Bytes phy;
        bool joinAccept = false;
        bool classC = false;
        std::optional<int> rx2Dr;
    };
    struct InFlight {
        std::uint16_t token = 0;
        Down down;
        RxMeta meta;
        RxWindow window = RxWindow::Rx1;
    };
    // Downlinks waiting for their device's next uplink. Each deque holds at most pendingPerDevice;
    // beyond that the oldest is dropped.
    std::map<int, std::deque<Down>> pending; // by device number
    // PULL_RESPs sent, oldest first, kept so a TX_ACK can find its downlink; at most kInFlightKept
    // entries.
    std::deque<InFlight> inFlight;
    // Starts at 1 and wraps through 0 after 65535 as a uint16_t.
    std::uint16_t nextToken = 1;
};

LiveTwin::LiveTwin(std::unique_ptr<GatewayTwin> twin, LiveProject project, const LiveOptions& options,
                   ReportFunction report)
    : m_twin(std::move(twin)), m_project(std::move(project)), m_options(options),
      m_band(bandPlan(m_project.band)), m_report(std::move(report)), m_impl(std::make_unique<Impl>()),
      m_queue(options.queueCapacity) {}

// Steps in order: check the listen address, build the object, bind, read back the real port (port
// 0 lets the system pick), start the bus, then start the threads. An early return destroys the
// object, and the destructor's stop finds no thread to join.
Result<std::unique_ptr<LiveTwin>> LiveTwin::start(std::unique_ptr<GatewayTwin> twin, LiveProject project,
                                                  const LiveOptions& options, ReportFunction report) {
    const auto address = parseIpv4(options.forwarderHost);
    if (!address) {
        return Error{"\"" + options.forwarderHost + "\" is not an IPv4 address to listen on"};
    }
    std::unique_ptr<LiveTwin> live(
        new LiveTwin(std::move(twin), std::move(project), options, std::move(report)));
    auto socket = UdpSocket::bind(*address, options.forwarderPort);
    if (!socket) {
        return Error{"cannot listen for the packet forwarder on " + options.forwarderHost + ":" +
                     std::to_string(options.forwarderPort) + ": " + socket.error()};
    }
    live->m_impl->socket = std::move(*socket);
    live->m_port = live->m_impl->socket.localPort();
    if (options.knx) {
        // Read before the bus starts, because onBusFrame may run as soon as it does. Its
        // binary_search needs this list sorted.
        live->m_ownKnxAddresses = live->m_twin->ownKnxAddresses();
        KnxBusOptions bus;
        bus.timeouts = options.knxTimeouts;
        bus.queueCapacity = options.knxQueueCapacity;
        bus.heartbeatMs = options.knxHeartbeatMs;
        bus.heartbeatAnswerMs = options.knxHeartbeatAnswerMs;
        bus.reconnectFirstMs = options.knxReconnectFirstMs;
        bus.reconnectMaxMs = options.knxReconnectMaxMs;
        // The callbacks hold a raw pointer. stop keeps the bus running until both threads are
        // joined and stops it last.
        LiveTwin* raw = live.get();
        auto started = KnxBus::start(
            *options.knx, bus,
            [raw](const Bytes& cemi, std::optional<std::uint16_t> tunnel) { raw->onBusFrame(cemi, tunnel); },
            [raw](const std::string& message) {
                LiveReport r;
                r.message = message;
                raw->report(std::move(r));
            });
        if (!started) {
            return Error{"the KNX/IP interface " + options.knx->host + ":" +
                         std::to_string(options.knx->port) + ": " + started.error()};
        }
        live->m_bus = std::move(*started);
    }
    // The applier starts before the receiver, so queued items already have their consumer.
    live->m_applier = std::thread([raw = live.get()] { raw->applyLoop(); });
    live->m_receiver = std::thread([raw = live.get()] { raw->receiveLoop(); });
    return live;
}

LiveTwin::~LiveTwin() {
    stop();
}

// Both loops poll with 100 ms timeouts, so they see m_stopping and the joins return within about
// that time. Closing the queue also ends the apply thread's wait on it.
void LiveTwin::stop() {
    m_stopping = true;
    m_queue.close();
    for (std::thread* t : {&m_receiver, &m_applier}) {
        if (t->joinable()) {
            t->join();
        }
    }
    // Last: nothing queues telegrams any more; the tunnel is closed with a DISCONNECT_REQUEST.
    if (m_bus) {
        m_bus->stop();
    }
}

// Each atomic is read on its own, so the snapshot is not consistent as a whole while traffic
// flows. Bus figures appear only when a KNX bus runs. The EUI is read under the gateway mutex.
LiveCounters LiveTwin::counters() const {
    const Impl& i = *m_impl;
    LiveCounters c;
    c.datagrams = i.datagrams;
    c.pushData = i.pushData;
    c.pullData = i.pullData;
    c.txAcks = i.txAcks;
    c.crcSkipped = i.crcSkipped;
    for (std::size_t k = 0; k < kFaultKinds; ++k) {
        c.faults[k] = i.faults[k];
    }
    c.uplinks = i.uplinks;
    c.refused = i.refused;
    c.telegrams = i.telegrams;
    c.downlinksMade = i.downlinksMade;
    c.downlinksSent = i.downlinksSent;
    c.downlinksRetried = i.downlinksRetried;
    c.downlinksDropped = i.downlinksDropped;
    c.txErrors = i.txErrors;
    const auto q = m_queue.figures();
    c.queue = {q.capacity, q.size, q.highWater, q.pushed, q.dropped};
    if (m_bus) {
        const KnxBusFigures b = m_bus->figures();
        c.knxQueue = {b.queueCapacity, b.queueSize, b.queueHighWater, b.queuePushed, b.queueDropped};
        c.telegramsSent = b.sent;
        c.knxFailures = b.failures;
        c.knxConnected = b.connected;
        c.knxConnects = b.connects;
        c.knxReconnects = b.reconnects;
        c.knxTelegramsIn = b.indications;
        c.knxRepeats = b.repeats;
        c.knxOutOfSequence = b.outOfSequence;
    }
    c.knxEventsIn = i.knxEventsIn;
    c.knxEventsPlayed = i.knxEventsPlayed;
    c.knxOwnIgnored = i.knxOwnIgnored;
    c.knxReadsAnswered = i.knxReadsAnswered;
    std::lock_guard lock(i.gatewayMutex);
    c.gatewayEui = i.gatewayEui;
    return c;
}

// Stamps the time and serialises the callback, which the receiver, apply and bus threads all call.
// With no callback, the report is dropped.
void LiveTwin::report(LiveReport r) {
    if (!m_report) {
        return;
    }
    r.time = std::chrono::system_clock::now();
    std::lock_guard lock(m_reportMutex);
    m_report(r);
}

void LiveTwin::logFault(DatagramFault fault, const std::string& message) {
    // The count after this fault decides whether it is logged, and it appears in the message.
    const std::uint64_t count = ++m_impl->faults[static_cast<std::size_t>(fault)];
    if (worthLogging(count)) {
        LiveReport r;
        r.message = "datagram not taken (" + std::string(datagramFaultName(fault)) + ", " +
                    std::to_string(count) + " so far): " + message;
        report(std::move(r));
    }
}

void LiveTwin::receiveLoop() {
    while (!m_stopping) {
        // The 100 ms timeout bounds how long stop waits for this thread.
        const auto datagram = m_impl->socket.receive(100);
        if (!datagram) {
            continue;
        }
        onDatagram(datagram->bytes, datagram->from.bytes, datagram->port);
    }
}

void LiveTwin::onDatagram(const Bytes& bytes, const std::array<std::uint8_t, 4>& from, std::uint16_t port) {
    Impl& impl = *m_impl;
    ++impl.datagrams;
    auto read = readDatagram(bytes);
    // Datagrams that cannot be read are only counted and logged; nothing is answered.
    if (const auto* error = std::get_if<DatagramError>(&read)) {
        logFault(error->fault, error->message);
        return;
    }
    const ForwarderDatagram& d = std::get<ForwarderDatagram>(read);
    const Ipv4Address address{from};
    switch (d.type) {
    case ForwarderType::PushData: {
        ++impl.pushData;
        (void)impl.socket.sendTo(address, port, pushAck(d.token));
        auto rx = readRxpk(d.json);
        if (const auto* error = std::get_if<DatagramError>(&rx)) {
            logFault(error->fault, error->message);
            return;
        }
        RxRead& packets = std::get<RxRead>(rx);
        impl.crcSkipped += packets.crcSkipped;
        for (RxPacket& p : packets.packets) {
            auto item = std::make_unique<Item>();
            item->kind = Item::Kind::Packet;
            item->packet = std::move(p);
            // Each received packet becomes its own Item; packet.meta keeps the radio data its
            // downlink windows need.
            m_queue.push(std::move(item));
        }
        return;
    }
    case ForwarderType::PullData: {
        ++impl.pullData;
        (void)impl.socket.sendTo(address, port, pullAck(d.token));
        bool first = false;
        {
            std::lock_guard lock(impl.gatewayMutex);
            // Reports once per new forwarder EUI, not at each PULL_DATA. The address and port are
            // updated every time, so downlinks follow the latest endpoint.
            first = !impl.gatewayEui || *impl.gatewayEui != d.gatewayEui;
            impl.gatewayAddress = address;
            impl.gatewayPort = port;
            impl.gatewayEui = d.gatewayEui;
        }
        if (first) {
            LiveReport r;
            r.message = "forwarder " + euiText(d.gatewayEui) + " at " + address.text() + ":" +
                        std::to_string(port) + " takes downlinks";
            report(std::move(r));
        }
        return;
    }
    case ForwarderType::TxAck: {
        ++impl.txAcks;
        auto item = std::make_unique<Item>();
        item->kind = Item::Kind::TxAck;
        item->token = d.token;
        item->ack = readTxAck(d.json);
        m_queue.push(std::move(item));
        return;
    }
    default:
        // Any other type is counted as a Type fault.
        logFault(DatagramFault::Type,
                 "a " + std::to_string(static_cast<int>(d.type)) + " datagram, which only a server sends");
        return;
    }
}

void LiveTwin::applyLoop() {
    while (!m_stopping) {
        // This is the only consumer, so play runs one item at a time. The apply-thread fields of
        // Impl need no lock.
        auto item = m_queue.pop(100);
        if (item) {
            play(**item);
        }
    }
}

// On the bus's receive thread, after the interface has its acknowledgement: only reads the
// rules (fixed for the run) and queues.
void LiveTwin::onBusFrame(const Bytes& cemi, std::optional<std::uint16_t> tunnelAddress) {
    // Only group L_Data.ind frames count. The APCI 0x080 is a write, 0x040 a response and 0x000 a
    // read; other services and group addresses the twin does not take are dropped.
    const auto read = readCemi(cemi);
    if (!read || read->messageCode != kCemiLDataInd || !read->frame.group) {
        return;
    }
    const KnxFrame& f = read->frame;
    const bool write = f.apci == 0x080;
    const bool response = f.apci == 0x040;
    const bool groupRead = f.apci == 0x000;
    if ((!write && !response && !groupRead) || !m_twin->takesGroupAddress(f.destination)) {
        return;
    }
    // The gateway's own telegrams coming back are not events.
    if (std::binary_search(m_ownKnxAddresses.begin(), m_ownKnxAddresses.end(), f.source) ||
        tunnelAddress == f.source) {
        ++m_impl->knxOwnIgnored;
        return;
    }
    auto item = std::make_unique<Item>();
    // Reads are answered by play, not played as events, so they do not count in knxEventsIn.
    if (groupRead) {
        item->kind = Item::Kind::KnxRead;
        item->group = f.destination;
        item->source = f.source;
    } else {
        item->kind = Item::Kind::Packet;
        item->packet.event.kind = write ? EventKind::KnxWrite : EventKind::KnxResponse;
        item->packet.event.destination = f.destination;
        item->packet.event.data = f.data;
        item->packet.event.label = "from " + individualAddressText(f.source);
        ++m_impl->knxEventsIn;
    }
    m_queue.push(std::move(item));
}

void LiveTwin::play(Item& item) {
    Impl& impl = *m_impl;
    // Gives the project device with this number, or nullptr when the twin names a device the
    // project lacks.
    const auto deviceOf = [this](int number) -> const LiveDevice* {
        for (const LiveDevice& d : m_project.devices) {
            if (d.number == number) {
                return &d;
            }
        }
        return nullptr;
    };
    // Sends one downlink in a window; false when no forwarder has asked for downlinks yet.
    const auto send = [&](const Impl::Down& down, const RxMeta& meta, RxWindow window) {
        std::optional<Ipv4Address> address;
        std::uint16_t port = 0;
        {
            std::lock_guard lock(impl.gatewayMutex);
            address = impl.gatewayAddress;
            port = impl.gatewayPort;
        }
        if (!address) {
            return false;
        }
        DownlinkRequest request;
        request.window = window;
        request.joinAccept = down.joinAccept;
        request.rx2Dr = down.rx2Dr;
        request.powe = m_options.powe;
        const Txpk txpk = planDownlink(meta, down.phy, m_band, request);
        // Each PULL_RESP gets a fresh token. The entry in inFlight lets the TX_ACK for that token
        // find this downlink again.
        const std::uint16_t token = impl.nextToken++;
        (void)impl.socket.sendTo(*address, port, pullResp(token, txpkJson(txpk)));
        ++impl.downlinksSent;
        impl.inFlight.push_back({token, down, meta, window});
        if (impl.inFlight.size() > kInFlightKept) {
            impl.inFlight.pop_front();
        }
        LiveReport r;
        r.message = "downlink to device " + std::to_string(down.device) + " in " +
                    (window == RxWindow::Rx1   ? "RX1"
                     : window == RxWindow::Rx2 ? "RX2"
                                               : "class C, at once") +
                    (txpk.tmst ? " at tmst " + std::to_string(*txpk.tmst) : std::string()) + ": " +
                    toBase64(down.phy);
        report(std::move(r));
        return true;
    };

    if (item.kind == Item::Kind::TxAck) {
        const auto found = std::find_if(impl.inFlight.begin(), impl.inFlight.end(),
                                        [&](const Impl::InFlight& f) { return f.token == item.token; });
        // Error "NONE" means the forwarder sends it; only a warning other than "NONE" is reported.
        if (item.ack.error == "NONE") {
            if (!item.ack.warn.empty() && item.ack.warn != "NONE") {
                LiveReport r;
                r.message = "the forwarder sends downlink " + std::to_string(item.token) +
                            " with a warning: " + item.ack.warn;
                report(std::move(r));
            }
            return;
        }
        // Only an RX1 downlink refused for its timing is retried, once, in RX2. Erasing it first
        // means a second TX_ACK for the same token is not retried again; the resend gets a new
        // token.
        if (found != impl.inFlight.end() && found->window == RxWindow::Rx1 && item.ack.tooLateOrEarly()) {
            const Impl::InFlight again = *found;
            impl.inFlight.erase(found);
            ++impl.downlinksRetried;
            LiveReport r;
            r.message = "the forwarder answers " + item.ack.error + " for the downlink to device " +
                        std::to_string(again.down.device) + " in RX1: sent again in RX2";
            report(std::move(r));
            send(again.down, again.meta, RxWindow::Rx2);
            return;
        }
        // Other errors, and tokens no longer in inFlight, are counted and reported; an unknown
        // token is reported without a device.
        ++impl.txErrors;
        LiveReport r;
        r.message = "the forwarder did not send downlink " + std::to_string(item.token) +
                    (found != impl.inFlight.end() ? " to device " + std::to_string(found->down.device)
                                                  : std::string()) +
                    ": " + item.ack.error;
        report(std::move(r));
        return;
    }

    if (item.kind == Item::Kind::KnxRead) {
        const auto answer = m_twin->answerRead(item.group);
        // Nothing is reported when the twin has no answer to the read.
        if (!answer || !m_bus) {
            return;
        }
        // A false result means the bus refused the telegram; the read is then reported as not
        // answered.
        const bool queued = m_bus->send({answer->cemi});
        if (queued) {
            ++impl.knxReadsAnswered;
        }
        LiveReport r;
        r.message = "KNX: GroupValueRead of " + groupAddressText(item.group) + " from " +
                    individualAddressText(item.source) +
                    (queued ? " answered by KNX rule " + std::to_string(answer->row) + ": " +
                                  toHex(answer->frame.data)
                            : std::string(" not answered: the KNX interface is behind"));
        report(std::move(r));
        return;
    }

    // A packet (or a telegram of the bus): the twin plays it.
    const RxPacket& packet = item.packet;
    LiveReport r;
    r.eventLine = eventLine(packet.event);
    r.result = m_twin->apply(packet.event);
    const EventResult& result = *r.result;
    const bool fromBus = result.kind == EventKind::KnxWrite || result.kind == EventKind::KnxResponse;
    // Bus events and uplinks are counted apart, by the kind the twin reports.
    ++(fromBus ? impl.knxEventsPlayed : impl.uplinks);
    if (result.refused) {
        ++impl.refused;
    }
    impl.telegrams += result.knx.size();
    impl.downlinksMade += result.downlinks.size();
    if (m_bus && !result.knx.empty()) {
        std::vector<Bytes> frames;
        for (const KnxTelegram& t : result.knx) {
            frames.push_back(t.cemi);
        }
        // All telegrams of one event go as one batch. When the bus refuses them, the note is added
        // before report, so it appears in this event's report.
        if (!m_bus->send(std::move(frames))) {
            r.result->notes.push_back("the KNX interface is behind: these telegrams are not sent");
        }
    }
    report(r);

    for (const LoRaWANFrameOut& out : result.downlinks) {
        const LiveDevice* device = deviceOf(out.device);
        Impl::Down down;
        down.device = out.device;
        down.phy = out.phyPayload;
        // A device missing from the project is treated as not class C and gets no RX2 data rate.
        down.classC = device && device->classC;
        if (device) {
            down.rx2Dr = device->rx2Dr;
        }
        if (result.kind == EventKind::Join) {
            // A join voids what waited under the old keys; the accept goes in this request's window.
            auto& waiting = impl.pending[out.device];
            impl.downlinksDropped += waiting.size();
            waiting.clear();
            down.joinAccept = true;
            // Only the join request opens RX1 for the accept. With no forwarder yet, the accept is
            // dropped, not queued.
            if (!send(down, packet.meta, RxWindow::Rx1)) {
                ++impl.downlinksDropped;
                LiveReport note;
                note.message =
                    "no forwarder has asked for downlinks (no PULL_DATA yet): the join accept of device " +
                    std::to_string(out.device) + " is not sent";
                report(std::move(note));
            }
            continue;
        }
        // Class C goes out at once. When no forwarder is known yet, it falls through and waits
        // like any other downlink.
        if (down.classC && send(down, packet.meta, RxWindow::Immediate)) {
            continue;
        }
        auto& waiting = impl.pending[out.device];
        waiting.push_back(std::move(down));
        // With pendingPerDevice 2, a third waiting downlink drops the oldest.
        if (waiting.size() > m_options.pendingPerDevice) {
            waiting.pop_front();
            ++impl.downlinksDropped;
        }
    }
    // The uplink opens its device's receive windows: the oldest downlink waiting goes in RX1.
    if (result.kind == EventKind::Uplink && !result.refused && result.device > 0) {
        auto found = impl.pending.find(result.device);
        if (found != impl.pending.end() && !found->second.empty()) {
            if (send(found->second.front(), packet.meta, RxWindow::Rx1)) {
                found->second.pop_front();
            } else {
                LiveReport note;
                note.message =
                    "no forwarder has asked for downlinks (no PULL_DATA yet): the downlink to device " +
                    std::to_string(result.device) + " waits";
                report(std::move(note));
            }
        }
    }
}

} // namespace fabricor::twin
