#pragma once
// Carries out an update job against a device: boot loader entry, chunked writes with per-chunk
// acknowledgement and retries, a CRC check of each region, optional read-back, application start.
#include "common/Result.h"
#include "update/JobFile.h"
#include "update/UdpSocket.h"
#include "update/UpdateProtocol.h"

#include <filesystem>
#include <functional>
#include <string>

namespace fabricor {

struct UpdaterSettings {
    int replyTimeoutMs = 250;       // per try
    int retries = 15;               // tries per request
    int helloTries = 2;             // quick look whether the boot loader already runs
    std::filesystem::path stopFile; // its presence asks the updater to stop; empty: never asked
};

class Updater {
public:
    using Progress = std::function<void(const std::string&)>;
    Updater(JobFile job, UpdaterSettings settings, Progress progress);

    // Runs the whole job. Failure text names what went wrong.
    Status run();
    // The run ended because the stop file appeared.
    bool stopped() const { return m_stopped; }

private:
    Status checkFiles(std::vector<std::vector<std::uint8_t>>& contents);
    Status enterBoot(std::uint16_t bootPort);
    Status loadOperation(std::size_t index, const JobOperation& op, const std::vector<std::uint8_t>& bytes);
    // Sends a request and waits for its reply, retrying; `tries` 0 uses the settings.
    Result<proto::Packet> request(std::uint16_t port, proto::Command command, std::uint32_t address,
                                  std::vector<std::uint8_t> data, int tries = 0);

    JobFile m_job;
    UpdaterSettings m_settings;
    Progress m_progress;
    Ipv4Address m_device;
    UdpSocket m_socket;
    std::uint32_t m_sequence = 0;
    bool m_inBoot = false;
    bool m_stopped = false;
};

} // namespace fabricor
