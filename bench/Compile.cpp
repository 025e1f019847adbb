// Compile times: a project with 1024 KNX rules and a full "ParGen.xml".
#include "compiler/Compiler.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <string>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    out << "</KNX_in_Write></BACnet_to_KNX><!--SW_VERSION = 1.001-->";
    return out.str();
}

void BM_Compile1024KnxRules(benchmark::State& state) {
    pugi::xml_document parGen;
    pugi::xml_document knx;
    parGen.load_string(readText(std::string(FABRICOR_FIXTURES_DIR) + "/compiler/small/ParGen.xml").c_str());
    knx.load_string(knxDocument(1024).c_str());
    const fabricor::ProjectDocuments documents{parGen, knx, {}};
    for (auto _ : state) {
        auto images = fabricor::Compile_Project(documents, {});
        benchmark::DoNotOptimize(images);
    }
}
BENCHMARK(BM_Compile1024KnxRules)->Unit(benchmark::kMillisecond);

// The same project read from its folder, as "Update Device" does.
void BM_CompileFolder1024KnxRules(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "fabricor-bench-compile";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ParGen.xml")
        << readText(std::string(FABRICOR_FIXTURES_DIR) + "/compiler/small/ParGen.xml");
    std::ofstream(dir / "KNX_SetAccess.xml") << knxDocument(1024);
    for (auto _ : state) {
        auto images = fabricor::compileProjectFolder(dir, {});
        benchmark::DoNotOptimize(images);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CompileFolder1024KnxRules)->Unit(benchmark::kMillisecond);

} // namespace
