// The data-array map of a project at the limits: 1024 KNX rules and 1000 devices with 4 uplink and
// 4 downlink rules each (8000 rules). Target: under 20 ms from the loaded documents.
#include "dataarray/DataArrayMap.h"
#include "lang/StringTable.h"

#include "LimitProject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <pugixml.hpp>
#include <sstream>
#include <string>

namespace {

struct Limits {
    pugi::xml_document knx;
    pugi::xml_document lorawan;
    Limits() {
        fabricor::Load_Default_Strings();
        knx.load_string(fabricor::bench::knxDocument(1024).c_str());
        lorawan.load_string(fabricor::bench::loraDocument(1000).c_str());
    }
};

const Limits& limits() {
    static const Limits project;
    return project;
}

void BM_DataArrayMapAtTheLimits(benchmark::State& state) {
    const fabricor::ProjectDocuments documents{{}, limits().knx, limits().lorawan};
    std::size_t findings = 0;
    for (auto _ : state) {
        auto map = fabricor::buildDataArrayMap(documents);
        findings = map ? map->findings.size() + map->omittedFindings : 0;
        benchmark::DoNotOptimize(map);
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_DataArrayMapAtTheLimits)->Unit(benchmark::kMillisecond);

} // namespace
