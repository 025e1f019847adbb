#include "common/AtomicFile.h"
#include "common/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include <atomic>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fabricor {

namespace {
AtomicWriteHook& hook() {
    static AtomicWriteHook instance;
    return instance;
}

std::string describe(const std::filesystem::path& path, const char* what, int err) {
    return "Cannot write \"" + pathUtf8(path) + "\": " + what + " (" + std::strerror(err) + ")";
}
} // namespace

void setAtomicWriteHook(AtomicWriteHook h) {
    hook() = std::move(h);
}

Status writeFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) {
        return Status::failure("Cannot write \"" + pathUtf8(target) + "\": a folder of that name exists");
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
#ifdef _WIN32
    // A temporary file of our own in the same folder (wide names, so any user or project name works),
    // then MoveFileExW over the target.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder / ("." + pathUtf8(target.filename()) + ".tmp-" + std::to_string(GetCurrentProcessId()) +
                         "-" + std::to_string(counter++));
        file =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return Status::failure(describe(target, "cannot create a temporary file", EACCES));
    }
    auto fail = [&](const char* what) {
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        return Status::failure(describe(target, what, EIO));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return fail("write failed");
        }
        done += written;
    }
    if (!FlushFileBuffers(file)) {
        return fail("flush failed");
    }
    if (!CloseHandle(file)) {
        DeleteFileW(temp.c_str());
        return Status::failure(describe(target, "close failed", EIO));
    }
    if (hook() && !hook()(target)) {
        DeleteFileW(temp.c_str());
        return Status::failure(describe(target, "write failed", EIO));
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return Status::failure(describe(target, "cannot replace the file", EACCES));
    }
    return Status::success();
#else
    // The temporary file's name is built by appending: g++ 12 at -O3 reports a false overlap
    // (-Wrestrict) for `"." + std::string` here.
    std::string name = ".";
    name += pathUtf8(target.filename());
    name += ".tmp-XXXXXX";
    std::string temp = (folder / name).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return Status::failure(describe(target, "cannot create a temporary file", errno));
    }
    auto fail = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Status::failure(describe(target, what, err));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("write failed", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        return fail("flush failed", errno);
    }
    // mkstemp creates the file 0600: keep the old file's mode, or the usual mode of a new file.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        return Status::failure(describe(target, "close failed", errno));
    }
    if (hook() && !hook()(target)) {
        ::unlink(temp.c_str());
        return Status::failure(describe(target, "write failed", EIO));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Status::failure(describe(target, "cannot replace the file", err));
    }
    return Status::success();
#endif
}

std::filesystem::path backupPath(const std::filesystem::path& path) {
    std::filesystem::path backup = path;
    backup += ".bak";
    return backup;
}

Status keepBackup(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return Status::success();
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        return Status::failure("Cannot read \"" + pathUtf8(path) + "\" to keep a backup copy");
    }
    return writeFileAtomic(backupPath(path), bytes);
}

} // namespace fabricor
