/*
 * Makes a uniquely named folder under the system temporary folder and removes it recursively on
 * destruction, ignoring errors. POSIX uses mkdtemp; Windows tries up to 100 random names.
 * readFile, writeFile and fixture are whole-file and fixture-path helpers beside it.
 */
#include "support/TempDir.h"

#include "common/Utf8Path.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace fabricor::test {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, created only when it did not exist.
    std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory gives false when the name already exists, so a collision just tries another
    // name; after 100 failures the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() /
            ("fabricor-test-" + std::to_string(random() % 1000000000000ULL));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec) && !ec) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
#else
    // mkdtemp replaces the trailing XXXXXX in place, so templ then holds the created folder's
    // path.
    std::string templ = (std::filesystem::temp_directory_path() / "fabricor-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = templ;
#endif
}

TempDir::~TempDir() {
    // Every filesystem call here takes the error_code form, so the destructor does not throw; an
    // iteration error ends the permission pass, but remove_all still runs.
    std::error_code ec;
    // Tests may have made folders read-only; give the owner its rights back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + pathUtf8(path));
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Parent folders are made first, and trunc makes a shorter write replace all of the old
    // content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::filesystem::path fixture(std::string_view relative) {
    return std::filesystem::path(FABRICOR_FIXTURES_DIR) / relative;
}

} // namespace fabricor::test
