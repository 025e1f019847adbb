/*
 * Writes through a temporary sibling file. writeFileAtomic creates it with mkstemp, writes and
 * fsyncs every byte, gives it the old file's mode or the umask default, then renames it over the
 * target. It removes the temporary file on each failure after creating it. keepBackup reads an
 * existing file whole and writes the copy the same way to "<name>.bak". The hook is one
 * process-wide function, empty until set.
 */
#include "common/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fabricor {

namespace {
AtomicWriteHook& hook() {
    // A function-local static, so the hook exists on first use whatever order the static objects
    // of other files are initialised in.
    static AtomicWriteHook instance;
    return instance;
}

std::string describe(const std::filesystem::path& path, const char* what, int err) {
    return "Cannot write \"" + path.string() + "\": " + what + " (" + std::strerror(err) + ")";
}
} // namespace

void setAtomicWriteHook(AtomicWriteHook h) {
    hook() = std::move(h);
}

Status writeFileAtomic(const std::filesystem::path& target, std::string_view bytes) {
    std::error_code ec;
    // Checked before any work; renaming a file onto a folder would only fail at the very end.
    if (std::filesystem::is_directory(target, ec)) {
        return Status::failure("Cannot write \"" + target.string() + "\": a folder of that name exists");
    }
    // A bare name has no parent path: "notes.txt" gets "./.notes.txt.tmp-XXXXXX".
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // The temporary file's name is built by appending: g++ 12 at -O3 reports a false overlap
    // (-Wrestrict) for `"." + std::string` here.
    std::string name = ".";
    name += target.filename().string();
    name += ".tmp-XXXXXX";
    std::string temp = (folder / name).string();
    // mkstemp overwrites the six X's in place, so temp must be a mutable buffer and then holds the
    // real name.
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
    // write may store fewer bytes than asked, so the loop continues from `done`; an EINTR retries
    // the same call.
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
    // Only the permission bits are copied. With no old file and a umask of 022, the new file gets
    // 0644.
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // The umask can only be read by setting it, so it is set to 0 and restored at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        return Status::failure(describe(target, "close failed", errno));
    }
    // The hook runs with the temporary file complete and closed, so a refusal stands for a failure
    // at the last step, and the target stays untouched.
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
    // A stream failure that is not end of file, such as a file that could not be opened, is
    // reported as unreadable.
    if (!in && !in.eof()) {
        return Status::failure("Cannot read \"" + path.string() + "\" to keep a backup copy");
    }
    return writeFileAtomic(backupPath(path), bytes);
}

} // namespace fabricor
