#pragma once
// Every file the program writes goes through here: the bytes go to a temporary file in the
// same folder, are flushed to disk, and the temporary file is renamed over the target.
// A crash, a full disk or a refused write never leaves a half-written or empty file.
#include "common/Result.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace fabricor {

Status writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// The backup copy of a document: "<file name>.bak" beside it.
std::filesystem::path backupPath(const std::filesystem::path& path);

// Copies an existing file to its backup path (atomically); succeeds when there is nothing to keep.
Status keepBackup(const std::filesystem::path& path);

// Test seam: when set, called with the target path before the temporary file is renamed;
// returning false makes the write fail as a disk would (the temporary file is removed).
using AtomicWriteHook = std::function<bool(const std::filesystem::path&)>;
void setAtomicWriteHook(AtomicWriteHook hook);

} // namespace fabricor
