// fabricor-cli: the headless twin of the configurator (compile, check, dump a project folder).
#include "CliVerbs.h"
#include "common/Utf8Path.h"

#include "lang/StringTable.h"

#include <algorithm>
#include <iostream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace fabricor::cli {

namespace {
std::vector<std::pair<int, VerbSetup>>& verbs() {
    static std::vector<std::pair<int, VerbSetup>> list;
    return list;
}
} // namespace

VerbRegistration::VerbRegistration(int order, VerbSetup setup) {
    verbs().emplace_back(order, std::move(setup));
}

std::vector<std::pair<int, DocumentCheck>>& documentChecks() {
    static std::vector<std::pair<int, DocumentCheck>> list;
    return list;
}

CheckRegistration::CheckRegistration(int order, DocumentCheck check) {
    documentChecks().emplace_back(order, std::move(check));
}

} // namespace fabricor::cli

int main(int argc, char** argv) {
    using namespace fabricor::cli;
    fabricor::Load_Default_Strings();
#ifdef _WIN32
    // The output is the same bytes as on Linux (a dump or a forwarder configuration written to a file
    // must not gain carriage returns).
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    CLI::App app{"Fabricor command line: compile, check and inspect configurator projects"};
    // Options are written --name on every system: a path such as /data/plant is an argument, never an option
    // (the Windows build would otherwise read "/x" as option x).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("fabricor-cli ") + FABRICOR_VERSION);
    int exitCode = kExitOk;
    auto& list = verbs();
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, setup] : list) {
        setup(app, exitCode);
    }
    try {
        fabricor::Utf8Argv args(argc, argv); // UTF-8 on every system
        app.parse(args.argc(), args.argv());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "fabricor-cli: " << e.what() << '\n';
        return kExitIo;
    }
    return exitCode;
}
