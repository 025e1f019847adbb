#pragma once
// The set-up most window tests share: the built-in English texts, a fresh shared state whose project
// is a new temporary folder, and the copied row forgotten; at the end the shared state is fresh again.
#include "support/TempDir.h"

#include <filesystem>
#include <string_view>

namespace fabricor::test {

class ScopedProject {
public:
    ScopedProject();
    ~ScopedProject();
    ScopedProject(const ScopedProject&) = delete;
    ScopedProject& operator=(const ScopedProject&) = delete;

    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(std::string_view name) const { return m_dir / name; }

private:
    TempDir m_dir;
};

} // namespace fabricor::test
