/*
 * Registers the options shared by the import verbs and runs one import from start to end. The run
 * checks the project folder, reads the file and asks the given plan maker for a plan. It then
 * prints the plan's preview, warnings and any refusal, and writes only when the plan is not
 * refused and the run is not a dry run. Each failure prints one line, prefixed with the verb name,
 * and returns its own exit code.
 */
#include "ImportPrinting.h"

#include "common/Utf8Path.h"

#include "interop/ProjectImport.h"
#include "lang/StringTable.h"

#include <iostream>

namespace fabricor::cli {

void addImportOptions(CLI::App& verb, ImportArgs& args) {
    verb.add_option("PROJECT_DIR", args.projectDir, "Project folder")->required();
    verb.add_option("FILE", args.file, "File to import")->required();
    verb.add_flag("--dry-run", args.dryRun, "Print what the import would do and change nothing");
}

int runImport(const char* verbName, const ImportArgs& args, const PlanMaker& makePlan) {
    const std::filesystem::path projectDir = utf8Path(args.projectDir);
    std::error_code ec;
    // With an error_code, a folder that cannot be examined counts as not a folder instead of
    // throwing.
    if (!std::filesystem::is_directory(projectDir, ec)) {
        std::cerr << "fabricor-cli " << verbName << ": \"" << args.projectDir << "\" is not a folder\n";
        return kExitIo;
    }
    const auto bytes = readImportFile(utf8Path(args.file));
    if (!bytes) {
        std::cerr << "fabricor-cli " << verbName << ": " << bytes.error() << '\n';
        return kExitIo;
    }
    const auto plan = makePlan(projectDir, *bytes);
    if (!plan) {
        std::cerr << "fabricor-cli " << verbName << ": " << args.file << ": " << plan.error() << '\n';
        // A plan maker marks a usage problem by giving its failure the text index kUsageFailure;
        // any other failure counts as an invalid file.
        return plan.failure().textIndex == kUsageFailure ? kExitUsage : kExitInvalid;
    }
    std::cout << importPreviewText(plan->items);
    for (const std::string& warning : plan->warnings) {
        std::cerr << "fabricor-cli " << verbName << ": " << warning << '\n';
    }
    // The preview and warnings are printed even for a refused plan, so the user sees what the file
    // would have changed before the refusal ends the run.
    if (!plan->refusal.empty()) {
        std::cerr << "fabricor-cli " << verbName << ": " << plan->refusal << '\n';
        return kExitInvalid;
    }
    if (args.dryRun) {
        return kExitOk;
    }
    if (const Status written = plan->write(); !written) {
        std::cerr << "fabricor-cli " << verbName << ": " << written.errorText << '\n';
        return kExitIo;
    }
    return kExitOk;
}

} // namespace fabricor::cli
