// fabricor-cli import-ga PROJECT_DIR FILE [--dry-run] [--range R]... [--include-secure]
//                        [--password-file PWFILE]:
// imports the group addresses of an ETS export (CSV or XML) or of an ETS project (.knxproj) as KNX
// rules into "KNX_SetAccess.xml" and prints what was added, updated, left as it was and skipped.
// A protected project takes its password from the first line of PWFILE, else asks for it on the
// terminal without echo; never on the command line. Exit 1 when a protected project gets no password
// or a --range matches nothing, 2 when the file is refused (the message names the line) or does not
// fit, 4 when a file cannot be read or written; the documents are then left as they were.
#include "CliVerbs.h"
#include "ImportPrinting.h"
#include "PasswordPrompt.h"

#include "common/Utf8Path.h"
#include "interop/KnxProject.h"
#include "interop/ProjectImport.h"
#include "lang/StringTable.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>

namespace fabricor::cli {

namespace {

constexpr int kTextWrongPassword = 6108;
constexpr int kTextNoPassword = 6130;
constexpr int kTextPrompt = 6131;
constexpr int kTextPasswordFile = 6132;
constexpr int kTerminalTries = 3;

struct ProjectArgs {
    std::string passwordFile;
    std::vector<std::string> ranges;
    bool includeSecure = false;
};

// The first line of the password file, without its line end (and a UTF-8 byte-order mark).
Result<std::string> passwordFromFile(const std::string& file) {
    std::ifstream in(utf8Path(file), std::ios::binary);
    std::string line;
    if (!in || (!std::getline(in, line) && !in.eof())) {
        return Error{langText(kTextPasswordFile) + " " + file, kUsageFailure};
    }
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) {
        line.erase(0, 3);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Reads a project, asking for its password when it is protected.
Result<KnxProjectRead> readProject(std::string_view bytes, const ProjectArgs& args) {
    KnxProjectRead read = readKnxProject(bytes);
    if (read.status != KnxProjectStatus::PasswordNeeded) {
        return read;
    }
    if (!args.passwordFile.empty()) {
        auto password = passwordFromFile(args.passwordFile);
        if (!password) {
            return password.failure();
        }
        read = readKnxProject(bytes, *password);
        std::fill(password->begin(), password->end(), '\0');
        return read;
    }
    if (!canAskPassword()) {
        return Error{langText(kTextNoPassword), kUsageFailure};
    }
    for (int tries = 0; tries < kTerminalTries; ++tries) {
        if (tries > 0) {
            std::cerr << langText(kTextWrongPassword) << '\n';
        }
        auto password = askPassword(langText(kTextPrompt));
        if (!password) {
            return Error{langText(kTextNoPassword), kUsageFailure};
        }
        read = readKnxProject(bytes, *password);
        std::fill(password->begin(), password->end(), '\0');
        if (read.status != KnxProjectStatus::WrongPassword) {
            break;
        }
    }
    return read;
}

Result<GroupAddressFile> readAddresses(std::string_view bytes, const ProjectArgs& args) {
    if (!looksLikeZip(bytes)) {
        return readGroupAddressExport(bytes);
    }
    auto read = readProject(bytes, args);
    if (!read) {
        return read.failure();
    }
    if (!read->ok()) {
        return Error{read->message.empty() ? langText(kTextNoPassword) : read->message};
    }
    return std::move(read->file);
}

const VerbRegistration kImportGa{
    40, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<ImportArgs>();
        auto project = std::make_shared<ProjectArgs>();
        CLI::App* verb = root.add_subcommand(
            "import-ga",
            "Import the group addresses of an ETS export or ETS project (.knxproj) as KNX rules");
        addImportOptions(*verb, *args);
        verb->add_option("--password-file", project->passwordFile,
                         "A protected project's password: the first line of this file (never give it on the "
                         "command line; without this option it is asked for on the terminal)");
        verb->add_option("--range", project->ranges,
                         "Import only this group range: its name or an address prefix such as 1 or 1/2 "
                         "(repeat for several)");
        verb->add_flag("--include-secure", project->includeSecure,
                       "Import Data Secure addresses too (their secure receivers discard the gateway's plain "
                       "telegrams)");
        verb->callback([args, project, &exitCode] {
            exitCode = runImport(
                "import-ga", *args,
                [project](const std::filesystem::path& dir, std::string_view bytes) -> Result<PlanView> {
                    auto file = readAddresses(bytes, *project);
                    if (!file) {
                        return file.failure();
                    }
                    if (!project->ranges.empty()) {
                        auto chosen = selectRanges(*file, project->ranges);
                        if (!chosen) {
                            return Error{chosen.error(), kUsageFailure};
                        }
                        file = std::move(*chosen);
                    }
                    auto plan = planGroupAddressImport(dir, *file, KnxImportOptions{project->includeSecure});
                    if (!plan) {
                        return Error{plan.error()};
                    }
                    auto shared = std::make_shared<KnxImportPlan>(std::move(*plan));
                    return PlanView{shared->items, shared->refusal,
                                    [shared, dir] { return writeGroupAddressImport(dir, *shared); },
                                    shared->warnings};
                });
        });
    }};
} // namespace

} // namespace fabricor::cli
