#pragma once
// Files the program ships, in the source tree (the fixtures folder is tests/fixtures).
#include <filesystem>
#include <string_view>

namespace fabricor::test {

inline std::filesystem::path sourceRoot() {
    return std::filesystem::path(FABRICOR_FIXTURES_DIR).parent_path().parent_path();
}

// A language file of resources/LANGUAGE, e.g. "Italiano.lng".
inline std::filesystem::path shippedLanguageFile(std::string_view fileName) {
    return sourceRoot() / "resources" / "LANGUAGE" / fileName;
}

} // namespace fabricor::test
