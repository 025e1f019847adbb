// The updater against the simulated gateway, on loopback addresses only.
#include "ChildProcess.h"
#include "compiler/Compiler.h"
#include "support/TempDir.h"
#include "update/JobFile.h"
#include "update/SyntheticImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace fabricor;
using namespace fabricor::test;

namespace {

// Each rig's gateway listens here unless a test passes another loopback address, and every job
// file also names it unless writeJob gets an explicit IP.
constexpr const char* kDevice = "127.0.0.2";

struct LoopbackRig {
    TempDir dir;
    std::filesystem::path exeDir = dir / "exe";
    std::filesystem::path masterDir = dir / "exe" / "MASTER";
    std::filesystem::path projectDir = dir / "exe" / "PROJECTS" / "Plant 1";
    std::filesystem::path flashDir = dir / "flash";
    // The parameter block is 2048 bytes: the expected regions list and the compiled-project test
    // both read that size at 0x07000.
    std::string bank1 = parameterBlock(7);
    // 0x8A17 bytes, that is 35351, so a configuration job lists the region as "0x80000 35351".
    std::string bank2 = patternBytes(0x8A17, 8); // a few chunks and a short last one
    std::string firmware = patternBytes(5000, 9);
    std::string address; // where the simulated gateway listens

    // The constructor writes both bank files and the firmware image before any job is written, so
    // a test that removes or replaces one of them must do it after construction.
    explicit LoopbackRig(std::string device = kDevice) : address(std::move(device)) {
        writeFile(projectDir / "bin" / "bank1.bin", bank1);
        writeFile(projectDir / "bin" / "bank2.bin", bank2);
        writeFile(masterDir / "SimZ4R09.sim", firmware);
    }

    // An empty ip falls back to the rig's own address; tests pass another one to point the job at
    // an address with no gateway or at a broadcast address.
    void writeJob(int option, bool readBack, std::string ip = {}) {
        BootJob job{ip.empty() ? address : ip, option, readBack, masterDir, projectDir};
        ASSERT_TRUE(Compile_XML_Parameter_New_Boot(job, exeDir));
    }

    std::unique_ptr<ChildProcess> startGateway(std::vector<std::string> extra = {}) {
        // The gateway keeps its flash image, "ready" marker, regions.txt and block-check.txt under
        // flashDir, which the tests read after stopping it.
        std::vector<std::string> args{"--address", address, "--flash", flashDir.string(), "--timeout", "120"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto sim =
            std::make_unique<ChildProcess>(FABRICOR_GATEWAY_SIM_PATH, args, dir / "sim.out", dir / "sim.err");
        // Waits up to 5000 ms for the ready marker and prints the gateway's stderr if it never
        // appears; the process is returned either way so the test can still stop it.
        EXPECT_TRUE(waitForFile(flashDir / "ready", 5000)) << readFile(dir / "sim.err");
        return sim;
    }

    // Runs the updater on the job file; its exit code.
    int runUpdater(std::vector<std::string> extra = {}) {
        // Replies are awaited 60 ms per try, which is where the "tries of 60 ms" in the failure
        // messages comes from.
        std::vector<std::string> args{"--job", (exeDir / kJobFileName).string(), "--reply-timeout-ms", "60"};
        args.insert(args.end(), extra.begin(), extra.end());
        ChildProcess updater(FABRICOR_UPDATER_PATH, args, dir / "upd.out", dir / "upd.err");
        // A result of -1 means the updater was still running after 60 s; any other value is its
        // own exit code.
        const int code = updater.wait(60000);
        EXPECT_NE(code, -1) << "the updater did not end in time";
        return code;
    }

    // Reads the whole flash file on every call and cuts out one range, so callers need the gateway
    // stopped and the range inside the 1 MiB image.
    std::string flashAt(std::uint32_t address, std::size_t size) {
        return readFile(flashDir / "flash.bin").substr(address, size);
    }
};

} // namespace

struct LoadCase {
    const char* name;
    int option;
    bool readBack;
    int dropPercent;
};

class UpdaterEndToEnd : public ::testing::TestWithParam<LoadCase> {};

TEST_P(UpdaterEndToEnd, GatewayEndsUpHoldingTheImages) {
    const LoadCase& c = GetParam();
    LoopbackRig s;
    s.writeJob(c.option, c.readBack);
    auto sim = s.startGateway({"--drop", std::to_string(c.dropPercent), "--seed", "1234"});
    const int code = s.runUpdater();
    EXPECT_EQ(code, 0) << readFile(s.dir / "upd.err") << readFile(s.dir / "upd.out");
    sim->stop();

    // The gateway's flash image is 1 MiB (0x100000 bytes), and every byte outside the loaded
    // regions must still hold 0xFF.
    const std::string flash = readFile(s.flashDir / "flash.bin");
    ASSERT_EQ(flash.size(), 0x100000U);
    std::string expected(0x100000, '\xFF'); // everything not loaded stays erased
    std::string regions;
    // Option 2 loads only the configuration and option 1 only the firmware, so option 0 writes all
    // three regions.
    if (c.option != 2) {
        expected.replace(0x8000, s.firmware.size(), s.firmware);
        regions += "0x08000 5000\n";
    }
    if (c.option != 1) {
        expected.replace(0x07000, s.bank1.size(), s.bank1);
        expected.replace(0x80000, s.bank2.size(), s.bank2);
        // regions.txt lists regions in address order, so bank1 at 0x07000 goes before the firmware
        // at 0x08000. For option 0 the text is "0x07000 2048\n0x08000 5000\n0x80000 35351\n".
        regions = "0x07000 2048\n" + regions + "0x80000 " + std::to_string(s.bank2.size()) + "\n";
        // The gateway checks the parameter block's checksum and writes "ok " or "wrong " at the
        // start of block-check.txt.
        EXPECT_EQ(readFile(s.flashDir / "block-check.txt").substr(0, 3), "ok ");
    }
    EXPECT_EQ(readFile(s.flashDir / "regions.txt"), regions);
    // Compared with == inside EXPECT_TRUE so a failure prints the short message rather than two
    // megabyte strings.
    EXPECT_TRUE(flash == expected) << "the flash differs from the loaded files";
    EXPECT_NE(readFile(s.dir / "upd.out").find("Update done"), std::string::npos);
    EXPECT_NE(readFile(s.dir / "sim.out").find("Boot loader: starting the application"), std::string::npos);
}

// The fixed seeds make the 20 percent packet loss repeat the same way on every run; the name
// lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Jobs, UpdaterEndToEnd,
                         ::testing::Values(LoadCase{"configuration", 2, true, 0},
                                           LoadCase{"configuration_lossy", 2, true, 20},
                                           LoadCase{"everything_lossy_no_read_back", 0, false, 20},
                                           LoadCase{"firmware", 1, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The images the compiler writes for a real project, loaded through the job file: the gateway ends up
// holding exactly "bank1.bin" and "bank2.bin", and it accepts the parameter block's checksum.
TEST(UpdaterEndToEndCompiled, GatewayHoldsTheCompiledProject) {
    LoopbackRig s("127.0.0.4");
    const std::filesystem::path fixture = std::filesystem::path(FABRICOR_FIXTURES_DIR) / "compiler" / "small";
    // copy_file fails if the target already exists, so the fixture folder must not hold files that
    // the rig also writes.
    for (const auto& entry : std::filesystem::directory_iterator(fixture)) {
        std::filesystem::copy_file(entry.path(), s.projectDir / entry.path().filename());
    }
    auto compiled = compileProjectFolder(s.projectDir, {});
    ASSERT_TRUE(compiled.ok()) << compiled.error();
    ASSERT_TRUE(Write_Images(s.projectDir, compiled.value()));
    const std::string bank1 = readFile(s.projectDir / "bin" / "bank1.bin");
    const std::string bank2 = readFile(s.projectDir / "bin" / "bank2.bin");
    ASSERT_EQ(bank1.size(), 2048U);
    // 0x6000 is 24576 bytes; image 2 must run past it.
    ASSERT_GT(bank2.size(), 0x6000U); // the KNX table and the LoRaWAN area behind it
    const Bytes& image2 = compiled.value().bank2;
    EXPECT_TRUE(bank2 == std::string(image2.begin(), image2.end())) << "bank2.bin is not the compiled image";

    s.writeJob(2, true);
    auto sim = s.startGateway({"--drop", "10", "--seed", "77"});
    const int code = s.runUpdater();
    EXPECT_EQ(code, 0) << readFile(s.dir / "upd.err") << readFile(s.dir / "upd.out");
    sim->stop();

    const std::string flash = readFile(s.flashDir / "flash.bin");
    ASSERT_EQ(flash.size(), 0x100000U);
    EXPECT_TRUE(flash.substr(0x07000, bank1.size()) == bank1) << "the parameter block differs";
    EXPECT_TRUE(flash.substr(0x80000, bank2.size()) == bank2) << "image 2 differs";
    // The 16 bytes right after image 2 must still be erased, so nothing was written past its end.
    EXPECT_EQ(flash.substr(0x80000 + bank2.size(), 16), std::string(16, '\xFF')); // nothing past image 2
    EXPECT_EQ(readFile(s.flashDir / "regions.txt"),
              "0x07000 2048\n0x80000 " + std::to_string(bank2.size()) + "\n");
    EXPECT_EQ(readFile(s.flashDir / "block-check.txt").substr(0, 3), "ok ")
        << readFile(s.flashDir / "block-check.txt");
}

TEST(UpdaterFailures, SilentAddressFailsWithItsMessage) {
    LoopbackRig s;
    // No gateway is started at all; three retries keep the failing run short.
    s.writeJob(2, true, "127.0.0.9"); // nothing listens there
    const int code = s.runUpdater({"--retries", "3"});
    EXPECT_NE(code, 0);
    const std::string err = readFile(s.dir / "upd.err");
    EXPECT_NE(err.find("127.0.0.9 does not answer"), std::string::npos) << err;
}

TEST(UpdaterFailures, MissingFileIsReportedBeforeTheDeviceIsAsked) {
    LoopbackRig s;
    // The file goes before the job is written, so the job still names it and the updater must find
    // the gap itself.
    std::filesystem::remove(s.projectDir / "bin" / "bank2.bin");
    s.writeJob(2, true);
    auto sim = s.startGateway();
    EXPECT_NE(s.runUpdater(), 0);
    EXPECT_NE(readFile(s.dir / "upd.err").find("bank2.bin\" does not exist"), std::string::npos);
    sim->stop();
    EXPECT_EQ(readFile(s.flashDir / "regions.txt"), ""); // nothing was written
    // The absence of "starting the boot loader" in the gateway's log shows the updater stopped
    // before it asked the device anything.
    EXPECT_EQ(readFile(s.dir / "sim.out").find("starting the boot loader"), std::string::npos);
}

TEST(UpdaterFailures, CorruptedFlashIsDetected) {
    // The gateway flips one stored byte: with read-back the comparison names the address, without
    // it the region's CRC catches it. Either way the updater fails and the application stays stopped.
    for (const bool readBack : {true, false}) {
        // A fresh rig per mode gives each run its own directory, gateway and flash.
        LoopbackRig s;
        s.writeJob(2, readBack);
        auto sim = s.startGateway({"--corrupt", "0x80123"});
        EXPECT_NE(s.runUpdater(), 0) << readBack;
        const std::string err = readFile(s.dir / "upd.err");
        // 0x80123 lies inside bank2, which starts at 0x80000, so only that region is damaged.
        const std::string expected = readBack ? "read-back differs at 0x80123" : "CRC mismatch";
        EXPECT_NE(err.find(expected), std::string::npos) << err;
        sim->stop();
        EXPECT_EQ(readFile(s.dir / "sim.out").find("starting the application"), std::string::npos);
    }
}

// The gateway answers each command only on its own port, so an updater (or a job) that mixes
// the boot ports up fails instead of passing.
TEST(UpdaterFailures, SwappedBootPortsGetNoAnswer) {
    LoopbackRig s;
    s.writeJob(2, true);
    std::string job = readFile(s.exeDir / kJobFileName);
    for (const auto& [from, to] :
         {std::pair{"<Ope_Port>2008</Ope_Port>", "<Ope_Port>2007</Ope_Port>"},
          std::pair{"<Ope_Port_Sec>2007</Ope_Port_Sec>", "<Ope_Port_Sec>2008</Ope_Port_Sec>"}}) {
        // The search goes on from the replaced text, which never contains the pattern again, so
        // each tag is rewritten exactly once. The two pairs touch different tags, so the swap does
        // not undo itself.
        for (auto at = job.find(from); at != std::string::npos; at = job.find(from, at)) {
            job.replace(at, std::string(from).size(), to);
        }
    }
    // Without this the test could pass on a job whose ports were never swapped.
    ASSERT_NE(job.find("<Ope_Port>2007</Ope_Port>"), std::string::npos) << job;
    writeFile(s.exeDir / kJobFileName, job);
    auto sim = s.startGateway({"--boot"});
    // Exit code 2 is what the updater returns when the device does not answer, as in the other
    // no-answer cases; a broken job file gives 1.
    EXPECT_EQ(s.runUpdater({"--retries", "3"}), 2);
    EXPECT_NE(readFile(s.dir / "upd.err").find("does not answer on port 2007"), std::string::npos)
        << readFile(s.dir / "upd.err");
    sim->stop();
    EXPECT_EQ(readFile(s.flashDir / "regions.txt"), "");
}

// An application that answers Hello with "boot loader not running" is asked to start it; the
// first answer's status counts, not only that an answer came.
TEST(UpdaterFailures, HelloAnsweredByTheApplicationLeadsToEnterBoot) {
    LoopbackRig s;
    s.writeJob(2, true);
    auto sim = s.startGateway({"--app-answers-hello"});
    EXPECT_EQ(s.runUpdater(), 0) << readFile(s.dir / "upd.err");
    sim->stop();
    EXPECT_NE(readFile(s.dir / "sim.out").find("Application: starting the boot loader"), std::string::npos);
}

// A send the system refuses (here: the loopback broadcast address, which a socket without the
// broadcast option may not send to, so nothing leaves) is one failed try, not the end at once.
TEST(UpdaterFailures, FailedSendsCountAsFailedTries) {
    LoopbackRig s;
    s.writeJob(2, false, "127.255.255.255");
    EXPECT_EQ(s.runUpdater({"--retries", "3"}), 2);
    const std::string err = readFile(s.dir / "upd.err");
    // The message counts the send failures as tries and adds the system's reason for the last one.
    EXPECT_NE(err.find("does not answer on port 10000 (3 tries of 60 ms); the last send failed: "),
              std::string::npos)
        << err;
}

TEST(UpdaterFailures, ReadBackOfTheWrongLengthIsAMismatch) {
    LoopbackRig s;
    s.writeJob(2, true);
    auto sim = s.startGateway({"--boot", "--short-read"});
    EXPECT_EQ(s.runUpdater(), 2);
    const std::string err = readFile(s.dir / "upd.err");
    // A reply one byte short of the 1024 bytes asked counts as a mismatch at the region's start,
    // not as a short success.
    EXPECT_NE(err.find("read-back differs at 0x07000: the device sent 1023 bytes, 1024 were asked"),
              std::string::npos)
        << err;
    // No region may be reported as verified once its read-back was short.
    EXPECT_EQ(err.find(": ok"), std::string::npos) << err;
}

TEST(UpdaterFailures, WrongParameterBlockChecksumIsReportedByTheGateway) {
    LoopbackRig s;
    // The second argument false gives the block a wrong checksum; the updater does not check it,
    // only the gateway does.
    writeFile(s.projectDir / "bin" / "bank1.bin", parameterBlock(7, false));
    s.writeJob(2, false);
    auto sim = s.startGateway({"--boot"});
    EXPECT_EQ(s.runUpdater(), 0); // the updater loads what it is given
    sim->stop();
    EXPECT_EQ(readFile(s.flashDir / "block-check.txt").substr(0, 6), "wrong ");
    EXPECT_NE(readFile(s.dir / "sim.out").find("checksum WRONG"), std::string::npos);
}

TEST(UpdaterFailures, BrokenJobFileGivesAClearMessage) {
    LoopbackRig s;
    // A truncated document is rejected while the job is read, with exit code 1.
    writeFile(s.exeDir / kJobFileName, "<Ethernet_Update><IP_Address_Dev>127.0.0.2");
    EXPECT_EQ(s.runUpdater(), 1);
    EXPECT_NE(readFile(s.dir / "upd.err").find("not a valid XML document"), std::string::npos);
    // This document is well formed, but its address has an octet of 300, so the updater must fail
    // on the address check.
    writeFile(s.exeDir / kJobFileName,
              "<Ethernet_Update><IP_Address_Dev>127.0.0.300</IP_Address_Dev>"
              "<Application_Port>10000</Application_Port><Boot_Port>2008</Boot_Port>"
              "<Boot_Port_Sec>2007</Boot_Port_Sec><Operations><Operation>"
              "<Ope_FileName>x</Ope_FileName><Ope_Start_Address>0</Ope_Start_Address>"
              "<Ope_Port>2008</Ope_Port><Ope_Port_Sec>2007</Ope_Port_Sec>"
              "<Ope_Read_Back>0</Ope_Read_Back><Ope_GoToApp_After>1</Ope_GoToApp_After>"
              "</Operation></Operations></Ethernet_Update>");
    EXPECT_NE(s.runUpdater(), 0);
    EXPECT_NE(readFile(s.dir / "upd.err").find("not a valid IPv4 address"), std::string::npos);
}

TEST(GatewaySim, RefusesAnAddressOutsideLoopback) {
    TempDir dir;
    ChildProcess sim(FABRICOR_GATEWAY_SIM_PATH, {"--address", "10.1.2.3", "--flash", (dir / "f").string()},
                     dir / "o", dir / "e");
    EXPECT_EQ(sim.wait(5000), 1);
    EXPECT_NE(readFile(dir / "e").find("loopback"), std::string::npos);
}

// A stop request beside the job file ends the updater between packets with its own exit code; the
// gateway keeps what was written up to then and nothing after.
TEST(UpdaterStop, AStopFileEndsTheUpdateBetweenPacketsAndLeavesTheGatewayAsItWas) {
    LoopbackRig s;
    // The rig's firmware is replaced and rewritten after construction, since the constructor
    // already wrote the 5000-byte one.
    s.firmware = patternBytes(300 * 1024, 5); // long enough to be stopped in the middle
    writeFile(s.masterDir / "SimZ4R09.sim", s.firmware);
    s.writeJob(static_cast<int>(UpdateOption::Firmware), false);
    auto sim = s.startGateway({"--drop", "20", "--seed", "77"});
    // The stop request is a file whose path stopFilePath derives from the job file's path.
    const std::filesystem::path stop = stopFilePath(s.exeDir / kJobFileName);

    ChildProcess updater(FABRICOR_UPDATER_PATH,
                         {"--job", (s.exeDir / kJobFileName).string(), "--reply-timeout-ms", "60"},
                         s.dir / "upd.out", s.dir / "upd.err");
    // Once some chunks are written, ask for the stop.
    bool writing = false;
    // Polls for up to 600 × 10 ms, about 6 s, until the first "PROGRESS firmware 2048 " line shows
    // that writing has begun.
    for (int i = 0; i < 600 && !writing; ++i) {
        // Checks that the file exists before reading it, so the loop can start before the updater
        // has created its output.
        writing = std::filesystem::exists(s.dir / "upd.out") &&
                  readFile(s.dir / "upd.out").find("PROGRESS firmware 2048 ") != std::string::npos;
        if (!writing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(writing) << readFile(s.dir / "upd.out") << readFile(s.dir / "upd.err");
    // An empty file is enough; its presence is the request.
    writeFile(stop, "");
    EXPECT_EQ(updater.wait(20000), kUpdaterStopped) << readFile(s.dir / "upd.err");
    EXPECT_NE(readFile(s.dir / "upd.err").find("Stopped: "), std::string::npos)
        << readFile(s.dir / "upd.err");
    const std::string out = readFile(s.dir / "upd.out");
    // "verified" would mean the CRC check ran after the stop.
    EXPECT_EQ(out.find("verified"), std::string::npos) << "no CRC check after the stop";
    EXPECT_EQ(out.find("PROGRESS start"), std::string::npos) << "the application is not started";
    sim->stop();
    // The first chunk is there, the end of the file is not.
    EXPECT_EQ(s.flashAt(0x8000, 1024), s.firmware.substr(0, 1024));
    EXPECT_NE(s.flashAt(0x8000 + s.firmware.size() - 1024, 1024),
              s.firmware.substr(s.firmware.size() - 1024));
}

TEST(UpdaterStop, AStopAskedBeforeTheStartSendsNothing) {
    LoopbackRig s;
    s.writeJob(static_cast<int>(UpdateOption::Configuration), false);
    auto sim = s.startGateway();
    // The stop file exists before the updater starts, so it must end with kUpdaterStopped and the
    // gateway's regions.txt stays empty.
    writeFile(stopFilePath(s.exeDir / kJobFileName), "");
    EXPECT_EQ(s.runUpdater(), kUpdaterStopped) << readFile(s.dir / "upd.err");
    sim->stop();
    EXPECT_EQ(readFile(s.flashDir / "regions.txt"), ""); // nothing was written
}
