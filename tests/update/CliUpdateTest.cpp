// fabricor-cli update end to end: a portable copy of the command line and the updater in a scratch
// folder, simulated gateways on loopback addresses of their own (127.0.0.40 and up).
#include "ChildProcess.h"
#include "dataarray/DataArrayTestSupport.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"
#include "update/EchoProbe.h"
#include "update/SyntheticImages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace fabricor;
using namespace fabricor::test;

namespace {

// Upper bound for one command run, used both by CliRig::run and by runInSilentNamespace.
constexpr int kCliLimitMs = 90000;
// Exit code the forked child in runInSilentNamespace uses to say the namespace could not be set
// up; the test turns it into a skip.
constexpr int kSkipped = 77;

// exitCode is -1 when the command did not end within kCliLimitMs and -2 when it was ended by a
// signal. seconds covers the whole run, process start included.
struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

// When a Gateway is destroyed, its ChildProcess stops the simulator if it still runs. A
// default-built Gateway holds no process.
struct Gateway {
    std::string address;
    std::filesystem::path flashDir;
    std::unique_ptr<ChildProcess> process;

    std::string flash() const { return readFile(flashDir / "flash.bin"); }
    // Reads the whole flash file on each call; substr throws std::out_of_range if at lies past the
    // end of the file.
    std::string flashAt(std::uint32_t at, std::size_t size) const { return flash().substr(at, size); }
};

// A portable installation: fabricor-cli and Ethernet_Update side by side, MASTER and PROJECTS beside.
struct CliRig {
    // dir is declared first so that the paths below, which are built from it, are initialized
    // after it.
    TempDir dir;
    std::filesystem::path exeDir = dir / "exe";
    std::filesystem::path masterDir = exeDir / "MASTER";
    std::filesystem::path projectDir = exeDir / "PROJECTS" / "Plant";
    std::filesystem::path cliPath = exeDir / "fabricor-cli";

    // The two binaries are overwritten if present; the project files are copied without that
    // option, which works because the scratch folder is new. Only entries at the top level of the
    // demo folder are iterated, and copy_file throws on an entry that is not a regular file.
    CliRig() {
        std::filesystem::create_directories(masterDir);
        std::filesystem::create_directories(projectDir);
        const auto options = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(std::filesystem::path(FABRICOR_BINARY_DIR) / "bin" / "fabricor-cli",
                                   cliPath, options);
        std::filesystem::copy_file(FABRICOR_UPDATER_PATH, exeDir / "Ethernet_Update", options);
        for (const auto& entry :
             std::filesystem::directory_iterator(sourceRoot() / "examples" / "Demo Plant")) {
            std::filesystem::copy_file(entry.path(), projectDir / entry.path().filename());
        }
    }

    // Each address gets its own flash folder and its own output files, so several simulators can
    // run side by side. extra is appended after the fixed options.
    Gateway startGateway(const std::string& address, std::vector<std::string> extra = {}) {
        Gateway g{address, dir / ("flash-" + address), nullptr};
        std::vector<std::string> args{"--address",         address,     "--flash",
                                      g.flashDir.string(), "--timeout", "120"};
        args.insert(args.end(), extra.begin(), extra.end());
        g.process =
            std::make_unique<ChildProcess>(FABRICOR_GATEWAY_SIM_PATH, args, dir / ("sim-" + address + ".out"),
                                           dir / ("sim-" + address + ".err"));
        // The simulator's "ready" file is awaited for up to 5 s; a miss records a failure with its
        // error output, but the Gateway is still returned.
        EXPECT_TRUE(waitForFile(g.flashDir / "ready", 5000)) << readFile(dir / ("sim-" + address + ".err"));
        return g;
    }

    // Every run writes to the same cli.out and cli.err, which are truncated on start, so each
    // result must be read before the next run.
    CliResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "update");
        const auto start = std::chrono::steady_clock::now();
        ChildProcess process(cliPath, args, dir / "cli.out", dir / "cli.err");
        CliResult r;
        // On a timeout the -1 is recorded, and the ChildProcess destructor stops the command when
        // this method returns.
        r.exitCode = process.wait(kCliLimitMs);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(r.exitCode, -1) << "fabricor-cli update did not end in time";
        r.out = readFile(dir / "cli.out");
        r.err = readFile(dir / "cli.err");
        return r;
    }

    // Written by the command's compile step under the project's bin folder; the tests take a
    // missing bin folder as proof that nothing was compiled.
    std::string bank1() const { return readFile(projectDir / "bin" / "bank1.bin"); }
    std::string bank2() const { return readFile(projectDir / "bin" / "bank2.bin"); }
};

// bank1 is expected at flash offset 0x07000 and bank2 at 0x80000, and the simulator's block check
// must start with "ok". A failed ASSERT_EQ only leaves this helper, so callers go on with their
// own checks.
void expectHoldsConfiguration(const CliRig& rig, const Gateway& g) {
    const std::string bank1 = rig.bank1();
    const std::string bank2 = rig.bank2();
    ASSERT_EQ(bank1.size(), 2048u);
    EXPECT_EQ(g.flashAt(0x07000, bank1.size()), bank1) << g.address;
    EXPECT_EQ(g.flashAt(0x80000, bank2.size()), bank2) << g.address;
    EXPECT_EQ(readFile(g.flashDir / "block-check.txt").substr(0, 2), "ok") << g.address;
}

// Where this user may not send echo requests, the command's echo check cannot pass: the tests that
// need it are skipped (the ones that stop before it still run).
bool echoAvailable() {
    // The probe is only opened, not sent; an exception from open means this user cannot have echo
    // sockets.
    IcmpEchoProbe probe;
    try {
        probe.open(Ipv4Address{{127, 0, 0, 40}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

class CliUpdateLive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!echoAvailable()) {
            GTEST_SKIP() << "No ICMP socket can be opened here (datagram: net.ipv4.ping_group_range; raw: "
                            "CAP_NET_RAW)";
        }
    }
};

} // namespace

TEST_F(CliUpdateLive, ConfigurationReachesTheGatewayThroughLoss) {
    CliRig rig;
    // The simulator gets its loss option and seed as they stand.
    Gateway g = rig.startGateway("127.0.0.40", {"--drop", "20", "--seed", "4242"});
    const CliResult r = rig.run({rig.projectDir.string(), "--address", "127.0.0.40"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The simulator is stopped first, so its flash file is read only after it has ended.
    g.process->stop();
    expectHoldsConfiguration(rig, g);
    // Nothing but the configuration: the application's area stays erased.
    EXPECT_EQ(g.flashAt(0x8000, 16), std::string(16, '\xFF'));
    EXPECT_NE(r.out.find("127.0.0.40"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("done"), std::string::npos) << r.out;
    // Not a terminal: plain progress lines, no bar redrawn in place.
    EXPECT_NE(r.err.find("Writing the configuration"), std::string::npos) << r.err;
    // A carriage return would mean a progress bar was redrawn in place.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

// name labels the instantiated test; what is passed to --what as it stands.
struct FirmwareCase {
    const char* name;
    const char* what;
    bool fromMaster; // the window's place; otherwise --firmware names another file
    bool configurationToo;
};

class CliUpdateFirmware : public ::testing::TestWithParam<FirmwareCase> {
protected:
    void SetUp() override {
        if (!echoAvailable()) {
            GTEST_SKIP() << "No ICMP socket can be opened here";
        }
    }
};

TEST_P(CliUpdateFirmware, LoadsTheFirmwareWhereTheWindowFindsItOrAsNamed) {
    const FirmwareCase& c = GetParam();
    CliRig rig;
    // 5000 pattern bytes, so the firmware is told apart from erased 0xFF flash.
    const std::string firmware = patternBytes(5000, 3);
    std::vector<std::string> args{rig.projectDir.string(), "--address", "127.0.0.41", "--what", c.what};
    if (c.fromMaster) {
        // With fromMaster the firmware is placed under the file name that
        // MissingFirmwareIsNamedBeforeAnythingStarts expects in MASTER, and no --firmware is
        // given.
        writeFile(rig.masterDir / "SimZ4R09.sim", firmware);
    } else {
        writeFile(rig.dir / "other firmware.bin", firmware);
        args.insert(args.end(), {"--firmware", (rig.dir / "other firmware.bin").string()});
    }
    Gateway g = rig.startGateway("127.0.0.41");
    const CliResult r = rig.run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    g.process->stop();
    // The firmware must land at 0x8000 in both cases.
    EXPECT_EQ(g.flashAt(0x8000, firmware.size()), firmware);
    if (c.configurationToo) {
        expectHoldsConfiguration(rig, g);
    } else {
        // Firmware only: the configuration area at 0x80000 stays erased.
        EXPECT_EQ(g.flashAt(0x80000, 16), std::string(16, '\xFF'));
    }
    EXPECT_NE(r.err.find("Writing the firmware"), std::string::npos) << r.err;
}

// The lambda turns each case's name into the test name, for example
// Cases/CliUpdateFirmware.BothFromMaster.
INSTANTIATE_TEST_SUITE_P(Cases, CliUpdateFirmware,
                         ::testing::Values(FirmwareCase{"BothFromMaster", "both", true, true},
                                           FirmwareCase{"FirmwareNamedFile", "firmware", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// No simulator is started and no echo is needed, since the command must stop on the missing file
// before it sends anything.
TEST(CliUpdate, MissingFirmwareIsNamedBeforeAnythingStarts) {
    CliRig rig;
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--what", "both"},
          std::vector<std::string>{"--what", "firmware", "--firmware", (rig.dir / "nowhere.sim").string()}}) {
        // The lambda is called at once to build this pass's argument list from the fixed part and
        // extra.
        const CliResult r = rig.run([&] {
            std::vector<std::string> a{rig.projectDir.string(), "--address", "127.0.0.42"};
            a.insert(a.end(), extra.begin(), extra.end());
            return a;
        }());
        EXPECT_EQ(r.exitCode, 11) << r.err;
        // Two extra entries mean "--what both" without --firmware, so the MASTER file is the one
        // named; four entries mean the named file.
        const std::string expected = extra.size() == 2 ? (rig.masterDir / "SimZ4R09.sim").string()
                                                       : (rig.dir / "nowhere.sim").string();
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("The firmware file for this update is missing"), std::string::npos) << r.err;
    }
    // Nothing was compiled and no job file written.
    EXPECT_FALSE(std::filesystem::exists(rig.projectDir / "bin"));
    EXPECT_FALSE(std::filesystem::exists(rig.exeDir / "UPDATE"));
}

// The simulated gateway's help names the default of every option a test leans on.
TEST(GatewaySim, HelpStatesTheTimeoutDefault) {
    TempDir dir;
    ChildProcess help(FABRICOR_GATEWAY_SIM_PATH, {"--help"}, dir / "out", dir / "err");
    EXPECT_EQ(help.wait(10000), 0);
    const std::string text = readFile(dir / "out");
    const std::size_t option = text.find("--timeout");
    ASSERT_NE(option, std::string::npos) << text;
    // "default 300" is searched only from the position of --timeout on, so it must come after that
    // option in the help text.
    EXPECT_NE(text.find("default 300", option), std::string::npos) << text;
}

// A project whose communication parameters were never saved would give the gateway the built-in
// defaults: refused without --yes, with the address named, before anything is sent; firmware only
// would load no configuration.
TEST(CliUpdate, NeverSavedParametersAreRefusedWithoutYes) {
    CliRig rig;
    // Without ParGen.xml the project has no saved communication parameters.
    std::filesystem::remove(rig.projectDir / "ParGen.xml");
    const CliResult refused = rig.run({rig.projectDir.string(), "--address", "127.0.0.44", "--json"});
    EXPECT_EQ(refused.exitCode, 21) << refused.err;
    EXPECT_NE(refused.err.find("address 192.168.2.205, mask 255.255.255.0, no gateway"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    // No JSON line for the echo step means the command stopped before any echo request.
    EXPECT_EQ(refused.out.find("\"step\":\"echo\""), std::string::npos) << "nothing is sent";
    EXPECT_FALSE(std::filesystem::exists(rig.exeDir / "UPDATE"));
}

TEST_F(CliUpdateLive, OverlappingValuesAreRefusedWithoutYesAndTheFlashStaysUntouched) {
    CliRig rig;
    // Device 2's first rule writes over device 1's second one; KNX row 2 straddles device 1's values.
    writeFile(rig.projectDir / "KNX_SetAccess.xml", knxXml({knxAt(0, 2), knxAt(1, 2)}));
    writeFile(rig.projectDir / "LoRaWAN_Gateway.xml",
              loraXml({deviceWith({uplinkAt(0, 2), uplinkAt(2, 2)}), deviceWith({uplinkAt(3, 1)})}));
    Gateway g = rig.startGateway("127.0.0.43");

    const CliResult refused = rig.run({rig.projectDir.string(), "--address", "127.0.0.43", "--json"});
    // Exit code 10 is the refusal for overlapping values, distinct from 21 for never saved
    // parameters.
    EXPECT_EQ(refused.exitCode, 10) << refused.err;
    EXPECT_NE(
        refused.err.find("1 overlapping value, 2 partly overlapping values and 1 KNX rule sharing bits"),
        std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    // The search starts at size() - 2 to skip the final newline and finds the one before the last
    // line. For "a\nb\n" (size 4) it finds index 1 and substr(2) gives "b\n". With one line, npos
    // + 1 wraps to 0 and the whole output is parsed.
    const std::string lastLine = refused.out.substr(refused.out.rfind('\n', refused.out.size() - 2) + 1);
    const auto last = nlohmann::json::parse(lastLine);
    EXPECT_EQ(last["result"], "failed");
    EXPECT_FALSE(std::filesystem::exists(rig.projectDir / "bin"));
    EXPECT_FALSE(std::filesystem::exists(rig.exeDir / "UPDATE"));
    g.process->stop();
    EXPECT_EQ(readFile(g.flashDir / "regions.txt"), "");
    // 1 << 20 is 1048576 bytes, the whole flash file, all still 0xFF.
    EXPECT_EQ(g.flash(), std::string(1 << 20, '\xFF'));

    // A new simulator on the same address and flash folder; the first one was stopped above.
    Gateway again = rig.startGateway("127.0.0.43");
    const CliResult loaded = rig.run({rig.projectDir.string(), "--address", "127.0.0.43", "--yes"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    again.process->stop();
    expectHoldsConfiguration(rig, again);
}

TEST_F(CliUpdateLive, TwoGatewaysOneAfterTheOtherWithTheirOwnJobFiles) {
    CliRig rig;
    Gateway first = rig.startGateway("127.0.0.44");
    Gateway second = rig.startGateway("127.0.0.45");
    // The list holds a comment, a blank line, padding, a CRLF ending and the --address value
    // again; the command must read both addresses and update the repeated one once.
    writeFile(rig.dir / "gateways.txt", "# row 3\n\n  127.0.0.45  \r\n127.0.0.44\n");
    const CliResult r = rig.run({rig.projectDir.string(), "--address", "127.0.0.44", "--addresses",
                                 (rig.dir / "gateways.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    first.process->stop();
    second.process->stop();
    expectHoldsConfiguration(rig, first);
    expectHoldsConfiguration(rig, second);
    // Each gateway kept its own job file, naming its own address.
    for (const char* address : {"127.0.0.44", "127.0.0.45"}) {
        // Job files live in UPDATE/<address>/Ethernet_Update.xml beside the executable.
        const std::string job = readFile(rig.exeDir / "UPDATE" / address / "Ethernet_Update.xml");
        EXPECT_NE(job.find(std::string("<IP_Address_Dev>") + address + "<"), std::string::npos) << job;
    }
    // The summary: one row each (the address named twice is updated once), in the given order.
    const auto row44 = r.out.find("127.0.0.44");
    const auto row45 = r.out.find("127.0.0.45");
    ASSERT_NE(row44, std::string::npos) << r.out;
    ASSERT_NE(row45, std::string::npos) << r.out;
    EXPECT_LT(row44, row45);
    // A second occurrence after the first row would mean the repeated address got two rows.
    EXPECT_EQ(r.out.find("127.0.0.44", row44 + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 of 2 gateways updated"), std::string::npos) << r.out;
}

TEST_F(CliUpdateLive, JsonLinesTellStepsProgressAndResult) {
    CliRig rig;
    Gateway g = rig.startGateway("127.0.0.46");
    const CliResult r = rig.run({rig.projectDir.string(), "--address", "127.0.0.46", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<nlohmann::json> lines;
    std::size_t from = 0;
    while (from < r.out.size()) {
        const std::size_t end = r.out.find('\n', from);
        // A last line without a newline fails here instead of being dropped.
        ASSERT_NE(end, std::string::npos) << "every object ends its line";
        lines.push_back(nlohmann::json::parse(r.out.substr(from, end - from)));
        from = end + 1;
    }
    ASSERT_GE(lines.size(), 3u);
    std::vector<std::string> steps;
    const std::set<std::string> updaterOperations{"connect",   "firmware", "configuration",
                                                  "read-back", "check",    "start"};
    // The last two lines are the per-gateway result and the overall result, so i + 2 < size()
    // limits this loop to progress lines.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        const auto& line = lines[i];
        ASSERT_TRUE(line.contains("step") && line["operation"].is_string() &&
                    line["done"].is_number_unsigned() && line["total"].is_number_unsigned())
            << line.dump();
        EXPECT_LE(line["done"].get<std::uint64_t>(), line["total"].get<std::uint64_t>()) << line.dump();
        // Repeated steps collapse into one entry: map, map, compile gives map, compile.
        if (steps.empty() || steps.back() != line["step"]) {
            steps.push_back(line["step"]);
        }
        if (line["step"] == "update") {
            EXPECT_TRUE(updaterOperations.contains(line["operation"].get<std::string>())) << line.dump();
            EXPECT_EQ(line["address"], "127.0.0.46");
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"map", "compile", "plan", "echo", "job", "update"}));
    // The plan names what is loaded, where, and where the demo's configuration puts the gateway.
    const auto plan =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l["step"] == "plan"; });
    ASSERT_NE(plan, lines.end());
    EXPECT_EQ((*plan)["what"], "configuration");
    EXPECT_EQ((*plan)["gateways"], (nlohmann::json{"127.0.0.46"}));
    EXPECT_EQ((*plan)["target"], (nlohmann::json{{"address", "192.168.10.20"},
                                                 {"mask", "255.255.255.0"},
                                                 {"gateway", "192.168.10.1"},
                                                 {"dhcp", false},
                                                 {"source", "project"}}));
    EXPECT_EQ(lines[lines.size() - 2]["address"], "127.0.0.46");
    EXPECT_EQ(lines[lines.size() - 2]["result"], "done");
    EXPECT_EQ(lines.back(), (nlohmann::json{{"result", "done"}, {"reason", "1 of 1 gateway updated"}}));
}

struct UpdaterFailureCase {
    const char* name;
    // With no simulator, the Gateway below stays default-built and holds no process.
    std::vector<std::string> simArgs; // empty: no gateway listens
    int exitCode;
    const char* named; // what the failure line names besides the address
};

class CliUpdateFailure : public ::testing::TestWithParam<UpdaterFailureCase> {
protected:
    void SetUp() override {
        if (!echoAvailable()) {
            GTEST_SKIP() << "No ICMP socket can be opened here";
        }
    }
};

TEST_P(CliUpdateFailure, OneLineNamesCauseAndAddress) {
    const UpdaterFailureCase& c = GetParam();
    CliRig rig;
    Gateway g;
    if (!c.simArgs.empty()) {
        // Move assignment; the simulator stops when g goes out of scope at the end of the test.
        g = rig.startGateway("127.0.0.47", c.simArgs);
    }
    const CliResult r = rig.run({rig.projectDir.string(), "--address", "127.0.0.47", "--json"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find("fabricor-cli update: 127.0.0.47: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // Same last-line extraction as in the overlap test.
    const auto last = nlohmann::json::parse(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1));
    EXPECT_EQ(last["result"], "failed");
    EXPECT_NE(last["reason"].get<std::string>().find("127.0.0.47"), std::string::npos) << last.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUpdateFailure,
    ::testing::Values(
        // The address answers echoes (loopback always does) but no gateway listens.
        UpdaterFailureCase{"UpdaterHearsNothing", {}, 16, "does not answer"},
        UpdaterFailureCase{"ReadBackMismatch", {"--corrupt", "0x80010"}, 15, "read-back differs at 0x80010"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Runs fabricor-cli in a network namespace of its own whose loopback ignores echo requests: an
// address that is there but stays silent. 77 when the system does not allow the namespace.
int runInSilentNamespace(const CliRig& rig, const std::vector<std::string>& arguments) {
    // Runs the command directly, not through CliRig::run, but writes to the same cli.out and
    // cli.err. The arguments are built before fork for the same reason as in ChildProcess.
    std::vector<std::string> args{rig.cliPath.string(), "update"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string out = (rig.dir / "cli.out").string();
    const std::string err = (rig.dir / "cli.err").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A plain network namespace needs privileges; the second attempt adds a user namespace,
        // which unprivileged users may be allowed to create. Either failure ends the child with
        // kSkipped.
        if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            ::_exit(kSkipped);
        }
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // The new namespace's loopback starts down and must be brought up before the command can
        // reach any loopback address.
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        if (s < 0 || ::ioctl(s, SIOCSIFFLAGS, &request) != 0) {
            ::_exit(kSkipped);
        }
        // Written inside the new namespace, this setting makes its loopback ignore echo requests
        // while the address itself stays reachable.
        const int sysctl = ::open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY);
        if (sysctl < 0 || ::write(sysctl, "1", 1) != 1) {
            ::_exit(kSkipped);
        }
        ::close(sysctl);
        // Output is redirected only after the setup, so a skip leaves no output files from this
        // run.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCliLimitMs);
    int status = 0;
    // Polls every 20 ms; on passing kCliLimitMs the child is killed and reaped before -1 is
    // returned.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // -2 when the command was ended by a signal, matching ChildProcess::wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

} // namespace

TEST_F(CliUpdateLive, SilentAddressFailsWithinTheEchoBoundAndIsNamed) {
    CliRig rig;
    const auto start = std::chrono::steady_clock::now();
    const int code = runInSilentNamespace(rig, {rig.projectDir.string(), "--address", "127.0.0.48"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bounds below only mean something when the namespace was made, so the skip comes first.
    if (code == kSkipped) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    const std::string err = readFile(rig.dir / "cli.err");
    // Exit code 12 is the echo failure, distinct from 16 when echoes are answered but no gateway
    // listens.
    EXPECT_EQ(code, 12) << err;
    EXPECT_NE(err.find("fabricor-cli update: 127.0.0.48: Device Not Found!"), std::string::npos) << err;
    // The echo check gives up after 5 s (and one attempt's 400 ms); the compile before it is quick.
    EXPECT_LT(seconds, 15.0);
    EXPECT_GE(seconds, 5.0);
    // The updater was never started: no job file for the address.
    EXPECT_FALSE(std::filesystem::exists(rig.exeDir / "UPDATE" / "127.0.0.48"));
}

// All cases run in one rig with no simulator; each must be refused while the arguments are parsed.
TEST(CliUpdate, AddressesAreCheckedStrictlyBeforeAnythingStarts) {
    CliRig rig;
    writeFile(rig.dir / "list.txt", "127.0.0.49\n# fine\n10.0.0.1x\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* named;
    };
    // Parse errors give exit code 1, and an address list file that cannot be found gives 4.
    const std::vector<Case> cases = {
        {{"--address", "127.0.0.256"}, 1, "\"127.0.0.256\" is not a valid IPv4 address"},
        {{"--address", "127.0.0"}, 1, "\"127.0.0\" is not a valid IPv4 address"},
        {{"--addresses", (rig.dir / "list.txt").string()}, 1, "line 3: \"10.0.0.1x\""},
        {{"--addresses", (rig.dir / "none.txt").string()}, 4, "none.txt"},
        {{}, 1, "no gateway address"},
        {{"--address", "127.0.0.49", "--what", "everything"}, 1, "--what"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{rig.projectDir.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = rig.run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.named << "\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    // After every case, no bin folder may exist, so nothing was compiled.
    EXPECT_FALSE(std::filesystem::exists(rig.projectDir / "bin"));
}
