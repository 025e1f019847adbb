// File names with accents: the UTF-8 texts of the core reach the file system unchanged, on Windows
// through the wide APIs (a narrow conversion would use the system's code page).
#include "common/Utf8Path.h"
#include "common/AtomicFile.h"
#include "common/BaseFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::TempDir;

TEST(Utf8Path, NamesWithAccentsRoundTripAndWork) {
    for (const char* name : {"Büro Zürich", "Σαλόνι", "日本語", "plain"}) {
        SCOPED_TRACE(name);
        const fs::path path = utf8Path(name);
        EXPECT_EQ(pathUtf8(path), name);
        TempDir tmp;
        const fs::path folder = tmp.path() / path;
        ASSERT_TRUE(fs::create_directories(folder));
        EXPECT_TRUE(canWriteFolder(folder));
        ASSERT_TRUE(writeFileAtomic(folder / "ParGen.xml", "<a>\r\nb\n</a>").ok());
        EXPECT_EQ(readFile(folder / "ParGen.xml"), "<a>\r\nb\n</a>")
            << "bytes as given, no newline translation";
        ASSERT_TRUE(writeFileAtomic(folder / "ParGen.xml", "second").ok()) << "replacing an existing file";
        EXPECT_EQ(readFile(folder / "ParGen.xml"), "second");
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(tmp.path())) {
            EXPECT_EQ(pathUtf8(entry.path().filename()), name);
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
}
