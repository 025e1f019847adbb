// gateway-sim: a simulated gateway on a loopback address. It answers the updater's protocol on
// the application port and the two boot ports, holds 1 MiB of flash (erased: 0xFF), and saves
// the flash ("flash.bin") and the regions written ("regions.txt") into its folder whenever a
// region is checked, the application is started, or it stops. After the parameter block at
// 0x07000 is checked it verifies the block's byte-sum checksum and reports it ("block-check.txt").
#include "common/AtomicFile.h"
#include "common/Utf8Path.h"
#include "update/EchoCheck.h"
#include "update/UdpSocket.h"
#include "update/UpdateProtocol.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace fabricor;

namespace {

// A Check whose range covers the whole block, from 0x07000 up to 0x07800 (0x07000 + 2048),
// triggers the checksum verification in checkParameterBlock.
constexpr std::uint32_t kBlockAddress = 0x07000;
constexpr std::uint32_t kBlockSize = 2048;

// Set only by the SIGTERM/SIGINT handler. The main loop reads it at least every 200 ms, because
// that is the wait timeout, so a signal stops the simulator and the flash is saved once more.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

// Zero-pads the number to the given width. For example, hex(0x7000, 5) gives "0x07000" and
// hex(0x1234, 8) gives "0x00001234". Sixteen bytes hold "0x", eight digits and the terminator.
std::string hex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", width, value);
    return text;
}

enum class PortRole { Application, Boot, BootSecondary };

// Gives the one port on which each command is answered. handle compares it with the port the
// datagram arrived on.
PortRole portOf(proto::Command command) {
    switch (command) {
    case proto::Command::EnterBoot:
        return PortRole::Application;
    case proto::Command::Read:
        return PortRole::BootSecondary;
    default:
        return PortRole::Boot;
    }
}

class Gateway {
public:
    // The flash starts fully erased (every byte 0xFF, kFlashSize bytes). The boot flag chooses
    // whether the boot loader or the application is running at start.
    Gateway(std::filesystem::path folder, double dropShare, unsigned seed, bool boot)
        : m_folder(std::move(folder)), m_flash(proto::kFlashSize, 0xFF), m_drop(dropShare), m_random(seed),
          m_inBoot(boot) {}

    // The answer to one request, or nothing when the request is not answered. Each command is
    // answered only on the port the protocol assigns it: EnterBoot on the application port, Read on
    // the secondary boot port, every other command on the boot port.
    std::optional<proto::Packet> handle(const proto::Packet& request, PortRole port) {
        // The reply echoes the request's command, sequence and address, so the updater can match
        // it. The status stays at the Packet default unless a branch below sets an error.
        proto::Packet reply;
        reply.command = request.command;
        reply.reply = true;
        reply.sequence = request.sequence;
        reply.address = request.address;
        // A command on the wrong port gets no answer at all, the same as a port where nobody
        // listens.
        if (port != portOf(request.command)) {
            return std::nullopt;
        }
        // Only EnterBoot reaches this point. It is answered even when the boot loader already
        // runs, and the message is printed only on a real switch.
        if (port == PortRole::Application) {
            if (!m_inBoot) {
                std::cout << "Application: starting the boot loader" << std::endl;
            }
            m_inBoot = true;
            return reply;
        }
        switch (request.command) {
        case proto::Command::Hello:
            if (!m_inBoot) {
                if (m_appAnswersHello) {
                    reply.status = proto::Status::NotInBoot;
                    return reply;
                }
                return std::nullopt; // the boot loader is not running, nobody listens
            }
            return reply;
        case proto::Command::GoApp:
            // The flash is saved before leaving the boot loader. GoApp is answered even when the
            // application already runs.
            save();
            if (m_inBoot) {
                std::cout << "Boot loader: starting the application" << std::endl;
            }
            m_inBoot = false;
            return reply;
        case proto::Command::Write:
            if (!m_inBoot) {
                reply.status = proto::Status::NotInBoot;
            } else if (!inFlash(request.address, request.data.size())) {
                reply.status = proto::Status::OutOfRange;
            } else {
                // inFlash has already guaranteed that address + size is at most kFlashSize, so the
                // copy stays inside the image.
                std::copy(request.data.begin(), request.data.end(), m_flash.begin() + request.address);
                // The flip is applied after the copy, so the written data is altered as stored.
                // For example, with --corrupt 0x07010, a 256-byte write at 0x07000 stores that
                // byte XOR 0x5A. The region is still recorded as written.
                if (m_corruptAddress && *m_corruptAddress >= request.address &&
                    *m_corruptAddress < request.address + request.data.size()) {
                    m_flash[*m_corruptAddress] ^= 0x5A;
                }
                addRegion(request.address, static_cast<std::uint32_t>(request.data.size()));
            }
            return reply;
        case proto::Command::Read: {
            // The byte count is taken only from a request with exactly 2 data bytes. Any other
            // size leaves the count at 0 and is answered with BadRequest just below.
            const std::size_t count = request.data.size() == 2 ? proto::getLe16(request.data, 0) : 0;
            if (!m_inBoot) {
                reply.status = proto::Status::NotInBoot;
            } else if (request.data.size() != 2 || count > proto::kMaxData) {
                reply.status = proto::Status::BadRequest;
            } else if (!inFlash(request.address, count)) {
                reply.status = proto::Status::OutOfRange;
            } else {
                reply.data.assign(m_flash.begin() + request.address,
                                  m_flash.begin() + request.address + count);
                // Test mode: the answer loses its last byte, so the reply is one byte shorter than
                // requested.
                if (m_shortRead && !reply.data.empty()) {
                    reply.data.pop_back();
                }
            }
            return reply;
        }
        case proto::Command::Check: {
            const std::uint32_t length = request.data.size() == 4 ? proto::getLe32(request.data, 0) : 0;
            if (!m_inBoot) {
                reply.status = proto::Status::NotInBoot;
            } else if (request.data.size() != 4) {
                reply.status = proto::Status::BadRequest;
            } else if (!inFlash(request.address, length)) {
                reply.status = proto::Status::OutOfRange;
            } else {
                // The CRC-32 covers the requested range of the flash, written or erased. The
                // earlier inFlash check keeps the subspan inside the image.
                proto::putLe32(reply.data, proto::crc32(std::span(m_flash).subspan(request.address, length)));
                // The block is checked only when the range covers it completely. For example,
                // address 0 with length 0x8000 qualifies, but address 0x07000 with length 2047
                // does not.
                if (request.address <= kBlockAddress &&
                    request.address + length >= kBlockAddress + kBlockSize) {
                    checkParameterBlock();
                }
                save();
            }
            return reply;
        }
        default:
            reply.status = proto::Status::BadRequest;
            return reply;
        }
    }

    // No random number is drawn while dropping is off. The main loop calls this once for each
    // request and once for each reply, so the share applies in both directions.
    bool drop() { return m_drop > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_drop; }

    // flash.bin receives the whole image. regions.txt receives one line per merged region, start
    // and length, such as "0x07000 2048". Only a failure to write the flash is reported.
    void save() {
        std::string bytes(m_flash.begin(), m_flash.end());
        if (Status s = writeFileAtomic(m_folder / "flash.bin", bytes); !s) {
            std::cerr << "Cannot save the flash: " << s.errorText << std::endl;
        }
        std::ostringstream regions;
        for (const auto& [start, end] : m_regions) {
            regions << hex(start, 5) << " " << (end - start) << "\n";
        }
        (void)writeFileAtomic(m_folder / "regions.txt", regions.str());
    }

    std::optional<std::uint32_t> m_corruptAddress;
    bool m_appAnswersHello = false; // the application answers Hello with "not in boot" (tests)
    bool m_shortRead = false;       // reads answer one byte short (tests)

private:
    // The address is compared first, so kFlashSize - address cannot wrap around. Address
    // kFlashSize with length 0 is accepted.
    static bool inFlash(std::uint32_t address, std::size_t length) {
        return address <= proto::kFlashSize && length <= proto::kFlashSize - address;
    }

    // Keeps the written regions merged: start -> end (exclusive).
    void addRegion(std::uint32_t start, std::uint32_t length) {
        // Regions that touch or overlap are merged, because the tests use >= and <=. For example,
        // with {0x100 -> 0x200}, adding start 0x200 with length 0x10: upper_bound returns end(),
        // and the previous region ends at 0x200 >= 0x200, so the result is {0x100 -> 0x210}.
        std::uint32_t end = start + length;
        auto it = m_regions.upper_bound(start);
        if (it != m_regions.begin() && std::prev(it)->second >= start) {
            --it;
            start = it->first;
            end = std::max(end, it->second);
            it = m_regions.erase(it);
        }
        // Every following region that starts at or before the new end is absorbed, and the end
        // grows to cover it.
        while (it != m_regions.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = m_regions.erase(it);
        }
        m_regions[start] = end;
    }

    // The parameter block ends with the 32-bit little-endian sum of its other 2044 bytes.
    void checkParameterBlock() {
        // The sum covers 2044 bytes of at most 255 each, so it is at most 521220 and cannot
        // overflow. The stored value is read from the last four bytes, at 0x077FC.
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < kBlockSize - 4; ++i) {
            sum += m_flash[kBlockAddress + i];
        }
        const std::uint32_t stored = proto::getLe32(m_flash, kBlockAddress + kBlockSize - 4);
        std::string line = sum == stored ? "Parameter block checksum OK (" + hex(sum, 8) + ")"
                                         : "Parameter block checksum WRONG: stored " + hex(stored, 8) +
                                               ", computed " + hex(sum, 8);
        std::cout << line << std::endl;
        (void)writeFileAtomic(m_folder / "block-check.txt",
                              (sum == stored ? "ok " : "wrong ") + hex(sum, 8) + "\n");
    }

    std::filesystem::path m_folder;
    std::vector<std::uint8_t> m_flash;
    std::map<std::uint32_t, std::uint32_t> m_regions;
    double m_drop;
    std::mt19937 m_random;
    bool m_inBoot;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated gateway: answers the updater on a loopback address and keeps a flash image"};
    // Options are written --name on every system: a path such as /data/plant is an argument, never an option
    // (the Windows build would otherwise read "/x" as option x).
    app.allow_windows_style_options(false);
    std::string addressText;
    std::string folder;
    double dropPercent = 0;
    // By default the seed is random. Giving --seed makes the pattern of dropped packets
    // repeatable.
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    int timeoutSeconds = 300;
    bool boot = false;
    std::string corrupt;
    std::uint16_t appPort = 10000;
    std::uint16_t bootPort = 2008;
    std::uint16_t bootPortSec = 2007;
    app.add_option("--address", addressText, "Loopback address to listen on (127.x.y.z)")->required();
    app.add_option("--flash", folder, "Folder for flash.bin, regions.txt and block-check.txt")->required();
    app.add_option("--drop", dropPercent, "Share of packets to drop, in percent, both ways")
        ->check(CLI::Range(0.0, 90.0));
    app.add_option("--seed", seed, "Seed of the packet-dropping random numbers");
    app.add_option("--timeout", timeoutSeconds,
                   "Stop after this many seconds (default " + std::to_string(timeoutSeconds) +
                       ", at most 86400)")
        ->check(CLI::Range(1, 86400));
    app.add_flag("--boot", boot, "Start with the boot loader running instead of the application");
    app.add_option("--corrupt", corrupt, "Flip the flash byte at this address when it is written (tests)");
    bool appAnswersHello = false;
    bool shortRead = false;
    app.add_flag(
        "--app-answers-hello", appAnswersHello,
        "While the application runs, answer Hello with the status \"boot loader not running\" (tests)");
    app.add_flag("--short-read", shortRead, "Answer every read one byte short (tests)");
    app.add_option("--app-port", appPort, "Application port");
    app.add_option("--boot-port", bootPort, "Boot port");
    app.add_option("--boot-port-sec", bootPortSec, "Secondary boot port");
    fabricor::Utf8Argv args(argc, argv); // UTF-8 on every system
    CLI11_PARSE(app, args.argc(), args.argv());

    // Only addresses of the form 127.x.y.z are accepted. Anything that fails to parse, or any
    // other first byte, ends the program with exit code 1.
    const auto address = parseIpv4(addressText);
    if (!address || address->bytes[0] != 127) {
        std::cerr << "Error: --address must be a loopback address 127.x.y.z, not \"" << addressText << "\""
                  << std::endl;
        return 1;
    }
    std::error_code ec;
    // An error is kept in ec and otherwise ignored. If the folder cannot be created, the failure
    // shows up later as "Cannot save the flash".
    std::filesystem::create_directories(folder, ec);
    Gateway gateway(folder, dropPercent / 100.0, seed, boot);
    if (!corrupt.empty()) {
        std::uint32_t at = 0;
        std::istringstream in(corrupt);
        in >> std::setbase(0) >> at;
        if (!in || at >= proto::kFlashSize) {
            std::cerr << "Error: --corrupt needs a flash address" << std::endl;
            return 1;
        }
        gateway.m_corruptAddress = at;
    }

    gateway.m_appAnswersHello = appAnswersHello;
    gateway.m_shortRead = shortRead;

    // The sockets are created in the order application, boot, secondary boot. This order must
    // match kRoles below, because the index from waitReadable selects both the socket and the
    // role.
    std::vector<UdpSocket> sockets;
    for (std::uint16_t port : {appPort, bootPort, bootPortSec}) {
        auto socket = UdpSocket::bind(*address, port);
        if (!socket) {
            std::cerr << "Error: " << socket.error() << std::endl;
            return 1;
        }
        sockets.push_back(std::move(*socket));
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // The erased image is saved and the "ready" file, which holds the process id, is written only
    // after all three ports are bound. Whoever waits for that file can then send at once.
    gateway.save();
    (void)writeFileAtomic(fabricor::utf8Path(folder) / "ready", std::to_string(::getpid()) + "\n");
    std::cout << "gateway-sim listening on " << address->text() << " ports " << appPort << ", " << bootPort
              << ", " << bootPortSec
              << (dropPercent > 0 ? " dropping " + std::to_string(dropPercent) + "%" : "") << std::endl;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    std::vector<UdpSocket*> pointers{&sockets[0], &sockets[1], &sockets[2]};
    while (g_stop == 0 && Clock::now() < deadline) {
        // The 200 ms timeout lets the loop re-check the stop flag and the deadline. A negative
        // index means no socket became readable.
        const int index = waitReadable(pointers, 200);
        if (index < 0) {
            continue;
        }
        auto datagram = sockets[static_cast<std::size_t>(index)].receive(0);
        // A dropped request is discarded before it is decoded, so it leaves no trace in the flash.
        if (!datagram || gateway.drop()) {
            continue;
        }
        const auto request = proto::decode(datagram->bytes);
        // Datagrams that do not decode, and packets already marked as replies, are ignored without
        // an answer.
        if (!request || request->reply) {
            continue;
        }
        constexpr PortRole kRoles[] = {PortRole::Application, PortRole::Boot, PortRole::BootSecondary};
        const auto reply = gateway.handle(*request, kRoles[index]);
        if (!reply || gateway.drop()) {
            continue;
        }
        (void)sockets[static_cast<std::size_t>(index)].sendTo(datagram->from, datagram->port,
                                                              proto::encode(*reply));
    }
    // A last save after a signal or the timeout, so the files match the final flash.
    gateway.save();
    std::cout << "gateway-sim stopped" << std::endl;
    return 0;
}
