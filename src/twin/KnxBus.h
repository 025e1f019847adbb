#pragma once
// A KNXnet/IP tunnelling connection kept open for a live run: it hears the bus and sends on it.
//
// Two threads. The receive thread reads every datagram of the interface and acknowledges each
// TUNNELLING_REQUEST at once (an interface drops a client that misses its acknowledgements), so
// nothing the caller does can delay an acknowledgement; it hands the L_Data.ind frames to the
// caller's function, which must not block. The link thread connects, sends a
// CONNECTIONSTATE_REQUEST every heartbeat, sends the queued telegrams one at a time (ACK and
// L_Data.con awaited, bounded) and, when the tunnel is lost (the interface disconnects, the
// heartbeat is not answered, a telegram is not acknowledged), connects again after a back-off that
// doubles up to its cap. stop() sends DISCONNECT_REQUEST and joins both threads; no function is
// called after it returns. Every wait is bounded.
#include "common/Result.h"
#include "twin/KnxTunnel.h"
#include "update/UdpSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fabricor::twin {

struct KnxBusOptions {
    TunnelTimeouts timeouts;          // to connect, for an ACK (sent twice), for the L_Data.con
    int heartbeatMs = 60000;          // a CONNECTIONSTATE_REQUEST this often
    int heartbeatAnswerMs = 10000;    // each one's answer awaited this long ...
    int heartbeatTries = 3;           // ... this many times before the tunnel counts as lost
    int reconnectFirstMs = 1000;      // the first wait before connecting again; doubles on each failure
    int reconnectMaxMs = 30000;       // up to this
    std::size_t queueCapacity = 1024; // events' telegrams waiting for the tunnel
};

// What one datagram of the interface is, read against the state of the tunnel: pure, so the
// receive thread, the tests and the fuzzer read frames the same way.
struct TunnelInput {
    enum class Kind {
        Ignored,                 // not KNXnet/IP, another channel, a service the client does not take
        ConnectResponse,         // status, body (channel, status, data endpoint, CRD)
        ConnectionStateResponse, // status
        DisconnectRequest,       // reply: DISCONNECT_RESPONSE; the tunnel is closed
        DisconnectResponse,
        Ack,     // sequence, status
        Frame,   // the cEMI frame in sequence; reply: its ACK
        Repeat,  // the frame before the one expected, again; reply: its ACK, the frame is dropped
        Dropped, // out of sequence: dropped without an ACK
    };
    Kind kind = Kind::Ignored;
    std::uint8_t sequence = 0;
    std::uint8_t status = 0;
    Bytes reply; // to send back at once to the sender
    Bytes body;  // ConnectResponse: its body; Frame: the cEMI frame
};

class TunnelReader {
public:
    // A tunnel opened on this channel: the interface's sequence starts at 0.
    void open(std::uint8_t channel) {
        m_channel = channel;
        m_expected = 0;
    }
    void close() { m_channel.reset(); }
    bool isOpen() const { return m_channel.has_value(); }
    std::uint8_t channel() const { return m_channel.value_or(0); }
    TunnelInput read(const Bytes& datagram);

private:
    std::optional<std::uint8_t> m_channel;
    std::uint8_t m_expected = 0;
};

struct KnxBusFigures {
    bool connected = false;
    std::uint64_t connects = 0;   // tunnels opened
    std::uint64_t reconnects = 0; // of those, after one was lost
    std::uint64_t losses = 0;     // tunnels lost
    std::uint64_t framesIn = 0;   // cEMI frames taken in sequence (L_Data.ind and .con)
    std::uint64_t indications = 0;
    std::uint64_t repeats = 0;       // acknowledged and dropped
    std::uint64_t outOfSequence = 0; // dropped
    std::uint64_t heartbeats = 0;    // CONNECTIONSTATE_REQUEST answered
    std::uint64_t sent = 0;          // telegrams acknowledged and confirmed
    std::uint64_t failures = 0;      // telegrams not sent, refused or not confirmed
    std::uint8_t channel = 0;
    std::optional<std::uint16_t> tunnelAddress; // the individual address the interface gave the tunnel
    // The send queue.
    std::size_t queueCapacity = 0;
    std::size_t queueSize = 0;
    std::size_t queueHighWater = 0;
    std::uint64_t queuePushed = 0;
    std::uint64_t queueDropped = 0;
};

class KnxBus {
public:
    // On the receive thread, after the frame's ACK: the L_Data.ind and the individual address the
    // interface gave the tunnel (when it said).
    using IndicationFunction =
        std::function<void(const Bytes& cemi, std::optional<std::uint16_t> tunnelAddress)>;
    using LogFunction = std::function<void(const std::string& message)>;
    // Resolves the interface, binds a socket and starts both threads; connecting happens on the link
    // thread (an absent interface is retried, not an error here).
    static Result<std::unique_ptr<KnxBus>> start(const KnxEndpoint& endpoint, const KnxBusOptions& options,
                                                 IndicationFunction onIndication, LogFunction onLog);
    ~KnxBus();
    KnxBus(const KnxBus&) = delete;
    KnxBus& operator=(const KnxBus&) = delete;

    // Queues one event's cEMI L_Data.req frames; false (counted) when the queue is full.
    bool send(std::vector<Bytes> cemiFrames);
    // DISCONNECT_REQUEST (its answer awaited, bounded), then both threads joined.
    void stop();
    KnxBusFigures figures() const;
    std::string where() const;

private:
    KnxBus(const KnxEndpoint& endpoint, const KnxBusOptions& options, IndicationFunction onIndication,
           LogFunction onLog);
    void receiveLoop();
    void linkLoop();
    Status connect();
    // Serves an open tunnel until it is lost or the bus stops; the reason it was lost.
    std::string serve();
    bool heartbeat(std::string& lost);
    // One telegram: empty when sent; else why not, `lost` set when the tunnel is gone with it.
    std::string sendOne(const Bytes& cemi, bool& lost);
    void disconnect();
    void log(const std::string& message);
    // Waits until `ready` holds, the bus stops or the time is up; true when `ready` holds.
    template <class Ready> bool waitFor(std::unique_lock<std::mutex>& lock, int ms, Ready ready);

    KnxEndpoint m_endpoint;
    KnxBusOptions m_options;
    IndicationFunction m_onIndication;
    LogFunction m_onLog;
    UdpSocket m_socket;
    Ipv4Address m_address;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_receiving{true};
    std::thread m_receiver;
    std::thread m_link;

    // Shared by both threads, under the mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    TunnelReader m_reader;
    bool m_connecting = false;
    std::optional<Bytes> m_connectBody;
    std::optional<std::uint8_t> m_stateStatus;
    bool m_peerClosed = false;
    bool m_disconnectAnswered = false;
    std::optional<std::uint8_t> m_ackSequence;
    std::uint8_t m_ackStatus = 0;
    std::uint64_t m_confirmations = 0;
    bool m_lastConfirmationFailed = false;
    Ipv4Address m_dataAddress;
    std::uint16_t m_dataPort = 0;
    std::uint8_t m_sendSequence = 0; // the link thread's own
    std::deque<std::vector<Bytes>> m_queue;
    KnxBusFigures m_figures;
};

} // namespace fabricor::twin
