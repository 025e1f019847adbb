/*
 * Keeps a KNXnet/IP tunnel over UDP with two threads that share state under one mutex and wake
 * each other through one condition variable. TunnelReader::read sorts each datagram against the
 * open channel and the expected sequence and builds the ACK to send back. The receive thread
 * records that result in the shared fields (connect body, heartbeat status, ACK sequence,
 * confirmation count, peer closed), sends the reply and notifies. The link thread runs connect,
 * then serve, which interleaves heartbeats with the queued telegrams sent through sendOne; on a
 * loss it closes the reader and connects again after a back-off. stop joins the link thread before
 * ending the receive loop, so the disconnect can still hear its answer.
 */
#include "twin/KnxBus.h"

#include "common/Text.h"
#include "twin/KnxNetIp.h"

#include <chrono>

namespace fabricor::twin {

namespace {

// A fault of the tunnel is logged the first ten times, then at each power of two.
bool busWorthLogging(std::uint64_t count) {
    // count & (count - 1) is zero only for powers of two (and zero), so counts 1 to 10 are logged,
    // then 16, 32, 64 and so on.
    return count <= 10 || (count & (count - 1)) == 0;
}

std::string busHexByte(std::uint8_t b) {
    return toHex({b});
}

} // namespace

// Returns Ignored for an unreadable packet, an unknown service, a body too short for its fields,
// or a channel other than the open one. Only DisconnectRequest closes the channel, and only an
// in-sequence TunnelingRequest advances m_expected.
TunnelInput TunnelReader::read(const Bytes& datagram) {
    using Kind = TunnelInput::Kind;
    TunnelInput in;
    const auto packet = knxnetip::readPacket(datagram);
    if (!packet) {
        return in;
    }
    const Bytes& b = packet->body;
    switch (packet->service) {
    case knxnetip::kConnectResponse:
        // Not checked against the channel: no channel is open yet, and the response carries the
        // new one in b[0] and the status in b[1].
        if (b.size() >= 2) {
            in.kind = Kind::ConnectResponse;
            in.status = b[1];
            in.body = b;
        }
        return in;
    case knxnetip::kConnectionStateResponse:
        if (b.size() >= 2 && m_channel && b[0] == *m_channel) {
            in.kind = Kind::ConnectionStateResponse;
            in.status = b[1];
        }
        return in;
    case knxnetip::kDisconnectRequest:
        if (b.size() >= 2 && m_channel && b[0] == *m_channel) {
            in.kind = Kind::DisconnectRequest;
            // The reply is built before m_channel is reset because it needs the channel; after the
            // reset, later datagrams of that channel are Ignored.
            in.reply = knxnetip::frame(knxnetip::kDisconnectResponse, {*m_channel, 0x00});
            m_channel.reset();
        }
        return in;
    case knxnetip::kDisconnectResponse:
        if (b.size() >= 2 && m_channel && b[0] == *m_channel) {
            in.kind = Kind::DisconnectResponse;
            in.status = b[1];
        }
        return in;
    case knxnetip::kTunnellingAck:
        // The ACK body: header length 4, channel, the sequence acknowledged, status.
        if (b.size() >= 4 && b[0] == 0x04 && m_channel && b[1] == *m_channel) {
            in.kind = Kind::Ack;
            in.sequence = b[2];
            in.status = b[3];
        }
        return in;
    case knxnetip::kTunnellingRequest: {
        // The connection header: its length (4), the channel, the sequence, a reserved byte.
        if (b.size() < 4 || b[0] != 0x04 || !m_channel || b[1] != *m_channel) {
            return in;
        }
        in.sequence = b[2];
        const Bytes ack = knxnetip::frame(knxnetip::kTunnellingAck, {0x04, *m_channel, b[2], 0x00});
        // m_expected is a uint8_t, so it wraps from 255 to 0. With 5 expected: sequence 5 is a
        // Frame (ACK sent, 6 expected next); 5 again is a Repeat (ACK sent, frame dropped); 7 is
        // Dropped with no ACK. With 0 expected, 255 counts as the Repeat.
        if (b[2] == m_expected) {
            in.kind = Kind::Frame;
            in.reply = ack;
            in.body.assign(b.begin() + 4, b.end());
            ++m_expected;
        } else if (b[2] == static_cast<std::uint8_t>(m_expected - 1)) {
            in.kind = Kind::Repeat;
            in.reply = ack;
        } else {
            in.kind = Kind::Dropped;
        }
        return in;
    }
    default:
        return in;
    }
}

KnxBus::KnxBus(const KnxEndpoint& endpoint, const KnxBusOptions& options, IndicationFunction onIndication,
               LogFunction onLog)
    : m_endpoint(endpoint), m_options(options), m_onIndication(std::move(onIndication)),
      m_onLog(std::move(onLog)) {
    // Copied so that figures() reports the capacity along with the queue's counts.
    m_figures.queueCapacity = options.queueCapacity;
}

Result<std::unique_ptr<KnxBus>> KnxBus::start(const KnxEndpoint& endpoint, const KnxBusOptions& options,
                                              IndicationFunction onIndication, LogFunction onLog) {
    // Built with new because the constructor is private. An error below returns before the threads
    // start, so the destructor's stop has nothing to join.
    std::unique_ptr<KnxBus> bus(new KnxBus(endpoint, options, std::move(onIndication), std::move(onLog)));
    auto socket = UdpSocket::bind(std::nullopt, 0);
    if (!socket) {
        return Error{"no UDP socket for the KNX/IP tunnel: " + socket.error()};
    }
    bus->m_socket = std::move(*socket);
    // After the socket: on Windows it starts the sockets the look-up needs.
    const auto address = resolveKnxHost(endpoint.host);
    if (!address) {
        return Error{address.error()};
    }
    bus->m_address = *address;
    // The threads hold a raw pointer; the destructor calls stop, which joins both before the
    // object goes away.
    bus->m_receiver = std::thread([raw = bus.get()] { raw->receiveLoop(); });
    bus->m_link = std::thread([raw = bus.get()] { raw->linkLoop(); });
    return bus;
}

KnxBus::~KnxBus() {
    stop();
}

std::string KnxBus::where() const {
    return m_address.text() + ":" + std::to_string(m_endpoint.port);
}

// m_stopping is set under the mutex so a waiter cannot check its predicate and then miss the
// notification. A second call, such as the destructor's after an explicit stop, finds neither
// thread joinable.
void KnxBus::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_link.joinable()) {
        m_link.join(); // it disconnects first, with the receive thread still answering
    }
    // The receive loop sees this flag within one 50 ms receive timeout.
    m_receiving = false;
    if (m_receiver.joinable()) {
        m_receiver.join();
    }
}

// A frame list refused for a full queue or a stopping bus is discarded and counted in
// queueDropped.
bool KnxBus::send(std::vector<Bytes> cemiFrames) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_options.queueCapacity) {
            ++m_figures.queueDropped;
            return false;
        }
        m_queue.push_back(std::move(cemiFrames));
        ++m_figures.queuePushed;
        m_figures.queueHighWater = std::max(m_figures.queueHighWater, m_queue.size());
    }
    m_changed.notify_all();
    return true;
}

KnxBusFigures KnxBus::figures() const {
    std::lock_guard lock(m_mutex);
    KnxBusFigures f = m_figures;
    f.queueSize = m_queue.size();
    return f;
}

void KnxBus::log(const std::string& message) {
    if (m_onLog) {
        m_onLog(message);
    }
}

// A negative time is clamped to 0. The result is ready() itself, so a wake for m_stopping alone
// returns false. Called with the lock held.
template <class Ready> bool KnxBus::waitFor(std::unique_lock<std::mutex>& lock, int ms, Ready ready) {
    m_changed.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                       [&] { return m_stopping.load() || ready(); });
    return ready();
}

void KnxBus::receiveLoop() {
    using Kind = TunnelInput::Kind;
    while (m_receiving) {
        const auto datagram = m_socket.receive(50);
        // Only the sender's address bytes are compared, not its port.
        if (!datagram || datagram->from.bytes != m_address.bytes) {
            continue; // only the interface's host is heard
        }
        TunnelInput in;
        std::optional<std::uint16_t> tunnelAddress;
        {
            std::lock_guard lock(m_mutex);
            in = m_reader.read(datagram->bytes);
            switch (in.kind) {
            case Kind::ConnectResponse:
                // Only the first CONNECT_RESPONSE during a connect is kept; late or repeated ones
                // are dropped. read guarantees at least two body bytes, so in.body[0] exists.
                if (m_connecting && !m_connectBody) {
                    m_connectBody = in.body;
                    if (in.status == 0x00) {
                        // Open at once: the interface may send the bus's telegrams right behind it.
                        m_reader.open(in.body[0]);
                    }
                }
                break;
            case Kind::ConnectionStateResponse:
                m_stateStatus = in.status;
                break;
            case Kind::DisconnectRequest:
                m_peerClosed = true;
                m_figures.connected = false;
                break;
            case Kind::DisconnectResponse:
                m_disconnectAnswered = true;
                break;
            case Kind::Ack:
                m_ackSequence = in.sequence;
                m_ackStatus = in.status;
                break;
            case Kind::Frame:
                ++m_figures.framesIn;
                // Copied under the lock for the callback, which runs after the lock is released.
                tunnelAddress = m_figures.tunnelAddress;
                if (!in.body.empty() && in.body[0] == kCemiLDataCon) {
                    ++m_confirmations;
                    // Control field 1 follows the additional information; its lowest bit set is a failure.
                    const std::size_t control = 2 + (in.body.size() > 1 ? std::size_t(in.body[1]) : 0);
                    m_lastConfirmationFailed = in.body.size() > control && (in.body[control] & 0x01) != 0;
                } else if (!in.body.empty() && in.body[0] == kCemiLDataInd) {
                    ++m_figures.indications;
                }
                break;
            case Kind::Repeat:
                ++m_figures.repeats;
                break;
            case Kind::Dropped:
                ++m_figures.outOfSequence;
                break;
            case Kind::Ignored:
                break;
            }
        }
        // The acknowledgement goes first, before anything else is done with the frame.
        if (!in.reply.empty()) {
            (void)m_socket.sendTo(datagram->from, datagram->port, in.reply);
        }
        // Responses, ACKs and disconnects wake the link thread. In-sequence frames wake it only as
        // an L_Data.con, below.
        if (in.kind != Kind::Ignored && in.kind != Kind::Frame && in.kind != Kind::Repeat &&
            in.kind != Kind::Dropped) {
            m_changed.notify_all();
        }
        if (in.kind == Kind::Frame && !in.body.empty()) {
            if (in.body[0] == kCemiLDataCon) {
                m_changed.notify_all();
            } else if (in.body[0] == kCemiLDataInd && m_onIndication) {
                // Called outside the mutex, so the callback can call send without the receive
                // thread holding the lock.
                m_onIndication(in.body, tunnelAddress);
            }
        }
    }
}

// Clears the connect body and closes the reader before the request goes out, so an answer or frame
// from an earlier tunnel cannot be taken for this one.
Status KnxBus::connect() {
    {
        std::lock_guard lock(m_mutex);
        m_connecting = true;
        m_connectBody.reset();
        m_peerClosed = false;
        m_reader.close();
    }
    (void)m_socket.sendTo(m_address, m_endpoint.port, knxnetip::connectRequest());
    std::unique_lock lock(m_mutex);
    const bool answered =
        waitFor(lock, m_options.timeouts.connectMs, [this] { return m_connectBody.has_value(); });
    m_connecting = false;
    if (!answered) {
        return Status::failure("the KNX/IP interface " + where() +
                               " does not answer (no CONNECT_RESPONSE within " +
                               std::to_string(m_options.timeouts.connectMs) + " ms)");
    }
    // At least two bytes, as read checked; b[1] is the status.
    const Bytes b = *m_connectBody;
    if (b[1] != 0x00) {
        m_reader.close();
        return Status::failure("the KNX/IP interface " + where() + " refuses the tunnel connection (status " +
                               busHexByte(b[1]) + ")");
    }
    m_dataAddress = m_address;
    m_dataPort = m_endpoint.port;
    // The data endpoint HPAI at b[2..9]: length 8, protocol, four address bytes, a big-endian
    // port. For example, b[8]=0x0E and b[9]=0x57 give port 3671. An all-zero address or a zero
    // port keeps the control endpoint's.
    if (b.size() >= 10 && b[2] == 0x08) {
        const std::uint16_t port = static_cast<std::uint16_t>(b[8] << 8 | b[9]);
        if (b[4] | b[5] | b[6] | b[7]) {
            m_dataAddress.bytes = {b[4], b[5], b[6], b[7]};
        }
        if (port != 0) {
            m_dataPort = port;
        }
    }
    // The connection response data block: its length 4, the tunnel type, the tunnel's address.
    if (b.size() >= 14 && b[10] == 0x04 && b[11] == 0x04) {
        m_figures.tunnelAddress = static_cast<std::uint16_t>(b[12] << 8 | b[13]);
    }
    // Each new tunnel starts its send sequence at 0, and the ACK from before is cleared so it
    // cannot match.
    m_sendSequence = 0;
    m_figures.channel = b[0];
    m_figures.connected = true;
    m_ackSequence.reset();
    return Status::success();
}

// Starts with no delay. Each failure doubles the delay up to the cap: with the defaults 1000,
// 2000, 4000, 8000, 16000, then 30000 ms. After a lost tunnel it starts again at reconnectFirstMs.
void KnxBus::linkLoop() {
    int delay = 0;
    bool connectedBefore = false;
    std::uint64_t failedAttempts = 0;
    while (!m_stopping) {
        if (delay > 0) {
            std::unique_lock lock(m_mutex);
            // The predicate never holds, so this is a sleep that only m_stopping cuts short.
            waitFor(lock, delay, [] { return false; });
            if (m_stopping) {
                break;
            }
        }
        const Status connected = connect();
        if (!connected) {
            ++failedAttempts;
            delay = delay == 0 ? m_options.reconnectFirstMs : std::min(delay * 2, m_options.reconnectMaxMs);
            if (!m_stopping && busWorthLogging(failedAttempts)) {
                log("KNX: " + connected.errorText + "; trying again in " + std::to_string(delay) + " ms");
            }
            continue;
        }
        failedAttempts = 0;
        std::optional<std::uint16_t> address;
        std::uint8_t channel = 0;
        {
            std::lock_guard lock(m_mutex);
            ++m_figures.connects;
            if (connectedBefore) {
                ++m_figures.reconnects;
            }
            address = m_figures.tunnelAddress;
            channel = m_figures.channel;
        }
        connectedBefore = true;
        log("KNX: tunnel to " + where() + " open (channel " + std::to_string(channel) +
            (address ? ", address " + individualAddressText(*address) : std::string()) + ")");
        const std::string lost = serve();
        // Stopping ends serve with an empty reason; the tunnel is then closed with a
        // DISCONNECT_REQUEST instead of counting as lost.
        if (m_stopping) {
            disconnect();
            break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_figures.connected = false;
            ++m_figures.losses;
            // Closing the reader makes late frames of the lost channel Ignored.
            m_reader.close();
        }
        delay = m_options.reconnectFirstMs;
        log("KNX: the tunnel to " + where() + " is lost (" + lost + "); connecting again in " +
            std::to_string(delay) + " ms");
    }
    std::lock_guard lock(m_mutex);
    m_figures.connected = false;
}

// Waits until the next heartbeat is due, the peer closes or work is queued. It then runs a
// heartbeat if one is due and sends one queued event's frames in order.
std::string KnxBus::serve() {
    auto nextBeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.heartbeatMs);
    while (true) {
        std::vector<Bytes> frames;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait_until(lock, nextBeat,
                                 [this] { return m_stopping || m_peerClosed || !m_queue.empty(); });
            if (m_stopping) {
                return {};
            }
            if (m_peerClosed) {
                return "the interface closed it";
            }
            if (!m_queue.empty()) {
                frames = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (std::chrono::steady_clock::now() >= nextBeat) {
            std::string lost;
            if (!heartbeat(lost)) {
                return lost;
            }
            nextBeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.heartbeatMs);
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            bool lost = false;
            const std::string failed = sendOne(frames[i], lost);
            std::uint64_t failures = 0;
            {
                std::lock_guard lock(m_mutex);
                if (failed.empty()) {
                    ++m_figures.sent;
                } else {
                    // The rest of the event's telegrams go with it: they belong together.
                    m_figures.failures += lost ? frames.size() - i : 1;
                    failures = m_figures.failures;
                }
            }
            if (!failed.empty() && !m_stopping && busWorthLogging(failures)) {
                log("KNX: " + failed);
            }
            if (lost) {
                return failed;
            }
        }
    }
}

// Up to heartbeatTries attempts (at least one), each awaiting heartbeatAnswerMs. Returns true when
// stopping so serve can notice m_stopping. A nonzero status ends at once, with no further tries.
bool KnxBus::heartbeat(std::string& lost) {
    std::uint8_t channel = 0;
    for (int attempt = 0; attempt < std::max(m_options.heartbeatTries, 1); ++attempt) {
        {
            std::lock_guard lock(m_mutex);
            m_stateStatus.reset();
            channel = m_reader.channel();
        }
        (void)m_socket.sendTo(m_address, m_endpoint.port,
                              knxnetip::channelRequest(knxnetip::kConnectionStateRequest, channel));
        std::unique_lock lock(m_mutex);
        waitFor(lock, m_options.heartbeatAnswerMs,
                [this] { return m_stateStatus.has_value() || m_peerClosed; });
        if (m_stopping) {
            return true;
        }
        if (m_peerClosed) {
            lost = "the interface closed it";
            return false;
        }
        if (m_stateStatus) {
            if (*m_stateStatus == 0x00) {
                ++m_figures.heartbeats;
                return true;
            }
            lost = "the interface answers the heartbeat with status " + busHexByte(*m_stateStatus);
            // The lock is released before the send, so the receive thread is not held up.
            lock.unlock();
            (void)m_socket.sendTo(m_address, m_endpoint.port,
                                  knxnetip::channelRequest(knxnetip::kDisconnectRequest, channel));
            return false;
        }
    }
    lost = "no answer to " + std::to_string(std::max(m_options.heartbeatTries, 1)) +
           " CONNECTIONSTATE_REQUEST within " + std::to_string(m_options.heartbeatAnswerMs) + " ms each";
    (void)m_socket.sendTo(m_address, m_endpoint.port,
                          knxnetip::channelRequest(knxnetip::kDisconnectRequest, channel));
    return false;
}

// The ACK is awaited twice, then an L_Data.con is awaited. The telegram number in messages counts
// sent plus failed telegrams, plus one.
std::string KnxBus::sendOne(const Bytes& cemi, bool& lost) {
    std::string telegram;
    std::uint8_t channel = 0;
    std::uint64_t confirmationsBefore = 0;
    {
        std::lock_guard lock(m_mutex);
        telegram = "telegram " + std::to_string(m_figures.sent + m_figures.failures + 1);
        channel = m_reader.channel();
        // Snapshot of the confirmation count. Only an L_Data.con counted after this point is taken
        // as this telegram's.
        confirmationsBefore = m_confirmations;
    }
    const std::uint8_t sequence = m_sendSequence;
    const Bytes request = knxnetip::frame(knxnetip::kTunnellingRequest,
                                          knxnetip::joined({0x04, channel, sequence, 0x00}, cemi));
    // The request is sent once more when its ACK does not come; a second silence loses the tunnel.
    std::optional<std::uint8_t> status;
    for (int attempt = 0; attempt < 2 && !status; ++attempt) {
        {
            std::lock_guard lock(m_mutex);
            m_ackSequence.reset();
        }
        (void)m_socket.sendTo(m_dataAddress, m_dataPort, request);
        std::unique_lock lock(m_mutex);
        waitFor(lock, m_options.timeouts.ackMs,
                [&] { return (m_ackSequence && *m_ackSequence == sequence) || m_peerClosed; });
        if (m_peerClosed) {
            lost = true;
            return "the interface closed the tunnel while " + telegram + " was sent";
        }
        if (m_ackSequence && *m_ackSequence == sequence) {
            status = m_ackStatus;
        }
        if (m_stopping) {
            break;
        }
    }
    if (!status) {
        // No ACK while stopping does not count as a lost tunnel.
        lost = !m_stopping;
        return "the KNX/IP interface " + where() + " does not acknowledge " + telegram;
    }
    // The sequence advances only after an ACK, whatever its status, and wraps after 255.
    ++m_sendSequence;
    if (*status != 0x00) {
        return "the KNX/IP interface " + where() + " refuses " + telegram + " (status " +
               busHexByte(*status) + ")";
    }
    // The interface confirms the telegram on the bus with an L_Data.con.
    std::unique_lock lock(m_mutex);
    // Any rise of the count above the snapshot counts as the confirmation. The flag checked next
    // belongs to the latest L_Data.con, read with the lock still held.
    const bool confirmed = waitFor(lock, m_options.timeouts.confirmMs,
                                   [&] { return m_confirmations > confirmationsBefore || m_peerClosed; }) &&
                           m_confirmations > confirmationsBefore;
    if (!confirmed) {
        lost = m_peerClosed;
        return "the KNX/IP interface " + where() + " does not confirm " + telegram +
               " (no L_Data.con within " + std::to_string(m_options.timeouts.confirmMs) + " ms)";
    }
    if (m_lastConfirmationFailed) {
        return "the KNX/IP interface " + where() + " confirms " + telegram + " with an error";
    }
    return {};
}

// Does nothing when no tunnel is open. Waits at most ackMs. The reader is closed whether or not
// the interface answers.
void KnxBus::disconnect() {
    std::uint8_t channel = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_reader.isOpen()) {
            return;
        }
        channel = m_reader.channel();
        m_disconnectAnswered = false;
        // Stopping: the wait below must not end at once, so it waits on the answer alone.
    }
    (void)m_socket.sendTo(m_address, m_endpoint.port,
                          knxnetip::channelRequest(knxnetip::kDisconnectRequest, channel));
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(m_options.timeouts.ackMs),
                       [this] { return m_disconnectAnswered || m_peerClosed; });
    m_reader.close();
    m_figures.connected = false;
}

} // namespace fabricor::twin
