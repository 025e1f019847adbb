#pragma once
// fabricor-cli is made of verbs; each verb lives in its own file and registers itself here,
// so adding a verb never touches another verb's file.
//
// Exit codes shared by every verb:
//   0 success, 1 usage error, 2 a document failed its validation, 3 the compile was refused,
//   4 a file could not be read or written.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fabricor::cli {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitInvalid = 2, kExitCompile = 3, kExitIo = 4 };

// Adds a subcommand to `root`; its callback stores the verb's exit code in `exitCode`.
using VerbSetup = std::function<void(CLI::App& root, int& exitCode)>;

struct VerbRegistration {
    VerbRegistration(int order, VerbSetup setup);
};

// A document check of the `check` verb: validates one document of the project folder and
// returns the messages of its failures (empty when it passes or the document is absent).
struct DocumentCheck {
    std::string document; // file name shown with the messages
    std::function<std::vector<std::string>(const std::filesystem::path& projectDir)> run;
};

struct CheckRegistration {
    CheckRegistration(int order, DocumentCheck check);
};

std::vector<std::pair<int, DocumentCheck>>& documentChecks();

} // namespace fabricor::cli
