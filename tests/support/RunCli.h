#pragma once
// Runs the built fabricor-cli with arguments (each passed as one word, whatever it holds) and
// collects its exit code and both output streams.
#include <string>
#include <vector>

namespace fabricor::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

CliRun cli(const std::vector<std::string>& args);

} // namespace fabricor::test
