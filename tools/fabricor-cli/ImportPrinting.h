#pragma once
// What the import verbs share: their arguments, and the run of plan, preview and write.
#include "CliVerbs.h"

#include "common/Result.h"
#include "interop/ImportReport.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor::cli {

struct ImportArgs {
    std::string projectDir;
    std::string file;
    bool dryRun = false;
};

void addImportOptions(CLI::App& verb, ImportArgs& args);

// A plan seen by the printing: its items, its refusal, and how to write it.
struct PlanView {
    const std::vector<ImportItem>& items;
    const std::string& refusal;
    std::function<Status()> write;
    std::vector<std::string> warnings = {}; // printed on the standard error before the write
};

// A plan maker's error with this text index ends the verb as a usage error (exit 1), not as a
// refused file.
inline constexpr int kUsageFailure = -2;

using PlanMaker =
    std::function<Result<PlanView>(const std::filesystem::path& projectDir, std::string_view bytes)>;

// Reads the file, plans, prints the preview, and unless it is a dry run or refused, writes.
// Returns the exit code.
int runImport(const char* verbName, const ImportArgs& args, const PlanMaker& makePlan);

} // namespace fabricor::cli
