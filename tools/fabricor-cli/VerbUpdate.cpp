// fabricor-cli update PROJECT_DIR --address IP [--address IP ...] [--addresses FILE]
//                    [--what configuration|firmware|both] [--firmware FILE] [--yes] [--json]
// The road of "Update Device" without a window: compile into the project's bin folder, refuse
// overlapping data-array values, and communication parameters never saved, unless --yes; name the
// plan (what is loaded into which gateways, and the address, mask and gateway the configuration
// gives them); then for each gateway in turn the echo check, the job file and the updater, with
// its progress shown. Exit code 0 only when every gateway was updated.
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "common/BaseFolder.h"
#include "common/Text.h"
#include "dataarray/UpdateRisk.h"
#include "lang/StringTable.h"
#include "update/EchoCheck.h"
#include "update/JobFile.h"
#include "update/ProcessSpawn.h"
#include "update/UpdateRoad.h"
#include "update/UpdateTarget.h"
#include "update/UpdateTexts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace fabricor::cli {

namespace {

// The update's own exit codes, beside the shared ones (1 usage, 3 compile refused, 4 a file).
enum UpdateExit {
    // Used as exit values only; kExitDefaultsRefused has no UpdateFailure and is returned by
    // runUpdate directly.
    kExitMapRefused = 10,
    kExitFirmwareMissing = 11,
    kExitEchoSilent = 12,
    kExitEchoError = 13,
    kExitUpdaterRefused = 14,
    kExitMismatch = 15,
    kExitDeviceSilent = 16,
    kExitTimeOut = 17,
    kExitUpdaterNotStarted = 18,
    kExitUpdaterFailed = 19,
    kExitStopped = 20,
    kExitDefaultsRefused = 21,
};

// Shown as the verb's help footer; its numbers must stay in step with UpdateExit and exitCodeOf.
constexpr const char* kExitCodeHelp = R"(Exit codes:
   0  every gateway was updated
   1  usage error (options, an address that is not a valid IPv4 address)
   3  the project cannot be compiled
   4  a file or folder cannot be read or written (project, address list, images, job file)
  10  the data array has overlapping values and --yes was not given (nothing loaded)
  11  the firmware file is missing (nothing loaded)
  12  the gateway does not answer the echo check
  13  the echo check cannot run on this computer
  14  the gateway refused a request of the updater
  15  read-back or CRC check: the gateway holds other bytes than the file
  16  the gateway stopped answering the updater
  17  the updater did not end within 150 s (it may still be running)
  18  the updater is missing or cannot start
  19  any other failure of the updater
  20  the updater was stopped on request (a file "Ethernet_Update.stop" put beside the gateway's
      job file, UPDATE/<address>/ in the project's base folder); the gateway is left as it was then
  21  the project's communication parameters were never saved (no ParGen.xml) and --yes was not
      given: the configuration would give the gateway the built-in defaults (nothing loaded)
With several gateways the exit code is that of the first one that failed.)";

// Maps the update road's failure to the exit code listed in kExitCodeHelp. The return after the
// switch covers any value outside the listed cases and counts it as another updater failure (19).
int exitCodeOf(UpdateFailure failure) {
    switch (failure) {
    case UpdateFailure::None:
        return kExitOk;
    case UpdateFailure::CompileRefused:
        return kExitCompile;
    case UpdateFailure::ImagesNotWritten:
    case UpdateFailure::JobNotWritten:
        return kExitIo;
    case UpdateFailure::DataArrayFindings:
        return kExitMapRefused;
    case UpdateFailure::FirmwareMissing:
        return kExitFirmwareMissing;
    case UpdateFailure::EchoSilent:
        return kExitEchoSilent;
    case UpdateFailure::EchoError:
        return kExitEchoError;
    case UpdateFailure::UpdaterRefused:
        return kExitUpdaterRefused;
    case UpdateFailure::Mismatch:
        return kExitMismatch;
    case UpdateFailure::DeviceSilent:
        return kExitDeviceSilent;
    case UpdateFailure::TimeOut:
        return kExitTimeOut;
    case UpdateFailure::UpdaterNotStarted:
        return kExitUpdaterNotStarted;
    case UpdateFailure::UpdaterFailed:
        return kExitUpdaterFailed;
    case UpdateFailure::Stopped:
        return kExitStopped;
    }
    return kExitUpdaterFailed;
}

// Holds the update verb's command line. CLI11 restricts what and separator to their listed
// choices, so separator is never empty when runUpdate takes its front().
struct UpdateArgs {
    std::string project;
    std::vector<std::string> addresses;
    std::string addressesFile;
    std::string what = "configuration";
    std::string firmware;
    std::string separator = ".";
    bool yes = false;
    bool json = false;
    bool noReadBack = false;
};

std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What the user sees while the update runs: JSON lines on standard output, or on standard error a
// bar redrawn in place (a terminal) or plain lines (a file or a pipe).
class Reporter {
public:
    // m_terminal is true only for text output with standard error on a terminal. Only then is the
    // updater's progress drawn as a bar rewritten in place.
    explicit Reporter(bool json) : m_json(json), m_terminal(!json && ::isatty(2) == 1) {}
    // Closes a bar still open, so output that follows starts on its own line.
    ~Reporter() { endBar(); }

    // Reports one progress point. In JSON every call becomes one line, while text output drops
    // repeated points, as the branches below show.
    void step(const std::string& step, const std::string& operation, std::uint64_t done, std::uint64_t total,
              const std::string& address, const std::string& text) {
        if (m_json) {
            std::cout << "{\"step\":" << jsonText(step) << ",\"operation\":" << jsonText(operation)
                      << ",\"done\":" << done << ",\"total\":" << total;
            if (!address.empty()) {
                std::cout << ",\"address\":" << jsonText(address);
            }
            std::cout << "}" << std::endl;
            return;
        }
        if (step != "update" && done != 0) {
            return; // the steps before the updater are named once, when they begin
        }
        const std::string prefix = address.empty() ? std::string() : address + ": ";
        if (total == 0 || !m_terminal || step != "update") {
            // Plain lines: one when the operation changes and at every quarter of its bytes.
            const int quarter = total == 0 ? -1 : static_cast<int>(done * 4 / total);
            // The address is part of the key, so the same operation on the next gateway prints
            // again.
            if (prefix + operation == m_lastOperation && quarter == m_lastQuarter) {
                return;
            }
            m_lastOperation = prefix + operation;
            m_lastQuarter = quarter;
            endBar();
            std::cerr << prefix << text;
            if (total != 0 && step == "update") {
                std::cerr << " "
                          << fillMessage(langText(kTextProgressBytes),
                                         {static_cast<long long>(done), static_cast<long long>(total)});
            }
            std::cerr << std::endl;
            return;
        }
        m_lastOperation = prefix + operation;
        constexpr int kWidth = 30;
        // For example, done 500 of 2000 fills 7 of the 30 places and shows 25%. \r returns to the
        // start of the line, and \x1b[K clears what a longer earlier text left behind.
        const int filled = static_cast<int>(done * kWidth / total);
        std::cerr << "\r" << prefix << "[" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << std::setw(3)
                  << done * 100 / total << "% " << text << "\x1b[K" << std::flush;
        // The bar stays open until endBar ends its line, which every later plain line, result or
        // destructor does first.
        m_barOpen = true;
    }

    // In text mode this only closes the bar; the failure line and the summary table come from
    // runUpdate.
    void gatewayResult(const std::string& address, bool done, const std::string& reason, double seconds) {
        endBar();
        if (m_json) {
            std::ostringstream s;
            s << std::fixed << std::setprecision(1) << seconds;
            std::cout << "{\"address\":" << jsonText(address)
                      << ",\"result\":" << (done ? "\"done\"" : "\"failed\"")
                      << ",\"reason\":" << jsonText(reason) << ",\"seconds\":" << s.str() << "}" << std::endl;
        }
    }

    // What is loaded into which gateways, and where the configuration puts them.
    void plan(const std::string& what, const std::vector<Ipv4Address>& gateways,
              const std::optional<UpdateTarget>& target) {
        // The text list is joined with ", " and the JSON list with ",", each address quoted by
        // jsonText.
        std::string list;
        std::string jsonList;
        for (const Ipv4Address& a : gateways) {
            list += (list.empty() ? "" : ", ") + a.text();
            jsonList += (jsonList.empty() ? "" : ",") + jsonText(a.text());
        }
        if (m_json) {
            // A step line like the others, with the plan in it.
            std::cout << "{\"step\":\"plan\",\"operation\":\"plan\",\"done\":1,\"total\":1,\"what\":"
                      << jsonText(what) << ",\"gateways\":[" << jsonList
                      << "],\"target\":" << (target ? updateTargetJson(*target) : std::string("null")) << "}"
                      << std::endl;
            return;
        }
        // The langText entry that names the --what choice; it is filled into the plan text as its
        // first word.
        const int option = what == "both" ? 1615 : what == "firmware" ? 1616 : 1617;
        std::cerr << fillWords(langText(kTextCliPlan), {langText(option), list}) << "\n"
                  << (target ? updateTargetText(*target) : langText(kTextTargetKept)) << std::endl;
        if (target && !target->network.dhcp && gateways.size() > 1) {
            // One configuration, one fixed address: the gateways would answer at the same address.
            std::cerr << fillMessage(langText(kTextTargetShared), {static_cast<long long>(gateways.size())})
                      << std::endl;
        }
    }

    // Only JSON output gets a final line here; text output ends with runUpdate's summary table.
    void finalResult(bool done, const std::string& reason) {
        endBar();
        if (m_json) {
            std::cout << "{\"result\":" << (done ? "\"done\"" : "\"failed\"")
                      << ",\"reason\":" << jsonText(reason) << "}" << std::endl;
        }
    }

    void endBar() {
        if (m_barOpen) {
            std::cerr << std::endl;
            m_barOpen = false;
        }
    }

private:
    bool m_json;
    bool m_terminal;
    bool m_barOpen = false;
    std::string m_lastOperation;
    // The quarter computed in step is never below -1, so the first plain line always prints.
    int m_lastQuarter = -2;
};

// The failure line: the cause, and the gateway's address when there is one.
void failureLine(const std::string& address, const std::string& text) {
    // Newlines become spaces, so each failure takes exactly one line on standard error.
    std::string oneLine = text;
    for (char& c : oneLine) {
        if (c == '\n') {
            c = ' ';
        }
    }
    std::cerr << "fabricor-cli update: " << (address.empty() ? std::string() : address + ": ") << oneLine
              << std::endl;
}

// The folder of the running executable, read through Linux's /proc/self/exe link. If that link
// cannot be read, the current folder is used, and an empty path if that fails too. The updater's
// path and the folder layout start from it.
std::filesystem::path ownFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : self.parent_path();
}

// The user's data folder of an installed copy, where the window keeps it: "$XDG_DATA_HOME/fabricor",
// by default "~/.local/share/fabricor".
std::filesystem::path userDataFolder() {
    // Only absolute values are used. A relative or empty XDG_DATA_HOME falls through to HOME, and
    // with neither usable an empty path goes to decideFolders.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "fabricor";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return std::filesystem::path(home) / ".local" / "share" / "fabricor";
    }
    return {};
}

// One row of the summary table printed after all gateways.
struct GatewayRow {
    std::string address;
    UpdateFailure failure = UpdateFailure::None;
    double seconds = 0;
};

// Runs the echo check, the job file and the updater for one gateway. It stops at the first stage
// that fails and returns that failure with its text; an empty result means done.
UpdateStepResult updateGateway(const Ipv4Address& address, const BootJob& plan,
                               const std::filesystem::path& baseDir, const std::filesystem::path& exeDir,
                               Reporter& reporter) {
    const std::string dotted = address.text();
    // The echo check, with the window's probe and attempts.
    reporter.step("echo", "echo", 0, 0, dotted, langText(kTextCliCheckingEcho));
    IcmpEchoProbe probe;
    // Runs before anything is written, so a gateway that does not answer gets no work folder and
    // no job file.
    const EchoOutcome echo = runEchoCheck(probe, systemClock(), address, nullptr);
    if (!echo.ok) {
        return {echoFailureKind(echo), echoFailureText(echo)};
    }
    // The second echo report is done as successes out of successesNeeded, so a JSON reader sees
    // how many echoes answered.
    reporter.step("echo", "echo", static_cast<std::uint64_t>(echo.successes),
                  static_cast<std::uint64_t>(EchoTiming{}.successesNeeded), dotted,
                  langText(kTextCliCheckingEcho));

    // The job file in the gateway's own folder, so no two gateways share one.
    reporter.step("job", "write", 0, 1, dotted, langText(kTextCliWritingJob));
    const std::filesystem::path workDir = gatewayWorkFolder(baseDir, address);
    std::error_code ec;
    std::filesystem::create_directories(workDir, ec);
    // A copy of the plan, so the address set here never reaches the plan the next gateway starts
    // from.
    BootJob job = plan;
    job.ipAddress = dotted;
    if (const Status written = Compile_XML_Parameter_New_Boot(job, workDir); !written) {
        return {UpdateFailure::JobNotWritten, written.errorText};
    }
    reporter.step("job", "write", 1, 1, dotted, langText(kTextCliWritingJob));

    SpawnLauncher launcher(workDir);
    // Every report from the updater becomes an "update" step, the only step that can be drawn as a
    // bar.
    launcher.onProgress = [&](const UpdateProgress& progress) {
        reporter.step("update", progress.operation, progress.done, progress.total, dotted,
                      langText(progressOperationText(progress.operation)));
    };
    LaunchRequest request;
    request.program = updaterProgramPath(exeDir);
    request.arguments = {"--job", pathUtf8(workDir / kJobFileName)};
    request.workingDir = workDir;
    request.stopFile = stopFilePath(workDir / kJobFileName);
    std::filesystem::remove(request.stopFile, ec); // a stop asked for an earlier run is no request now
    const LaunchOutcome outcome = launcher.run(request);
    const UpdateFailure failure = classifyUpdaterOutcome(outcome);
    if (failure == UpdateFailure::None) {
        return {};
    }
    if (failure == UpdateFailure::TimeOut) {
        // The limit in whole seconds: a limitMs of 150000 gives 150.
        return {failure, fillMessage(langText(kTextCliTimeOut), {request.limitMs / 1000})};
    }
    return {failure, updateResultText(outcome)};
}

// Checks, plans and compiles once, then updates the gateways one after another. Each refusal
// before the loop writes one failure line and, in JSON, a final result, and returns its code with
// nothing sent.
int runUpdate(const UpdateArgs& args) {
    Reporter reporter(args.json);
    const auto refuse = [&](int code, const std::string& text) {
        failureLine({}, text);
        reporter.finalResult(false, text);
        return code;
    };

    // Everything the command line names is checked before anything is compiled or sent.
    std::vector<Ipv4Address> addresses;
    for (const std::string& text : args.addresses) {
        // Each address is trimmed before parsing, but a bad one is reported as given.
        const auto address = parseIpv4(trim(text));
        if (!address) {
            return refuse(kExitUsage, "\"" + text + "\" is not a valid IPv4 address");
        }
        addresses.push_back(*address);
    }
    if (!args.addressesFile.empty()) {
        std::ifstream in(args.addressesFile, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        // A file that cannot be opened leaves the stream failed, which gives exit 4 rather than a
        // parse error.
        if (!in) {
            return refuse(kExitIo, "the address list \"" + args.addressesFile + "\" cannot be read");
        }
        const auto listed = parseAddressList(content.str());
        if (!listed) {
            return refuse(kExitUsage, args.addressesFile + ": " + listed.error());
        }
        addresses.insert(addresses.end(), listed->begin(), listed->end());
    }
    // A gateway named twice is updated once.
    std::vector<Ipv4Address> unique;
    // Addresses are compared by their bytes, so the same gateway given by --address and in the
    // file counts once. The first occurrence keeps its place in the order.
    for (const Ipv4Address& a : addresses) {
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const Ipv4Address& b) { return a.bytes == b.bytes; })) {
            unique.push_back(a);
        }
    }
    if (unique.empty()) {
        return refuse(kExitUsage, "no gateway address: give --address or --addresses");
    }
    std::error_code ec;
    // Made absolute so that the plan and the updater's job file name the project, whatever working
    // folder the updater runs in.
    const std::filesystem::path projectDir = std::filesystem::absolute(args.project, ec);
    if (ec || !std::filesystem::is_directory(projectDir, ec)) {
        return refuse(kExitIo, "\"" + args.project + "\" is not a folder");
    }

    const std::filesystem::path exeDir = ownFolder();
    // The base folder holds MASTER for the images and the gateways' UPDATE work folders.
    const FolderLayout folders = decideFolders(exeDir, canWriteFolder, userDataFolder());
    BootJob plan;
    plan.option = args.what == "both"       ? static_cast<int>(UpdateOption::FirmwareAndConfiguration)
                  : args.what == "firmware" ? static_cast<int>(UpdateOption::Firmware)
                                            : static_cast<int>(UpdateOption::Configuration);
    plan.readBack = !args.noReadBack;
    plan.masterDir = folders.baseDir / "MASTER";
    plan.projectDir = projectDir;
    // Without --firmware, firmwareFile stays as BootJob sets it.
    if (!args.firmware.empty()) {
        plan.firmwareFile = std::filesystem::absolute(args.firmware, ec);
    }
    // Checked before the data-array check and the compile, so a missing firmware file refuses with
    // nothing compiled.
    if (const auto missing = missingFirmwareFile(plan)) {
        return refuse(kExitFirmwareMissing, firmwareMissingText(*missing));
    }

    // The data array's overlapping values, as "Update Device" asks about them: never a question
    // here (standard input may be closed), only --yes goes on.
    reporter.step("map", "map", 0, 1, {}, langText(kTextCliCheckingMap));
    const DataArrayRisk risk = dataArrayRiskBeforeUpdate(projectDir);
    if (risk.any() && !args.yes) {
        // The counts are filled into the message in this order: overlaps, partial overlaps, KNX
        // overlaps.
        return refuse(kExitMapRefused, fillMessage(langText(kTextCliDataArrayRefused),
                                                   {risk.overlaps, risk.partials, risk.knxOverlaps}));
    }
    reporter.step("map", "map", 1, 1, {}, langText(kTextCliCheckingMap));

    reporter.step("compile", "compile", 0, 1, {}, langText(kTextCliCompiling));
    // separator is "." or "," by the CLI check, so front() is that character.
    if (const UpdateStepResult compiled = compileForUpdate(projectDir, args.separator.front());
        !compiled.ok()) {
        return refuse(exitCodeOf(compiled.failure), compiled.text);
    }
    reporter.step("compile", "compile", 1, 1, {}, langText(kTextCliCompiling));

    // Where the configuration puts the gateways, read back from the image just written.
    std::optional<UpdateTarget> target;
    // Loading firmware alone reads no target, so the plan says the network settings are kept.
    if (plan.option != static_cast<int>(UpdateOption::Firmware)) {
        const Result<UpdateTarget> read = readUpdateTarget(projectDir);
        if (!read) {
            return refuse(kExitIo, langText(kTextTargetUnknown) + " " + read.error());
        }
        target = *read;
        // Like the data array's findings: never a question here, only --yes goes on.
        if (target->builtInDefaults && !args.yes) {
            return refuse(kExitDefaultsRefused, unsavedParGenRefusal(*target));
        }
    }
    reporter.plan(args.what, unique, target);

    std::vector<GatewayRow> rows;
    // Holds the first failing gateway's code and reason. Later gateways are still updated, but
    // they never replace it.
    int exitCode = kExitOk;
    std::string firstReason;
    for (const Ipv4Address& address : unique) {
        const auto start = std::chrono::steady_clock::now();
        const UpdateStepResult result = updateGateway(address, plan, folders.baseDir, exeDir, reporter);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows.push_back({address.text(), result.failure, seconds});
        reporter.gatewayResult(address.text(), result.ok(), result.text, seconds);
        if (!result.ok()) {
            failureLine(address.text(), result.text);
            if (exitCode == kExitOk) {
                exitCode = exitCodeOf(result.failure);
                firstReason = address.text() + ": " + result.text;
            }
        }
    }

    // Counts the rows whose failure is None, and so the gateways done.
    const auto doneCount = static_cast<long long>(std::count_if(
        rows.begin(), rows.end(), [](const GatewayRow& r) { return r.failure == UpdateFailure::None; }));
    const std::string summary =
        fillMessage(langText(kTextCliSummary), {doneCount, static_cast<long long>(rows.size())});
    if (!args.json) {
        // The summary table: address, result, seconds.
        std::cout << std::left << std::setw(17) << langText(kTextCliAddress) << std::setw(10)
                  << langText(kTextCliResult) << langText(kTextCliSeconds) << "\n";
        for (const GatewayRow& row : rows) {
            std::cout << std::setw(17) << row.address << std::setw(10)
                      << langText(row.failure == UpdateFailure::None ? kTextCliDone : kTextCliFailed)
                      << std::fixed << std::setprecision(1) << row.seconds << "\n";
        }
        std::cout << summary << std::endl;
    }
    // The reason is the summary when every gateway was done, else the first failure with its
    // address.
    reporter.finalResult(exitCode == kExitOk, exitCode == kExitOk ? summary : firstReason);
    return exitCode;
}

const VerbRegistration kUpdate{
    60, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<UpdateArgs>();
        CLI::App* verb = root.add_subcommand(
            "update", "Compile a project and load it into one or more gateways, as \"Update Device\" does");
        verb->add_option("PROJECT_DIR", args->project, "Project folder")->required();
        // Can be repeated. Addresses from --addresses are added after these, and duplicates are
        // then dropped.
        verb->add_option("--address", args->addresses,
                         "The gateway's IPv4 address (repeat for several gateways)");
        verb->add_option("--addresses", args->addressesFile,
                         "File with one gateway address a line (blank lines and # comments ignored)");
        verb->add_option("--what", args->what, "What to load")
            ->check(CLI::IsMember({"configuration", "firmware", "both"}))
            ->capture_default_str();
        verb->add_option("--firmware", args->firmware,
                         "Firmware file (default: SimZ4R09.sim in the MASTER folder)");
        verb->add_flag("--yes", args->yes,
                       "Load even when the data array has overlapping values or the communication "
                       "parameters were never saved");
        // Sets readBack false in the plan for every gateway.
        verb->add_flag("--no-read-back", args->noReadBack, "Do not read the loaded bytes back");
        verb->add_option("--decimal-separator", args->separator, "Decimal separator of the KNX factors")
            ->check(CLI::IsMember({".", ","}))
            ->capture_default_str();
        verb->add_flag("--json", args->json,
                       "Progress as one JSON object a line on standard output, then {\"result\",\"reason\"}");
        // The exit-code table is shown below the option list in the verb's help.
        verb->footer(kExitCodeHelp);
        verb->callback([args, &exitCode] { exitCode = runUpdate(*args); });
    }};

} // namespace

} // namespace fabricor::cli
