#pragma once
// The twin, live: a packet-forwarder endpoint (UDP) feeds the gateway's uplinks and joins to the
// twin as they arrive, the resulting downlinks go back to the forwarder in the device's receive
// window, and the KNX telegrams optionally to a KNXnet/IP interface.
//
// Threads: the receive thread only reads datagrams, acknowledges them (PUSH_ACK, PULL_ACK) and
// queues what they carry; one apply thread takes the queue in arrival order, plays each event
// through the twin and sends the downlinks; with --knx a tunnel kept open (KnxBus, two threads of
// its own) sends the telegrams, so a slow interface never holds the twin, and hears the bus: its
// group writes and responses to addresses the rules read join the same queue as `knx-write` /
// `knx-response` events, its GroupValueReads are answered from the array on the apply thread. The
// queues are bounded: what does not fit is counted as dropped, never stored. Reports are delivered
// one at a time, never after stop().
#include "common/Result.h"
#include "twin/GatewayTwin.h"
#include "twin/KnxBus.h"
#include "twin/KnxTunnel.h"
#include "twin/PacketForwarder.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fabricor::twin {

// What the live run needs to know of the project beyond the rules: the band and, for each enabled
// device in the twin's order, its number, address, class and RX2 data rate.
struct LiveDevice {
    int number = 0; // from 1, as the device table numbers it
    std::uint32_t devAddr = 0;
    bool classC = false;
    int rx2Dr = 0;
};
struct LiveProject {
    std::uint32_t band = 0; // layout::Band
    std::vector<LiveDevice> devices;
};
Result<LiveProject> readLiveProject(const ProjectDocuments& documents);

// The state a live run keeps between runs: the data array and each device's frame counters (by
// device number and DevAddr, so a changed project takes back only what still matches). No keys.
std::string twinStateJson(const GatewayTwin& twin, const LiveProject& project);
Status restoreTwinState(GatewayTwin& twin, const LiveProject& project, std::string_view json);

// One line of an events file (`twin --events`) for an event.
std::string eventLine(const TwinEvent& event);

// A queue of fixed capacity: push never blocks and counts what it refuses.
template <class T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : m_capacity(capacity) {}
    bool push(T item) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed || m_items.size() >= m_capacity) {
                ++m_dropped;
                return false;
            }
            m_items.push_back(std::move(item));
            m_highWater = std::max(m_highWater, m_items.size());
            ++m_pushed;
        }
        m_ready.notify_one();
        return true;
    }
    // The next item; nothing when closed (what is left is dropped) or after timeoutMs.
    std::optional<T> pop(int timeoutMs) {
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return m_closed || (!m_held && !m_items.empty()); });
        if (m_closed || m_held || m_items.empty()) {
            return std::nullopt;
        }
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }
    // While held, pop hands out nothing (the items wait in the queue).
    void hold(bool held) {
        {
            std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_ready.notify_all();
    }
    struct Figures {
        std::size_t capacity = 0;
        std::size_t size = 0;
        std::size_t highWater = 0;
        std::uint64_t pushed = 0;
        std::uint64_t dropped = 0;
    };
    Figures figures() const {
        std::lock_guard lock(m_mutex);
        return {m_capacity, m_items.size(), m_highWater, m_pushed, m_dropped};
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_items;
    std::size_t m_capacity;
    std::size_t m_highWater = 0;
    std::uint64_t m_pushed = 0;
    std::uint64_t m_dropped = 0;
    bool m_closed = false;
    bool m_held = false;
};

struct LiveOptions {
    std::string forwarderHost = "0.0.0.0";        // dotted IPv4 to listen on
    std::uint16_t forwarderPort = kForwarderPort; // 0: any free port
    std::optional<KnxEndpoint> knx;               // the telegrams go there when set
    std::optional<int> powe;                      // the downlinks' power in dBm; the band's when empty
    std::size_t queueCapacity = 4096;             // events waiting for the twin
    std::size_t knxQueueCapacity = 1024;          // events' telegrams waiting for the interface
    std::size_t pendingPerDevice = 16;            // class A downlinks waiting for an uplink
    TunnelTimeouts knxTimeouts;
    // The tunnel kept open (KnxBus): its heartbeat and the back-off of its reconnections.
    int knxHeartbeatMs = 60000;
    int knxHeartbeatAnswerMs = 10000;
    int knxReconnectFirstMs = 1000;
    int knxReconnectMaxMs = 30000;
};

// Figures of a live run; each kind of fault has its own count.
struct LiveCounters {
    std::uint64_t datagrams = 0;
    std::uint64_t pushData = 0;
    std::uint64_t pullData = 0;
    std::uint64_t txAcks = 0;
    std::uint64_t crcSkipped = 0; // rxpk packets whose CRC was not good
    std::uint64_t faults[7] = {}; // by DatagramFault
    std::uint64_t malformed() const;
    std::uint64_t uplinks = 0;   // uplinks and joins played
    std::uint64_t refused = 0;   // of those and of the bus's telegrams, refused by the twin
    std::uint64_t telegrams = 0; // made by the rules
    std::uint64_t telegramsSent = 0;
    std::uint64_t knxFailures = 0;
    std::uint64_t downlinksMade = 0;
    std::uint64_t downlinksSent = 0; // PULL_RESP datagrams, retries included
    std::uint64_t downlinksRetried = 0;
    std::uint64_t downlinksDropped = 0; // too many waiting, or a join made them void
    std::uint64_t txErrors = 0;
    BoundedQueue<int>::Figures queue;    // the twin's queue
    BoundedQueue<int>::Figures knxQueue; // the KNX sender's queue
    std::optional<std::uint64_t> gatewayEui;
    // The KNX tunnel (with --knx).
    bool knxConnected = false;
    std::uint64_t knxConnects = 0;
    std::uint64_t knxReconnects = 0;
    std::uint64_t knxTelegramsIn = 0;   // L_Data.ind heard on the bus
    std::uint64_t knxEventsIn = 0;      // of those, writes and responses queued as events
    std::uint64_t knxEventsPlayed = 0;  // ... and played
    std::uint64_t knxOwnIgnored = 0;    // of those, sent from the gateway's own addresses
    std::uint64_t knxReadsAnswered = 0; // GroupValueRead answered with a GroupValueResponse
    std::uint64_t knxRepeats = 0;       // tunnelling requests repeated by the interface (dropped)
    std::uint64_t knxOutOfSequence = 0; // dropped
};

struct LiveReport {
    std::chrono::system_clock::time_point time;
    std::optional<EventResult> result; // an event played
    std::string eventLine;             // ... as a line of an events file
    std::string message;               // something to log (a fault, a downlink, a TX_ACK error)
};

class LiveTwin {
public:
    using ReportFunction = std::function<void(const LiveReport&)>;
    // Binds the forwarder's socket and starts the threads; fails on a socket that cannot be bound.
    static Result<std::unique_ptr<LiveTwin>> start(std::unique_ptr<GatewayTwin> twin, LiveProject project,
                                                   const LiveOptions& options, ReportFunction report);
    ~LiveTwin();
    LiveTwin(const LiveTwin&) = delete;
    LiveTwin& operator=(const LiveTwin&) = delete;

    // Ends the run: the threads are joined, no report comes after it returns. Events still queued
    // are not played.
    void stop();
    std::uint16_t forwarderPort() const { return m_port; }
    LiveCounters counters() const;
    // Holds the twin's thread (the queue fills and drops, for tests of the bound).
    void holdApplying(bool held) { m_queue.hold(held); }
    // The twin; to be read only after stop().
    const GatewayTwin& twin() const { return *m_twin; }
    // The twin handed back to a caller that goes on playing it (a window's run); only after stop(),
    // and twin() is not read after it.
    std::unique_ptr<GatewayTwin> releaseTwin() { return std::move(m_twin); }
    const LiveProject& project() const { return m_project; }

    struct Item;
    struct Impl;

private:
    LiveTwin(std::unique_ptr<GatewayTwin> twin, LiveProject project, const LiveOptions& options,
             ReportFunction report);
    void receiveLoop();
    void applyLoop();
    void onBusFrame(const Bytes& cemi, std::optional<std::uint16_t> tunnelAddress);
    void onDatagram(const Bytes& bytes, const std::array<std::uint8_t, 4>& from, std::uint16_t port);
    void play(Item& item);
    void report(LiveReport report);
    void logFault(DatagramFault fault, const std::string& message);

    std::unique_ptr<GatewayTwin> m_twin;
    LiveProject m_project;
    LiveOptions m_options;
    BandPlan m_band;
    ReportFunction m_report;
    std::mutex m_reportMutex;
    std::unique_ptr<Impl> m_impl;
    BoundedQueue<std::unique_ptr<Item>> m_queue;
    std::unique_ptr<KnxBus> m_bus;
    std::vector<std::uint16_t> m_ownKnxAddresses;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_receiver;
    std::thread m_applier;
};

} // namespace fabricor::twin
