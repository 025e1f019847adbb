// fabricor-cli map PROJECT_DIR [--json] [--strict]: which rule uses which bytes of the gateway's
// internal data array, and the findings (overlaps, partial overlaps, orphans, ...). Findings are
// warnings; with --strict they make the exit code 2.
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "compiler/Compiler.h"
#include "dataarray/DataArrayMap.h"

#include <iostream>
#include <memory>

namespace fabricor::cli {

namespace {
struct MapArgs {
    std::string project;
    bool json = false;
    bool strict = false;
};

const VerbRegistration kMap{
    40, [](CLI::App& root, int& exitCode) {
        auto args = std::make_shared<MapArgs>();
        CLI::App* verb = root.add_subcommand(
            "map", "Print which rules use which bytes of the data array, and the findings");
        verb->add_option("PROJECT_DIR", args->project, "Project folder")->required();
        verb->add_flag("--json", args->json, "Print one JSON object {size, uses, findings} instead of text");
        verb->add_flag("--strict", args->strict, "Exit with 2 when there is any finding");
        verb->callback([args, &exitCode] {
            const std::filesystem::path projectDir = utf8Path(args->project);
            std::error_code ec;
            if (!std::filesystem::is_directory(projectDir, ec)) {
                std::cerr << "fabricor-cli map: \"" << args->project << "\" is not a folder\n";
                exitCode = kExitIo;
                return;
            }
            const auto project = loadProjectDocuments(projectDir);
            if (!project) {
                std::cerr << "fabricor-cli map: " << project.error() << '\n';
                exitCode = kExitIo;
                return;
            }
            // A rule the compiler cannot read refuses the compile; the map says the same.
            const auto map = buildDataArrayMap(project->documents());
            if (!map) {
                std::cerr << "fabricor-cli map: " << map.error() << '\n';
                exitCode = kExitCompile;
                return;
            }
            std::cout << (args->json ? dataArrayJson(*map) : dataArrayText(*map));
            const bool anyFinding = !map->findings.empty() || map->omittedFindings > 0;
            exitCode = args->strict && anyFinding ? kExitInvalid : kExitOk;
        });
    }};
} // namespace

} // namespace fabricor::cli
