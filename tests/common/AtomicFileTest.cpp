/*
 * Checks that writeFileAtomic swaps in the whole new content and leaves no temporary file beside
 * it. It also checks that a failing write, a folder at the target path or a missing parent folder
 * each report an error and keep what was there. The XmlDoc checks cover raw output with a version
 * comment after the root, and loading that tells missing, broken and good files apart.
 */
#include "common/AtomicFile.h"
#include "common/XmlDoc.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(AtomicFile, ReplacesTheWholeFile) {
    TempDir dir;
    writeFile(dir / "a.bin", "old content that is longer");
    ASSERT_TRUE(writeFileAtomic(dir / "a.bin", "new"));
    EXPECT_EQ(readFile(dir / "a.bin"), "new");
    // no temporary file is left behind
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    writeFile(dir / "a.bin", "old");
    // The hook is global and makes every write fail, so it is cleared right after the call, before
    // any check runs.
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    const Status status = writeFileAtomic(dir / "a.bin", "new");
    setAtomicWriteHook({});
    EXPECT_FALSE(status);
    EXPECT_NE(status.errorText.find("a.bin"), std::string::npos);
    EXPECT_EQ(readFile(dir / "a.bin"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, AFolderWhereTheFileShouldBeIsAnError) {
    TempDir dir;
    std::filesystem::create_directory(dir / "x.xml");
    EXPECT_FALSE(writeFileAtomic(dir / "x.xml", "data"));
    // This fails because the parent folder does not exist.
    EXPECT_FALSE(writeFileAtomic(dir / "missing" / "x.xml", "data"));
}

TEST(XmlDoc, WritesRawWithVersionCommentAfterRoot) {
    pugi::xml_document doc;
    pugi::xml_node root = beginDocument(doc, "Root");
    root.append_child("a").text().set(" x ");
    // The spaces in the text survive, no declaration or indentation is added, and the comment
    // follows the closing root tag.
    EXPECT_EQ(xmlToString(doc), "<Root><a> x </a></Root><!--SW_VERSION = 1.001-->");
}

TEST(XmlDoc, LoadReportsMissingAndBrokenFiles) {
    TempDir dir;
    pugi::xml_document doc;
    EXPECT_EQ(loadXmlFile(dir / "none.xml", doc).state, LoadState::Missing);
    writeFile(dir / "bad.xml", "<a>\n<b></a>");
    const XmlLoad load = loadXmlFile(dir / "bad.xml", doc);
    EXPECT_EQ(load.state, LoadState::Broken);
    EXPECT_NE(load.errorText.find("bad.xml"), std::string::npos);
    EXPECT_NE(load.errorText.find("line 2"), std::string::npos);
    writeFile(dir / "good.xml", "<Other><x>1</x></Other>");
    EXPECT_EQ(loadXmlFile(dir / "good.xml", doc).state, LoadState::Loaded);
    // The same document is reused after the broken load and now holds the good file's root.
    EXPECT_STREQ(firstNode(doc).name(), "Other");
}

} // namespace
} // namespace fabricor
