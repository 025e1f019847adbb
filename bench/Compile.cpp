// Compile times: a project with 1024 KNX rules and a full "ParGen.xml".
#include "compiler/Compiler.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

// Reads the whole file in binary mode, so line ends reach the compiler unchanged; a file that
// cannot be opened yields an empty string rather than an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Values cycle with the row index: row 300 gives Source_Address 1.1.44, Destination_Address
// 12/4/44, Position 300 and Bit_Mode "No" because it is even, while odd rows use Bit_Mode "3".
std::string knxDocument(int rows) {
    std::ostringstream out;
    out << "<BACnet_to_KNX><KNX_in_Write>";
    for (int i = 0; i < rows; ++i) {
        out << "<row Enable=\"Y\" Source_Address=\"1.1." << (i % 256) << "\" Destination_Address=\""
            << (i % 32) << "/" << (i % 8) << "/" << (i % 256)
            << "\" APCI=\"Write\" Priority=\"Low\" Format=\"Swap16\" "
            << "MultiplicationFactor=\"0,5\" Extended=\"N\" ReTest=\"N\" On_Command=\"Y\" On_Change=\"Y\" "
            << "On_Timer=\"Y\" Poll_Time=\"1000\" Position=\"" << (i % 1400) << "\" Bit_Mode=\""
            << (i % 2 ? "3" : "No") << "\" Length=\"4\" TimeOut=\"60000\" Mnemonic=\"rule " << i << "\"/>";
    }
    // The document closes with a SW_VERSION comment after the root element.
    out << "</KNX_in_Write></BACnet_to_KNX><!--SW_VERSION = 1.001-->";
    return out.str();
}

// Both documents are parsed once before the loop, so only Compile_Project is timed; the load
// results are not checked.
void BM_Compile1024KnxRules(benchmark::State& state) {
    pugi::xml_document parGen;
    pugi::xml_document knx;
    parGen.load_string(readText(std::string(FABRICOR_FIXTURES_DIR) + "/compiler/small/ParGen.xml").c_str());
    knx.load_string(knxDocument(1024).c_str());
    // The third document is left empty here, unlike BM_CompileNearImage2Limit, which passes the
    // LoRaWAN document in that place.
    const fabricor::ProjectDocuments documents{parGen, knx, {}};
    for (auto _ : state) {
        auto images = fabricor::Compile_Project(documents, {});
        // Keeps the result observable, so the compile call cannot be optimised away.
        benchmark::DoNotOptimize(images);
    }
}
// Reports the time per iteration in milliseconds rather than the default unit.
BENCHMARK(BM_Compile1024KnxRules)->Unit(benchmark::kMillisecond);

// The same project read from its folder, as "Update Device" does.
void BM_CompileFolder1024KnxRules(benchmark::State& state) {
    // The folder is reused between runs and removed once timing ends.
    const auto dir = std::filesystem::temp_directory_path() / "fabricor-bench-compile";
    std::filesystem::create_directories(dir);
    // The temporary ofstream flushes and closes at the end of the statement, so the file is
    // complete before the loop reads it.
    std::ofstream(dir / "ParGen.xml")
        << readText(std::string(FABRICOR_FIXTURES_DIR) + "/compiler/small/ParGen.xml");
    std::ofstream(dir / "KNX_SetAccess.xml") << knxDocument(1024);
    for (auto _ : state) {
        // Each iteration reads and parses the files again, so the gap from BM_Compile1024KnxRules
        // is file reading plus XML parsing.
        auto images = fabricor::compileProjectFolder(dir, {});
        benchmark::DoNotOptimize(images);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CompileFolder1024KnxRules)->Unit(benchmark::kMillisecond);

// A project near the image-2 limit: 1000 devices with 4 uplink (with test values) and 4
// downlink rules each, about 480 KiB of image 2.
std::string loraDocument(int devices) {
    // The EUI is d + 1 in 16 hex digits: d = 255 gives 0000000000000100. Every device has the same
    // eight rules: uplink ports 1 to 4 at bit positions 0, 4, 8 and 12, and downlink ports 10 to
    // 13 at 100, 102, 104 and 106.
    std::ostringstream out;
    out << "<LoRaWAN_Gateway><LoRaWAN_Devices_List>";
    for (int d = 0; d < devices; ++d) {
        // Holds 16 hex digits plus the terminator; snprintf truncates rather than overflows.
        char eui[17];
        std::snprintf(eui, sizeof eui, "%016X", d + 1);
        out << "<LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"" << eui
            << "\" JoinEUI=\"0102030405060708\" DeviceName=\"dev " << d
            << "\" ActivationMethod=\"Over-the-Air Activation [OTAA]\" NetworkSessionKey=\"\" "
            << "ApplicationSessionKey=\"\" ApplicationKey=\"000102030405060708090A0B0C0D0E0F\" "
               "DeviceAddress=\"26011BDA\" "
            << "Class=\"C\" DiagTimeOut=\"60000\" RX2_Datarate=\"SF9BW125\" "
               "Mnemonic=\"\"><LoRaWAN_Rules><LoRaWAN_UpLink_Rules>";
        for (int r = 0; r < 4; ++r) {
            out << "<Rule Enable=\"Y\" Port=\"" << (r + 1)
                << "\" StartTest=\"0\" LenTest=\"32\" HexTest=\"Y\" ValueTest=\"" << std::string(64, 'A')
                << "\" StartBit=\"0\" NumberBits=\"4\" PositionBit=\"" << r * 4 << "\" Mnemonic=\"\"/>";
        }
        out << "</LoRaWAN_UpLink_Rules><LoRaWAN_DownLink_Rules>";
        for (int r = 0; r < 4; ++r) {
            out << "<Rule Enable=\"Y\" Port=\"" << (r + 10)
                << "\" StartBit=\"0\" NumberBits=\"2\" OnChange=\"Y\" "
                << "OnCommand=\"N\" OnTimer=\"Y\" Time=\"1000\" PositionBit=\"" << 100 + r * 2
                << "\" Mnemonic=\"\"/>";
        }
        out << "</LoRaWAN_DownLink_Rules></LoRaWAN_Rules></LoRaWAN_Device>";
    }
    out << "</LoRaWAN_Devices_List></LoRaWAN_Gateway>";
    return out.str();
}

void BM_CompileNearImage2Limit(benchmark::State& state) {
    pugi::xml_document parGen;
    pugi::xml_document knx;
    pugi::xml_document lora;
    parGen.load_string(readText(std::string(FABRICOR_FIXTURES_DIR) + "/compiler/small/ParGen.xml").c_str());
    knx.load_string(knxDocument(1024).c_str());
    lora.load_string(loraDocument(1000).c_str());
    const fabricor::ProjectDocuments documents{parGen, knx, lora};
    // Stays 0 when the first compile fails, and otherwise keeps the size from the last successful
    // run.
    std::size_t size = 0;
    for (auto _ : state) {
        auto images = fabricor::Compile_Project(documents, {});
        // A failed compile marks the benchmark as errored and ends the loop, so no partial timing
        // is reported.
        if (!images.ok()) {
            state.SkipWithError(images.error().c_str());
            break;
        }
        size = images->bank2.size();
        benchmark::DoNotOptimize(images);
    }
    // Set once after the loop, so it reports a size rather than a rate.
    state.counters["image2_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CompileNearImage2Limit)->Unit(benchmark::kMillisecond);

// Adds seconds and nanoseconds in milliseconds (nanoseconds / 1e6); it counts CPU time of this
// process only, not wall time.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// RUSAGE_CHILDREN covers only children already waited for, which is why runQuietly waits on each
// child; user and system times are summed.
double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs a program without a shell, its output discarded; true when it ran and exited with 0.
bool runQuietly(const std::vector<std::string>& command) {
    // posix_spawnp needs a null-terminated array of char pointers; they point into `command`,
    // which outlives the spawn.
    std::vector<char*> argv;
    for (const std::string& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and errors of the child go to /dev/null, so they do not mix with the benchmark
    // report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]; a nonzero result means no child was started, and the
    // function returns false.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    // Waiting reaps the child, so its CPU time appears in childrenCpuMs.
    waitpid(pid, &status, 0);
    // A child killed by a signal, or exiting with a nonzero code, counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A project at the limits, in a folder as "Update Device" and "fabricor-cli compile" read it:
// 1024 KNX rules, 1000 devices with 8000 rules, a full "ParGen.xml" (about 2.2 MB of XML). The
// same run times "xmllint --noout" merely parsing the three files; the counter "ratio" is the
// compile's CPU time over xmllint's (xmllint missing: the comparison is skipped, no counter).
void BM_CompileLimitProjectFolder(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "fabricor-bench-limit";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ParGen.xml")
        << readText(std::string(FABRICOR_FIXTURES_DIR) + "/compiler/small/ParGen.xml");
    std::ofstream(dir / "KNX_SetAccess.xml") << knxDocument(1024);
    std::ofstream(dir / "LoRaWAN_Gateway.xml") << loraDocument(1000);

    // CPU time is summed around the compile call alone, so the loop's own bookkeeping is not
    // counted.
    double cpu = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const double before = processCpuMs();
        auto images = fabricor::compileProjectFolder(dir, {});
        cpu += processCpuMs() - before;
        ++runs;
        if (!images) {
            state.SkipWithError(images.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(images->bank2.data());
    }
    // Average CPU per compile; it falls back to 0 when no run was counted.
    const double compileMs = runs > 0 ? cpu / static_cast<double>(runs) : 0;
    state.counters["compile_cpu_ms"] = compileMs;

    // One invocation parses all three files, matching the three files the compile reads.
    const std::vector<std::string> xmllint = {"xmllint", "--noout", (dir / "ParGen.xml").string(),
                                              (dir / "KNX_SetAccess.xml").string(),
                                              (dir / "LoRaWAN_Gateway.xml").string()};
    constexpr int kXmllintRuns = 5;
    // The baseline is taken first, so that only CPU used by these xmllint children is counted.
    const double before = childrenCpuMs();
    bool ran = true;
    // Stops at the first failed run, so a missing xmllint costs one spawn attempt.
    for (int i = 0; i < kXmllintRuns && ran; ++i) {
        ran = runQuietly(xmllint);
    }
    if (ran) {
        const double xmllintMs = (childrenCpuMs() - before) / kXmllintRuns;
        state.counters["xmllint_cpu_ms"] = xmllintMs;
        // For example, 40 ms of compile against 20 ms of xmllint gives 2; a zero xmllint time
        // gives 0 instead of dividing by zero.
        state.counters["ratio"] = xmllintMs > 0 ? compileMs / xmllintMs : 0;
    } else {
        state.SetLabel("xmllint not available: no comparison");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CompileLimitProjectFolder)->Unit(benchmark::kMillisecond);

// The demo project of the README's quick start, read from its folder and compiled.
void BM_CompileDemoPlant(benchmark::State& state) {
    // Goes two levels up from the fixtures folder to reach the examples folder.
    const std::filesystem::path demo =
        std::filesystem::path(FABRICOR_FIXTURES_DIR) / ".." / ".." / "examples" / "Demo Plant";
    for (auto _ : state) {
        auto images = fabricor::compileProjectFolder(demo, {});
        if (!images) {
            state.SkipWithError(images.error().c_str());
            // A folder that fails to compile marks the benchmark as errored, and it returns at
            // once.
            return;
        }
        benchmark::DoNotOptimize(images->bank2.data());
    }
}
BENCHMARK(BM_CompileDemoPlant)->Unit(benchmark::kMillisecond);

} // namespace
