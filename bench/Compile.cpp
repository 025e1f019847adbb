// Compile times: a project with 1024 KNX rules and a full "ParGen.xml".
#include "compiler/Compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

// A project near the image-2 limit: 1000 devices with 4 uplink (with test values) and 4
// downlink rules each, about 480 KiB of image 2.
std::string loraDocument(int devices) {
    std::ostringstream out;
    out << "<LoRaWAN_Gateway><LoRaWAN_Devices_List>";
    for (int d = 0; d < devices; ++d) {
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
    std::size_t size = 0;
    for (auto _ : state) {
        auto images = fabricor::Compile_Project(documents, {});
        if (!images.ok()) {
            state.SkipWithError(images.error().c_str());
            break;
        }
        size = images->bank2.size();
        benchmark::DoNotOptimize(images);
    }
    state.counters["image2_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CompileNearImage2Limit)->Unit(benchmark::kMillisecond);

// The demo project of the README's quick start, read from its folder and compiled.
void BM_CompileDemoPlant(benchmark::State& state) {
    const std::filesystem::path demo =
        std::filesystem::path(FABRICOR_FIXTURES_DIR) / ".." / ".." / "examples" / "Demo Plant";
    for (auto _ : state) {
        auto images = fabricor::compileProjectFolder(demo, {});
        if (!images) {
            state.SkipWithError(images.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(images->bank2.data());
    }
}
BENCHMARK(BM_CompileDemoPlant)->Unit(benchmark::kMillisecond);

} // namespace
