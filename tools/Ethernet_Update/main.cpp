// Ethernet_Update: loads the files of the job file "Ethernet_Update.xml" (beside this program, or
// in the working directory when this program is installed; --job names another) into the device over UDP.
// Exit code 0 only when every operation succeeded and every read-back matched; 3 when a stop file
// "Ethernet_Update.stop" beside the job file asked it to stop (checked before every packet).
#include "Updater.h"
#include "common/Utf8Path.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

std::filesystem::path ownFolder(const char* argv0) {
    return fabricor::ownProgramFolder(argv0);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Loads firmware and configuration into the gateway over UDP, as the job file describes"};
    // Options are written --name on every system: a path such as /data/plant is an argument, never an option
    // (the Windows build would otherwise read "/x" as option x).
    app.allow_windows_style_options(false);
    std::string jobPath;
    fabricor::UpdaterSettings settings;
    app.add_option("--job", jobPath,
                   "Job file (default: Ethernet_Update.xml beside this program, or in the working "
                   "directory when this program is installed)");
    app.add_option("--reply-timeout-ms", settings.replyTimeoutMs, "Time to wait for each answer")
        ->check(CLI::Range(10, 10000));
    app.add_option("--retries", settings.retries, "Tries per request")->check(CLI::Range(1, 100));
    fabricor::Utf8Argv args(argc, argv); // UTF-8 on every system
    CLI11_PARSE(app, args.argc(), args.argv());

    std::error_code ec;
    const std::filesystem::path job =
        jobPath.empty() ? fabricor::defaultJobFilePath(ownFolder(argv[0]), fabricor::canWriteFolder,
                                                       std::filesystem::current_path(ec))
                        : fabricor::utf8Path(jobPath);
    std::cout << "Ethernet_Update: job " << fabricor::pathUtf8(job) << std::endl;
    auto parsed = fabricor::readJobFile(job);
    if (!parsed) {
        std::cerr << "Error: " << parsed.error() << std::endl;
        return 1;
    }
    settings.stopFile = fabricor::stopFilePath(job);
    fabricor::Updater updater(std::move(*parsed), settings,
                              [](const std::string& line) { std::cout << line << std::endl; });
    const fabricor::Status status = updater.run();
    if (!status && updater.stopped()) {
        std::cerr << "Stopped: " << status.errorText << std::endl;
        return fabricor::kUpdaterStopped;
    }
    if (!status) {
        std::cerr << "Error: " << status.errorText << std::endl;
        return 2;
    }
    std::cout << "Update done" << std::endl;
    return 0;
}
