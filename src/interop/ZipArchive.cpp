/*
 * Reads and writes zip archives held in memory through libarchive. readZip lists every entry and
 * keeps the data of the entries the caller's `wanted` callback asks for, up to the byte count it
 * returns. It bounds the number of entries, each entry's size and the total bytes read, and stops
 * at the first problem, naming the entry concerned. writeZip builds an archive into a string
 * through a write callback, either stored or compressed, and optionally protected with AES-256 or
 * traditional PKWARE encryption. Unique_ptr deleters free the libarchive handles on every return
 * path.
 */
#include "interop/ZipArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace fabricor {

namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive may have no error text set, so a fixed text stands in for a null pointer.
std::string errorText(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

} // namespace

// Accepts a local file header signature or, for an archive with no entries, an
// end-of-central-directory signature. Input shorter than four bytes never matches.
bool looksLikeZip(std::string_view bytes) {
    return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
           bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

ZipRead readZip(std::string_view bytes, const ZipWanted& wanted, const std::string* password,
                const ZipLimits& limits) {
    ZipRead result;
    if (!looksLikeZip(bytes)) {
        result.problem = ZipProblem::NotAZip;
        return result;
    }
    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a) {
        result.problem = ZipProblem::Damaged;
        result.detail = "out of memory";
        return result;
    }
    // Only the zip format is enabled, so other archive formats fail to open and are reported as
    // Damaged.
    archive_read_support_format_zip(a.get());
    // The passphrase must be registered before the archive is opened.
    if (password != nullptr) {
        archive_read_add_passphrase(a.get(), password->c_str());
    }
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        result.problem = ZipProblem::Damaged;
        result.detail = errorText(a.get());
        return result;
    }
    // `total` counts every inflated byte read for wanted entries, including bytes beyond an
    // entry's `want` that are discarded.
    std::uint64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // Warnings are accepted. Only results below ARCHIVE_WARN (retry, failed, fatal) stop the
        // read.
        if (status < ARCHIVE_WARN || entry == nullptr) {
            result.problem = ZipProblem::Damaged;
            result.detail = errorText(a.get());
            return result;
        }
        // Checked before the entry is listed, so `entries` never holds more than limits.entries
        // names.
        if (result.entries.size() >= limits.entries) {
            result.problem = ZipProblem::TooManyEntries;
            return result;
        }
        const char* path = archive_entry_pathname(entry);
        ZipEntry listed{path != nullptr ? path : "", archive_entry_is_encrypted(entry) != 0};
        result.entries.push_back(listed);
        // Without a callback, the archive is only listed. The callback's value is the most bytes
        // to keep of that entry.
        const std::optional<std::uint64_t> want = wanted ? wanted(listed.name) : std::nullopt;
        // For a name repeated in the archive, only the first entry's data is kept.
        if (!want || result.contents.count(listed.name) != 0) {
            continue; // libarchive skips the entry's data without inflating it
        }
        // Only a wanted encrypted entry needs the password. Encrypted entries that are not wanted
        // are just listed.
        if (listed.encrypted && password == nullptr) {
            result.problem = ZipProblem::PasswordNeeded;
            result.entry = listed.name;
            return result;
        }
        // A `want` of 0 keeps an empty content without reading any data.
        std::string& content = result.contents[listed.name];
        // With `want` 100 and a 64 KiB buffer, the first read returns up to 65 536 bytes. `keep`
        // is then 100, and the loop ends.
        while (content.size() < *want) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            // Zero marks the end of the entry's data. A shorter content than `want` is kept as it
            // is.
            if (n == 0) {
                break;
            }
            if (n < 0) {
                // An encrypted entry that does not read is taken as a wrong password: a wrong
                // password passes PKWARE's one-byte check once in 256 tries and then fails in the
                // inflate or the check sum, not in the password check.
                result.problem = listed.encrypted ? ZipProblem::WrongPassword : ZipProblem::Damaged;
                result.entry = listed.name;
                result.detail = errorText(a.get());
                // The partly read content is dropped, so `contents` never holds an incomplete
                // entry next to a problem.
                result.contents.erase(listed.name);
                return result;
            }
            const auto got = static_cast<std::uint64_t>(n);
            const std::uint64_t keep = std::min<std::uint64_t>(got, *want - content.size());
            total += got;
            // The bound uses all bytes read, not just those kept. With entryBytes 100 000, a
            // second 65 536-byte chunk makes 131 072, so the entry is refused as TooLarge.
            if (content.size() + got > limits.entryBytes || total > limits.totalBytes) {
                result.problem = ZipProblem::TooLarge;
                // An entry past its own bound is named; past the total bound, the archive is.
                result.entry = content.size() + got > limits.entryBytes ? listed.name : std::string();
                result.contents.erase(listed.name);
                return result;
            }
            content.append(buffer.data(), static_cast<std::size_t>(keep));
        }
    }
    return result;
}

namespace {

struct ArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Returns the full length, so libarchive takes every byte as written. `target` is the string given
// to archive_write_open.
la_ssize_t appendToString(archive*, void* target, const void* buffer, size_t length) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

} // namespace

std::optional<std::string> writeZip(const std::vector<ZipFileData>& files, const ZipWriteOptions& options,
                                    std::string* error) {
    std::string out;
    std::unique_ptr<archive, ArchiveWriteFree> a(archive_write_new());
    if (!a) {
        return std::nullopt;
    }
    // Copies libarchive's error text for the caller when asked, then gives the empty result.
    const auto failed = [&] {
        if (error != nullptr) {
            *error = errorText(a.get());
        }
        return std::nullopt;
    };
    // One byte in the last block keeps libarchive from padding the output past the archive's end.
    if (archive_write_set_format_zip(a.get()) < ARCHIVE_WARN ||
        archive_write_set_bytes_in_last_block(a.get(), 1) < ARCHIVE_WARN ||
        (options.store && archive_write_set_options(a.get(), "zip:compression=store") < ARCHIVE_WARN)) {
        return failed();
    }
    if (options.protection != ZipProtection::None) {
        // Any protection other than Aes uses the traditional zip encryption.
        const char* method =
            options.protection == ZipProtection::Aes ? "zip:encryption=aes256" : "zip:encryption=zipcrypt";
        if (archive_write_set_options(a.get(), method) < ARCHIVE_WARN ||
            archive_write_set_passphrase(a.get(), options.password.c_str()) < ARCHIVE_WARN) {
            return failed();
        }
    }
    if (archive_write_open(a.get(), &out, nullptr, appendToString, nullptr) < ARCHIVE_WARN) {
        return failed();
    }
    for (const ZipFileData& file : files) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), file.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size is set before the header is written, because the header records it.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.content.size()));
        if (archive_write_header(a.get(), entry.get()) < ARCHIVE_WARN ||
            (!file.content.empty() &&
             archive_write_data(a.get(), file.content.data(), file.content.size()) < 0)) {
            return failed();
        }
    }
    // Closing writes the archive's central directory, and `out` is not a complete zip until this
    // succeeds.
    if (archive_write_close(a.get()) < ARCHIVE_WARN) {
        return failed();
    }
    return out;
}

} // namespace fabricor
