/*
 * Tests the KNX rule document's writer and reader. knxDocumentText turns rows into one fixed XML
 * shape, and writeKnxDocument puts that text on disk through the atomic file writer.
 * readKnxDocument parses the file back into rows, along with a problem code, an error text and an
 * exists flag. The tests cover byte-exact round trips, dropping rows that are not in use, defaults
 * for older documents, partial reads that keep the rows before a fault, the row limit, and a
 * failed write that leaves the old file for keepBackup to copy. Tests that compare error texts
 * call Load_Default_Strings first, because they build the expected text with langText.
 */
#include "knx/KnxDocument.h"
#include "common/AtomicFile.h"
#include "lang/StringTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::fixture;
using fabricor::test::readFile;
using fabricor::test::TempDir;
using fabricor::test::writeFile;

namespace {

// Builds a rule whose 18 fields, in column order, match the attributes of kOneRow; only the source
// address and mnemonic vary, and the factor is written with a comma.
KnxRow rule(std::string source, std::string mnemonic) {
    KnxRow row;
    row.fields = {"Y", source, "1/2/3", "Write", "Normal", "None", "1,5", "N", "N",
                  "N", "Y",    "N",     "",      "10",     "No",   "2",   "0", mnemonic};
    return row;
}

// The exact text expected for rule("1.1.20", "a"): no whitespace between elements, attributes in
// column order, and a trailing version comment. Later tests also splice extra content into this
// text.
const char* kOneRow =
    "<BACnet_to_KNX><KNX_in_Write><row Enable=\"Y\" Source_Address=\"1.1.20\" "
    "Destination_Address=\"1/2/3\" APCI=\"Write\" Priority=\"Normal\" Format=\"None\" "
    "MultiplicationFactor=\"1,5\" Extended=\"N\" ReTest=\"N\" On_Command=\"N\" On_Change=\"Y\" "
    "On_Timer=\"N\" Poll_Time=\"\" Position=\"10\" Bit_Mode=\"No\" Length=\"2\" TimeOut=\"0\" "
    "Mnemonic=\"a\"/></KNX_in_Write></BACnet_to_KNX><!--SW_VERSION = 1.001-->";

} // namespace

// The comparison is byte for byte, so any change to attribute order, quoting or the trailing
// comment fails this test.
TEST(KnxDocument, WritesTheFixedShapeWithAttributesInColumnOrder) {
    const std::vector<KnxRow> rows{rule("1.1.20", "a")};
    EXPECT_EQ(knxDocumentText(rows), kOneRow);
}

TEST(KnxDocument, RoundTripKeepsEveryTextAsTyped) {
    TempDir dir;
    // Row 2 carries outer blanks, markup characters, an ampersand and quotes, and row 3 carries
    // non-ASCII letters. All of them must come back untrimmed and unescaped.
    std::vector<KnxRow> rows{rule("1.1.20", "first"), rule(" 1.1.21 ", "  blanks & <markup> \"quoted\" "),
                             rule("1.1.22", "Zürich ünïcode")};
    rows[1][kKnxEnable] = "N";
    rows[1][kKnxDestination] = "not an address"; // disabled rules are written unchanged
    // "Low" is kept on reading, because only a priority outside the four exact words is corrected
    // to Normal.
    rows[2][kKnxPriority] = "Low";
    const auto path = dir / "KNX_SetAccess.xml";
    ASSERT_TRUE(writeKnxDocument(path, rows));
    const std::string first = readFile(path);

    const auto read = readKnxDocument(path);
    ASSERT_TRUE(read.complete()) << read.error;
    EXPECT_TRUE(read.exists);
    EXPECT_EQ(read.data, rows);

    // Writing what was read must reproduce the first file's bytes, so reading loses nothing the
    // writer emits.
    ASSERT_TRUE(writeKnxDocument(path, read.data));
    EXPECT_EQ(readFile(path), first);
}

TEST(KnxDocument, RowsAfterAnEmptyRowAreWrittenAndTheListClosesUp) {
    // Five default-constructed rows with all fields empty, which are then filled in selectively.
    // Whether a row is in use does not depend on its source address alone.
    std::vector<KnxRow> table(5);
    table[0] = rule("1.1.1", "row 1");
    table[1] = rule("1.1.2", "row 2");
    table[2][kKnxEnable] = "Y"; // row 3 holds only its check box: not in use
    table[3] = rule("1.1.4", "row 4");
    table[4][kKnxMnemonic] = "only a mnemonic"; // in use although its source is empty
    TempDir dir;
    ASSERT_TRUE(writeKnxDocument(dir / "k.xml", table));
    const auto read = readKnxDocument(dir / "k.xml");
    // Row 3 is skipped, so rows 4 and 5 move up to indexes 2 and 3: five rows written, four read.
    ASSERT_EQ(read.data.size(), 4U);
    EXPECT_EQ(read.data[0][kKnxMnemonic], "row 1");
    EXPECT_EQ(read.data[1][kKnxMnemonic], "row 2");
    EXPECT_EQ(read.data[2][kKnxMnemonic], "row 4");
    EXPECT_EQ(read.data[3][kKnxMnemonic], "only a mnemonic");
    EXPECT_EQ(read.data[3][kKnxSource], "");
}

// The fixture's first row gets the defaults checked below: Enable Y, Priority Normal, Format None,
// an empty factor, and time-out 0.
TEST(KnxDocument, OlderDocumentsGetDefaultsAndPriorityIsCorrected) {
    const auto read = readKnxDocument(fixture("knx/older_version.xml"));
    ASSERT_TRUE(read.complete()) << read.error;
    ASSERT_EQ(read.data.size(), 3U);
    const KnxRow& old = read.data[0];
    EXPECT_EQ(old[kKnxEnable], "Y");
    EXPECT_EQ(old[kKnxPriority], "Normal");
    EXPECT_EQ(old[kKnxFormat], "None");
    EXPECT_EQ(old[kKnxOnCommand], "N");
    EXPECT_EQ(old[kKnxOnTimer], "N");
    EXPECT_EQ(old[kKnxTimeOut], "0");
    EXPECT_EQ(old[kKnxFactor], "");
    EXPECT_EQ(old[kKnxPosition], "10");
    EXPECT_EQ(old[kKnxMnemonic], "old row");
    // Present values are kept, except a priority that is not one of the four exact words.
    EXPECT_EQ(read.data[1][kKnxPriority], "Normal");
    EXPECT_EQ(read.data[1][kKnxFormat], "Swap16");
    EXPECT_EQ(read.data[1][kKnxTimeOut], "100");
    EXPECT_EQ(read.data[2][kKnxPriority], "Normal");
}

TEST(KnxDocument, MissingAndBrokenDocuments) {
    Load_Default_Strings();
    TempDir dir;
    // A missing file still counts as complete with no rows, so an empty table is not reported as
    // an error.
    const auto missing = readKnxDocument(dir / "KNX_SetAccess.xml");
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.complete());
    EXPECT_TRUE(missing.data.empty());

    writeFile(dir / "broken.xml", "<BACnet_to_KNX><KNX_in_Write>\n<row Enable=\"Y\"\n");
    const auto broken = readKnxDocument(dir / "broken.xml");
    EXPECT_TRUE(broken.exists);
    EXPECT_EQ(broken.problem, kTextKnxNotXml);
    EXPECT_TRUE(broken.data.empty());
    // The error starts with the localized message, names the file and gives a line, so the user
    // can locate the fault.
    EXPECT_EQ(broken.error.rfind(langText(kTextKnxNotXml), 0), 0U) << broken.error;
    EXPECT_NE(broken.error.find("broken.xml"), std::string::npos);
    EXPECT_NE(broken.error.find("line "), std::string::npos) << broken.error;

    // A root without the rule list is not a rule document read completely: OK must ask before it
    // replaces it. Text and comments between rows are not rows.
    writeFile(dir / "norules.xml", "<Other><Something/></Other>");
    // A document with another root is reported as having no rule list, and its error text carries
    // no file name.
    const auto noList = readKnxDocument(dir / "norules.xml");
    EXPECT_TRUE(noList.exists);
    EXPECT_EQ(noList.problem, kTextKnxNoRuleList);
    EXPECT_TRUE(noList.data.empty());
    EXPECT_EQ(noList.error, langText(kTextKnxNoRuleList));
    writeFile(dir / "emptylist.xml", "<BACnet_to_KNX><KNX_in_Write/></BACnet_to_KNX>");
    // An empty list element is a complete document with zero rows.
    EXPECT_TRUE(readKnxDocument(dir / "emptylist.xml").complete());
    std::string mixed = kOneRow;
    // Puts text and a comment just before the first row; the reader must skip both and still yield
    // exactly that row.
    mixed.insert(mixed.find("<row"), "stray text<!--note-->");
    writeFile(dir / "mixed.xml", mixed);
    const auto read = readKnxDocument(dir / "mixed.xml");
    EXPECT_TRUE(read.complete());
    ASSERT_EQ(read.data.size(), 1U);
    EXPECT_EQ(read.data[0], rule("1.1.20", "a"));
}

TEST(KnxDocument, MissingRequiredAttributeKeepsTheRowsBefore) {
    Load_Default_Strings();
    const auto read = readKnxDocument(fixture("knx/missing_attribute.xml"));
    EXPECT_EQ(read.problem, kTextKnxMissingAttribute);
    ASSERT_EQ(read.data.size(), 1U);
    EXPECT_EQ(read.data[0][kKnxMnemonic], "first");
    // The message is filled with row number 2 and followed by the quoted attribute name. Row 1,
    // read before the fault, is kept.
    EXPECT_EQ(read.error, fillMessage(langText(kTextKnxMissingAttribute), {2}) + "\"APCI\"");
}

TEST(KnxDocument, MoreRowsThanTheTableHoldsAreReportedNotDropped) {
    TempDir dir;
    std::vector<KnxRow> rows;
    // Writes two rows more than the limit; i % 256 keeps the last part of each source address
    // below 256. The writer accepts them all.
    for (int i = 0; i < kKnxMaxRows + 2; ++i) {
        rows.push_back(rule("1.1." + std::to_string(i % 256), "rule " + std::to_string(i + 1)));
    }
    ASSERT_TRUE(writeKnxDocument(dir / "big.xml", rows));
    const auto read = readKnxDocument(dir / "big.xml");
    EXPECT_EQ(read.problem, kTextKnxTooManyRows);
    EXPECT_EQ(read.error, fillMessage(langText(kTextKnxTooManyRows), {kKnxMaxRows}));
    ASSERT_EQ(read.data.size(), static_cast<std::size_t>(kKnxMaxRows));
    // The reader keeps the first kKnxMaxRows rows. The last mnemonic is "rule 1024" (index i =
    // 1023, named i + 1), so the limit is 1024.
    EXPECT_EQ(read.data.back()[kKnxMnemonic], "rule 1024");
}

TEST(KnxDocument, FailedWriteKeepsTheOldDocumentAndBackupCopiesIt) {
    TempDir dir;
    const auto path = dir / "KNX_SetAccess.xml";
    writeFile(path, "old bytes");
    // Every atomic write fails while the hook is set. It is cleared straight after the call so
    // that later writes work again.
    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    const Status failed = writeKnxDocument(path, std::vector<KnxRow>{rule("1.1.1", "new")});
    setAtomicWriteHook(nullptr);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(readFile(path), "old bytes");

    // keepBackup copies the file to its name plus ".bak". For an absent file it succeeds without
    // creating a backup.
    ASSERT_TRUE(keepBackup(path));
    EXPECT_EQ(readFile(dir / "KNX_SetAccess.xml.bak"), "old bytes");
    EXPECT_TRUE(keepBackup(dir / "absent.xml")); // nothing to keep
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.xml.bak"));
}
