#pragma once
// Zip archives held in memory (libarchive): reading the entries a caller names, with or without a
// password (traditional PKWARE and WinZip AES encryption), within bounds on what they inflate to; and
// writing an archive of given files, which the tests, the fuzz harness and the benchmark use to make
// project files of their own. Nothing is written to disk.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fabricor {

// Bounds on an archive's inflated content, so a small file cannot fill the memory (a "zip bomb").
struct ZipLimits {
    std::uint64_t entryBytes = 256ULL * 1024 * 1024; // one entry read
    std::uint64_t totalBytes = 512ULL * 1024 * 1024; // all entries read from one archive
    std::size_t entries = 100000;                    // entries listed
};

enum class ZipProblem {
    None,
    NotAZip,        // the bytes are no zip archive at all
    Damaged,        // a zip archive that cannot be read to its end
    PasswordNeeded, // a wanted entry is encrypted and no password was given
    WrongPassword,  // the password given does not open a wanted entry (`detail`: libarchive's words)
    TooLarge,       // an entry, or all of them, inflate beyond the limits
    TooManyEntries,
};

struct ZipEntry {
    std::string name;
    bool encrypted = false;
};

struct ZipRead {
    ZipProblem problem = ZipProblem::None;
    std::string entry;             // the entry the problem was met at (empty for the total of TooLarge)
    std::string detail;            // libarchive's own words, for Damaged
    std::vector<ZipEntry> entries; // every entry, in archive order
    std::map<std::string, std::string> contents; // the entries read, by name
    bool ok() const { return problem == ZipProblem::None; }
};

// How much of an entry to read: nothing (std::nullopt), all of it, or its first bytes only.
using ZipWanted = std::function<std::optional<std::uint64_t>(const std::string& name)>;
inline constexpr std::uint64_t kWholeEntry = UINT64_MAX;

// Lists every entry of the archive and reads the ones `wanted` asks for. `password` opens encrypted
// entries (it is passed to the library and kept nowhere else). The first problem met ends the read.
ZipRead readZip(std::string_view bytes, const ZipWanted& wanted, const std::string* password = nullptr,
                const ZipLimits& limits = {});

enum class ZipProtection { None, Pkware, Aes };

struct ZipWriteOptions {
    ZipProtection protection = ZipProtection::None;
    std::string password; // with Pkware or Aes
    bool store = false;   // entries stored as they are instead of deflated
};

struct ZipFileData {
    std::string name;
    std::string_view content;
};

// An archive of the files in the order given. Returns std::nullopt when the library refuses (its words
// in `error` when given).
std::optional<std::string> writeZip(const std::vector<ZipFileData>& files,
                                    const ZipWriteOptions& options = {}, std::string* error = nullptr);

// True when the bytes start as a zip archive does (a local file header or an empty archive's end record).
bool looksLikeZip(std::string_view bytes);

} // namespace fabricor
