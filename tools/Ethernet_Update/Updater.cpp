/*
 * Carries out a parsed update job against one device over UDP. run() parses the device address and
 * reads and checks every file before any packet is sent. It then binds a socket and loads the
 * operations in order, stopping at the first failure. Each operation enters the boot loader if
 * needed, writes acknowledged chunks, optionally reads them back, asks for a CRC and may start the
 * application. Every packet goes through request(), which owns the sequence counter and the
 * stop-file check. All progress goes to the caller's callback as plain text lines plus the machine
 * lines built by progressLine and operationLine.
 */
#include "Updater.h"
#include "common/Utf8Path.h"

#include "update/EchoCheck.h"
#include "update/UpdateProgress.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fabricor {

namespace {

// "0x" is written before the width is set, and the width applies only to the next output, so the
// padding counts digits alone: 0x7000 gives "0x07000", and width 8 gives CRCs all eight digits.
std::string hex(std::uint32_t value, int width = 5) {
    std::ostringstream out;
    out << "0x" << std::uppercase << std::hex;
    out.width(width);
    out.fill('0');
    out << value;
    return out.str();
}

// A steady clock, so reply deadlines do not move when the wall clock is changed.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

Updater::Updater(JobFile job, UpdaterSettings settings, Progress progress)
    : m_job(std::move(job)), m_settings(settings), m_progress(std::move(progress)) {}

// Fills contents in job order, so contents[i] belongs to operations[i]; on the first bad file it
// returns at once, with the earlier files already appended.
Status Updater::checkFiles(std::vector<std::vector<std::uint8_t>>& contents) {
    for (const JobOperation& op : m_job.operations) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(op.fileName, ec)) {
            return Status::failure("The file \"" + pathUtf8(op.fileName) + "\" does not exist");
        }
        std::ifstream in(op.fileName, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A stream that failed to open or read is neither good nor at end of file, which sets the
        // "cannot be read" case apart from a normal read to the end.
        if (!in.good() && !in.eof()) {
            return Status::failure("The file \"" + pathUtf8(op.fileName) + "\" cannot be read");
        }
        if (bytes.empty()) {
            return Status::failure("The file \"" + pathUtf8(op.fileName) + "\" is empty");
        }
        // The first test keeps kFlashSize - startAddress from wrapping below zero; a file fits
        // only when its last byte still lies below kFlashSize.
        if (op.startAddress >= proto::kFlashSize || bytes.size() > proto::kFlashSize - op.startAddress) {
            return Status::failure("The file \"" + pathUtf8(op.fileName) + "\" (" +
                                   std::to_string(bytes.size()) +
                                   " bytes) does not fit the device's flash at " + hex(op.startAddress));
        }
        contents.push_back(std::move(bytes));
    }
    return Status::success();
}

Result<proto::Packet> Updater::request(std::uint16_t port, proto::Command command, std::uint32_t address,
                                       std::vector<std::uint8_t> data, int tries) {
    proto::Packet packet;
    packet.command = command;
    // The sequence grows once per request, not per try, so every try sends the same bytes and a
    // reply left over from an earlier request is rejected below.
    packet.sequence = ++m_sequence;
    packet.address = address;
    packet.data = std::move(data);
    const std::vector<std::uint8_t> bytes = proto::encode(packet);
    // The stop request is honoured between packets only: a packet is never cut, and nothing is
    // sent once the request is there.
    std::error_code ec;
    // m_stopped lets the caller tell this ending from a failure; the packet's sequence is already
    // used, which does no harm since nothing is sent.
    if (!m_settings.stopFile.empty() && std::filesystem::exists(m_settings.stopFile, ec)) {
        m_stopped = true;
        return Error{"stopped on request; the device is left as it is"};
    }
    // A positive tries overrides the settings; enterBoot passes helloTries for its quick first
    // look.
    const int attempts = tries > 0 ? tries : m_settings.retries;
    std::string sendError;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // A send that fails (no route yet, a full buffer) is one failed try like a lost reply: the
        // wait below still runs, so the tries keep their pace.
        if (Status s = m_socket.sendTo(m_device, port, bytes); !s) {
            sendError = s.errorText;
        }
        const std::int64_t deadline = nowMs() + m_settings.replyTimeoutMs;
        // Bounded both by time and by count: stray or stale datagrams cannot keep us here.
        for (int look = 0; look < 256; ++look) {
            const std::int64_t left = deadline - nowMs();
            if (left <= 0) {
                break;
            }
            // Waits at most the time left of this try's deadline; an empty result just loops, and
            // the next pass finds no time left and starts the next try.
            const auto datagram = m_socket.receive(static_cast<int>(left));
            if (!datagram) {
                continue;
            }
            if (datagram->from.bytes != m_device.bytes || datagram->port != port) {
                continue; // only the device's answer from the port we asked counts
            }
            const auto reply = proto::decode(datagram->bytes);
            if (!reply || !reply->reply || reply->command != command || reply->sequence != packet.sequence) {
                continue; // damaged, or the late answer to an earlier try
            }
            return *reply;
        }
    }
    // With the defaults this reads "... (15 tries of 250 ms)", followed by the last send error if
    // any send failed.
    return Error{"The device at " + m_device.text() + " does not answer on port " + std::to_string(port) +
                 " (" + std::to_string(attempts) + " tries of " + std::to_string(m_settings.replyTimeoutMs) +
                 " ms)" + (sendError.empty() ? std::string() : "; the last send failed: " + sendError)};
}

Status Updater::enterBoot(std::uint16_t bootPort) {
    // Once in the boot loader, later operations skip the handshake until GoApp resets m_inBoot.
    if (m_inBoot) {
        return Status::success();
    }
    m_progress(progressLine({"connect", 0, 0}));
    // Only an "ok" answer means the boot loader runs; any other status is the application or a
    // boot loader that is not ready, so it is asked to start.
    if (const auto hello = request(bootPort, proto::Command::Hello, 0, {}, m_settings.helloTries);
        hello && hello->status == proto::Status::Ok) {
        m_inBoot = true;
        return Status::success();
    }
    // Only reached when the quick Hello got no answer or not Ok; after EnterBoot a second Hello
    // with full retries gives the boot loader time to come up.
    m_progress("Asking the application at " + m_device.text() + ":" + std::to_string(m_job.applicationPort) +
               " to start the boot loader");
    const auto entered = request(m_job.applicationPort, proto::Command::EnterBoot, 0, {});
    if (!entered) {
        return Status::failure(entered.error());
    }
    if (entered->status != proto::Status::Ok) {
        return Status::failure(std::string("The device refused to start its boot loader: ") +
                               proto::statusText(entered->status));
    }
    const auto hello = request(bootPort, proto::Command::Hello, 0, {});
    if (!hello) {
        return Status::failure("The boot loader did not start: " + hello.error());
    }
    if (hello->status != proto::Status::Ok) {
        return Status::failure(std::string("The boot loader did not start: ") +
                               proto::statusText(hello->status));
    }
    m_inBoot = true;
    return Status::success();
}

Status Updater::loadOperation(std::size_t index, const JobOperation& op,
                              const std::vector<std::uint8_t>& bytes) {
    // The human name prefixes every message of this operation, e.g. "Operation 1/2 (bank1.bin)".
    const std::string name = "Operation " + std::to_string(index + 1) + "/" +
                             std::to_string(m_job.operations.size()) + " (" +
                             pathUtf8(op.fileName.filename()) + ")";
    m_progress(operationLine({static_cast<int>(index + 1), static_cast<int>(m_job.operations.size()),
                              pathUtf8(op.fileName.filename())}));
    m_progress(name + ": " + std::to_string(bytes.size()) + " bytes at " + hex(op.startAddress));
    if (Status s = enterBoot(op.port); !s) {
        return s;
    }
    // The firmware goes to the application's area at 0x8000 whatever its file is called.
    const std::string kind = op.fileName.filename() == kFirmwareFileName || op.startAddress == 0x8000
                                 ? "firmware"
                                 : "configuration";
    m_progress(progressLine({kind, 0, bytes.size()}));
    // Rounds up: a file of 2*kMaxData+1 bytes gives 3 chunks, the last one 1 byte long.
    const std::size_t chunks = (bytes.size() + proto::kMaxData - 1) / proto::kMaxData;
    int lastPercent = -1;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t offset = i * proto::kMaxData;
        const std::size_t length = std::min(proto::kMaxData, bytes.size() - offset);
        const auto address = static_cast<std::uint32_t>(op.startAddress + offset);
        std::vector<std::uint8_t> chunk(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
        const auto ack = request(op.port, proto::Command::Write, address, std::move(chunk));
        if (!ack) {
            return Status::failure(name + ": writing at " + hex(address) + " failed: " + ack.error());
        }
        if (ack->status != proto::Status::Ok) {
            return Status::failure(name + ": the device refused the write at " + hex(address) + ": " +
                                   proto::statusText(ack->status));
        }
        m_progress(progressLine({kind, offset + length, bytes.size()}));
        // Percent counts chunks, not bytes. -1/10 is 0 in C++, so a first chunk below 10% prints
        // nothing; a line is printed whenever the tens digit changes, and always after the last
        // chunk.
        const int percent = static_cast<int>((i + 1) * 100 / chunks);
        if (percent / 10 != lastPercent / 10 || i + 1 == chunks) {
            m_progress(name + ": written " + std::to_string(percent) + "%");
            lastPercent = percent;
        }
    }
    // Read-back asks portSec, not the write port, for exactly the chunk sizes used by the writes,
    // and stops at the first differing byte's address.
    if (op.readBack) {
        for (std::size_t offset = 0; offset < bytes.size(); offset += proto::kMaxData) {
            const std::size_t length = std::min(proto::kMaxData, bytes.size() - offset);
            const auto address = static_cast<std::uint32_t>(op.startAddress + offset);
            std::vector<std::uint8_t> count;
            // The Read request's data is only the wanted byte count as a little-endian 16-bit
            // value.
            proto::putLe16(count, static_cast<std::uint16_t>(length));
            const auto reply = request(op.portSec, proto::Command::Read, address, count);
            if (!reply) {
                return Status::failure(name + ": reading back at " + hex(address) +
                                       " failed: " + reply.error());
            }
            if (reply->status != proto::Status::Ok) {
                return Status::failure(name + ": the device refused the read at " + hex(address) + ": " +
                                       proto::statusText(reply->status));
            }
            if (reply->data.size() != length) {
                return Status::failure(name + ": read-back differs at " + hex(address) +
                                       ": the device sent " + std::to_string(reply->data.size()) +
                                       " bytes, " + std::to_string(length) + " were asked");
            }
            for (std::size_t k = 0; k < length; ++k) {
                if (reply->data[k] != bytes[offset + k]) {
                    return Status::failure(name + ": read-back differs at " +
                                           hex(static_cast<std::uint32_t>(address + k)));
                }
            }
            m_progress(progressLine({"read-back", offset + length, bytes.size()}));
        }
        m_progress(name + ": read back, equal");
    }
    // The Check request carries the file length as a little-endian 32-bit value, and the reply
    // must hold exactly 4 bytes of CRC; any other size is treated as a refusal.
    m_progress(progressLine({"check", 0, 0}));
    std::vector<std::uint8_t> length;
    proto::putLe32(length, static_cast<std::uint32_t>(bytes.size()));
    const auto check = request(op.port, proto::Command::Check, op.startAddress, length);
    if (!check) {
        return Status::failure(name + ": the CRC check failed: " + check.error());
    }
    if (check->status != proto::Status::Ok || check->data.size() != 4) {
        return Status::failure(name +
                               ": the device refused the CRC check: " + proto::statusText(check->status));
    }
    const std::uint32_t expected = proto::crc32(bytes);
    const std::uint32_t stored = proto::getLe32(check->data, 0);
    if (stored != expected) {
        return Status::failure(name + ": CRC mismatch: the device holds " + hex(stored, 8) +
                               ", the file gives " + hex(expected, 8));
    }
    m_progress(name + ": CRC " + hex(expected, 8) + " verified");
    if (op.goToAppAfter) {
        m_progress(progressLine({"start", 0, 0}));
        const auto started = request(op.port, proto::Command::GoApp, 0, {});
        if (!started) {
            return Status::failure(name + ": starting the application failed: " + started.error());
        }
        if (started->status != proto::Status::Ok) {
            return Status::failure(name + ": the device refused to start the application: " +
                                   proto::statusText(started->status));
        }
        // The application now runs, so a following operation must go through enterBoot's handshake
        // again.
        m_inBoot = false;
        m_progress("Application started");
    }
    return Status::success();
}

Status Updater::run() {
    const auto device = parseIpv4(m_job.ipAddress);
    if (!device) {
        return Status::failure("\"IP_Address_Dev\" is not a valid IPv4 address: \"" + m_job.ipAddress + "\"");
    }
    m_device = *device;
    std::vector<std::vector<std::uint8_t>> contents;
    if (Status s = checkFiles(contents); !s) {
        return s;
    }
    // The socket is bound only after all files passed, so a bad job sends nothing to the device.
    auto socket = UdpSocket::bind(std::nullopt, 0);
    if (!socket) {
        return Status::failure(socket.error());
    }
    m_socket = std::move(*socket);
    m_progress("Device " + m_device.text() + ": " + std::to_string(m_job.operations.size()) +
               " operation(s)");
    for (std::size_t i = 0; i < m_job.operations.size(); ++i) {
        // Operations run in job order; a failure ends the run and leaves earlier operations as
        // written.
        if (Status s = loadOperation(i, m_job.operations[i], contents[i]); !s) {
            return s;
        }
    }
    return Status::success();
}

} // namespace fabricor
