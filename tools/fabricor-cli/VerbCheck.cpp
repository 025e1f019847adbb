// fabricor-cli check PROJECT_DIR: validates every project document with the same core checks
// as the windows and prints their messages. Exit 2 when any document fails.
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace fabricor::cli {

namespace {
// The option value lives in a shared string that the callback keeps, so it outlives this
// registration lambda.
const VerbRegistration kCheck{
    20, [](CLI::App& root, int& exitCode) {
        auto dir = std::make_shared<std::string>();
        CLI::App* verb = root.add_subcommand("check", "Validate the project's documents as the windows do");
        verb->add_option("PROJECT_DIR", *dir, "Project folder")->required();
        verb->callback([dir, &exitCode] {
            const std::filesystem::path projectDir = utf8Path(*dir);
            std::error_code ec;
            if (!std::filesystem::is_directory(projectDir, ec)) {
                std::cerr << "fabricor-cli: \"" << *dir << "\" is not a folder\n";
                exitCode = kExitIo;
                return;
            }
            auto& checks = documentChecks();
            // The shared list of checks is sorted in place by its order key; stable_sort keeps the
            // registration order among equal keys.
            std::stable_sort(checks.begin(), checks.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            bool failed = false;
            for (const auto& [order, check] : checks) {
                const auto messages = check.run(projectDir);
                for (const auto& message : messages) {
                    std::cout << check.document << ": " << message << '\n';
                }
                // Every check runs even after a failure, so all messages are printed; any message
                // at all makes the exit code kExitInvalid.
                failed = failed || !messages.empty();
            }
            if (!failed) {
                std::cout << "OK\n";
            }
            exitCode = failed ? kExitInvalid : kExitOk;
        });
    }};
} // namespace

} // namespace fabricor::cli
