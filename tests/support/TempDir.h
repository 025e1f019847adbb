#pragma once
// A fresh folder below the system's temporary folder, removed with its content on destruction.
#include <filesystem>
#include <string>
#include <string_view>

namespace fabricor::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Whole-file helpers for tests.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::filesystem::path fixture(std::string_view relative);

} // namespace fabricor::test
