#include "common/SharedState.h"
#include "dataarray/KnxSaveWarnings.h"
#include "knx/KnxDocument.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "support/KnxRulesDriverQt.h"
#include "support/ScopedProject.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::KnxRulesDriver;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::ScopedProject;
using fabricor::test::writeFile;

namespace {

KnxRow validRule(const std::string& mnemonic) {
    KnxRow row;
    row.fields = {"Y", "1.1.20", "1/2/3", "Write", "Normal", "None", "",  "N", "N",
                  "N", "Y",      "N",     "",      "0",      "No",   "1", "0", mnemonic};
    return row;
}

QString text(int index) {
    return qtext(langText(index));
}

class KnxWindowTest : public ::testing::Test {
protected:
    std::filesystem::path document() const { return shared().File_KNX_SetAccess; }

    // Shows the window (which reloads the document) with rows 1..n of `rows` on disk.
    void showWith(const std::vector<KnxRow>& rows) {
        if (!rows.empty()) {
            ASSERT_TRUE(writeKnxDocument(document(), rows));
        }
        window.show();
    }

    // Types the rule into row `row`, cell by cell, as a user does.
    void setRow(int row, const KnxRow& rule) { rules.typeRule(row, rule); }
    std::string cell(int row, int column) const { return rules.cell(row, column); }
    std::string mnemonic(int row) const { return rules.mnemonic(row); }

    ScopedProject project;
    ScopedDialogs boxes;
    KnxRulesWindow window;
    KnxRulesDriver rules{window};
};

} // namespace

TEST_F(KnxWindowTest, ShowingLoadsTheDocumentIntoAClearedTable) {
    EXPECT_EQ(window.size(), QSize(1250, 337));
    EXPECT_EQ(window.windowTitle(), text(5300));
    EXPECT_EQ(rules.model().rowCount(), 1024);
    EXPECT_EQ(rules.model().columnCount(), 19);

    showWith({validRule("one"), validRule("two")});
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(mnemonic(1), "one");
    EXPECT_EQ(mnemonic(2), "two");
    EXPECT_EQ(cell(3, kKnxEnable), "Y");
    EXPECT_EQ(cell(3, kKnxSource), "");
    EXPECT_EQ(cell(1024, 0), "1024");
    const QStringList positions = rules.model().column(kKnxPosition).values;
    ASSERT_EQ(positions.size(), 1500);
    EXPECT_EQ(positions.front(), "0");
    EXPECT_EQ(positions.back(), "1499");
    EXPECT_EQ(rules.currentRow(), 1);

    // Edits are lost on Cancel; the next showing starts from the document again, with no row to
    // paste.
    setRow(5, validRule("unsaved"));
    rules.setCurrent(5, 1);
    rules.press("Btn_CopyRow");
    rules.press("Btn_Cancel");
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(mnemonic(5), "");
    boxes->clear();
    rules.setCurrent(6, 1);
    rules.press("Btn_PasteRow");
    EXPECT_EQ(boxes->texts("error"), QStringList{text(1502)});
    EXPECT_EQ(mnemonic(6), "");
}

TEST_F(KnxWindowTest, PasteRefusalsAndTheOverwriteQuestion) {
    showWith({validRule("one"), validRule("two")});
    rules.setCurrent(2, 3);

    rules.press("Btn_PasteRow");
    EXPECT_EQ(boxes->texts(), QStringList{text(1502)});
    EXPECT_EQ(boxes->shown().front().kind, "error");
    EXPECT_EQ(mnemonic(2), "two");

    // A row copied here, then one from a table of another shape (another window's Copy Row).
    boxes->clear();
    rules.press("Btn_CopyRow");
    rowClipboard().Copy_Row_Values = {"Y", "1", "2"};
    rules.press("Btn_PasteRow");
    EXPECT_EQ(boxes->texts("error"), QStringList{text(1501)});

    rules.setCurrent(1, 5);
    rules.press("Btn_CopyRow");
    EXPECT_EQ(rowClipboard().Copy_Row_Values, rules.rowTexts(1));

    boxes->clear();
    setRow(2, validRule("two"));
    rules.setCurrent(2, 1);
    boxes->answers = {false};
    rules.press("Btn_PasteRow");
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(1500)});
    EXPECT_EQ(mnemonic(2), "two");

    boxes->answers = {true};
    rules.press("Btn_PasteRow");
    EXPECT_EQ(mnemonic(2), "one");

    // An empty row (only its Enable box set) is pasted without a question.
    boxes->clear();
    rules.setCurrent(7, 2);
    rules.press("Btn_PasteRow");
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(mnemonic(7), "one");
}

TEST_F(KnxWindowTest, InsertAndDeleteMoveRowsWithinTheFixedTable) {
    std::vector<KnxRow> rows;
    for (int i = 1; i <= 7; ++i) {
        rows.push_back(validRule("rule " + std::to_string(i)));
    }
    showWith(rows);
    setRow(1024, validRule("last"));

    rules.setCurrent(2, 4);
    rules.press("Btn_InsRow");
    EXPECT_EQ(mnemonic(1), "rule 1");
    EXPECT_EQ(mnemonic(2), "");
    EXPECT_EQ(cell(2, kKnxEnable), "Y");
    EXPECT_EQ(mnemonic(3), "rule 2");
    EXPECT_EQ(mnemonic(8), "rule 7");
    EXPECT_EQ(mnemonic(1024), ""); // pushed out of the table
    EXPECT_EQ(rules.model().rowCount(), 1024);

    rules.setCurrent(2, 4);
    boxes->answers = {true};
    rules.press("Btn_DelRow");
    EXPECT_EQ(mnemonic(2), "rule 2");

    // Deleting row 5 of 7: a question naming the row, then rows 6 and 7 move up.
    boxes->clear();
    rules.setCurrent(5, 0);
    boxes->answers = {false};
    rules.press("Btn_DelRow");
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(5360) + "5"});
    EXPECT_EQ(mnemonic(5), "rule 5");

    boxes->answers = {true};
    rules.press("Btn_DelRow");
    EXPECT_EQ(mnemonic(5), "rule 6");
    EXPECT_EQ(mnemonic(6), "rule 7");
    EXPECT_EQ(mnemonic(7), "");
    EXPECT_EQ(cell(7, kKnxEnable), "Y");
    for (int c = 1; c <= kKnxFieldCount; ++c) {
        EXPECT_EQ(cell(1024, c), "") << "column " << c; // the Enable cell too
    }
}

// What the user selects is what Delete Row, the Delete key and a paste of one cell act on, each as
// one step of the history.
TEST_F(KnxWindowTest, SelectionActionsAreOneStepEach) {
    std::vector<KnxRow> rows;
    for (int i = 1; i <= 7; ++i) {
        rows.push_back(validRule("rule " + std::to_string(i)));
    }
    showWith(rows);
    const auto select = [&](std::initializer_list<std::pair<int, int>> cells) { rules.select(cells, true); };
    const std::vector<KnxRow> shown = rules.rules();
    const auto undoOnce = [&] {
        EXPECT_EQ(window.history().count(), 1U);
        rules.undo();
        EXPECT_EQ(rules.rules(), shown) << "one undo takes the whole action back";
        // the step stays to be redone; the next action drops it
    };

    // Delete Row: rows apart, one question naming them all.
    select({{4, kKnxMnemonic}, {2, kKnxSource}, {4, kKnxSource}});
    boxes->answers = {true};
    rules.press("Btn_DelRow");
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(5360) + "2, 4"});
    const std::vector<std::string> left{"rule 1", "rule 3", "rule 5", "rule 6", "rule 7", ""};
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(mnemonic(r), left[static_cast<std::size_t>(r - 1)]) << r;
    }
    undoOnce();

    // The Delete key empties the texts of a block; check boxes keep their state.
    select({{1, kKnxEnable}, {1, kKnxSource}, {3, kKnxEnable}, {3, kKnxSource}, {3, kKnxMnemonic}});
    rules.key(Qt::Key_Delete);
    EXPECT_EQ(cell(1, kKnxSource), "");
    EXPECT_EQ(cell(3, kKnxSource), "");
    EXPECT_EQ(mnemonic(3), "");
    EXPECT_EQ(cell(3, kKnxEnable), "Y");
    EXPECT_EQ(mnemonic(1), "rule 1");
    EXPECT_EQ(cell(2, kKnxSource), "1.1.20");
    undoOnce();

    // One copied cell pasted onto a selected block fills every cell of it.
    select({{2, kKnxMnemonic}, {5, kKnxMnemonic}});
    rules.select({{2, kKnxMnemonic}, {3, kKnxMnemonic}, {4, kKnxMnemonic}, {5, kKnxMnemonic}});
    ASSERT_TRUE(rules.paste("same"));
    for (int r = 2; r <= 5; ++r) {
        EXPECT_EQ(mnemonic(r), "same") << r;
    }
    EXPECT_EQ(mnemonic(6), "rule 6");
    undoOnce();

    // A fill refused by one cell's rules changes nothing.
    select({{2, kKnxPriority}, {3, kKnxPriority}});
    boxes->clear();
    EXPECT_FALSE(rules.paste("Sometimes"));
    EXPECT_EQ(boxes->texts("error").size(), 1);
    EXPECT_EQ(rules.rules(), shown);
    EXPECT_FALSE(window.history().canUndo());
    EXPECT_TRUE(window.history().canRedo()) << "a refused fill drops nothing";
}

TEST_F(KnxWindowTest, EnterJumpWrapsFromTheLastCellToRowOneColumnOne) {
    shared().Enable_Jump_Field_Tables = true;
    showWith({});
    rules.setCurrent(1024, 18);
    rules.key(Qt::Key_Return);
    EXPECT_EQ(rules.currentRow(), 1);
    EXPECT_EQ(rules.currentColumn(), 1);
    EXPECT_TRUE(window.isVisible()); // the key does not reach the dialog's default button
}

TEST_F(KnxWindowTest, OkRefusesTheFirstBadRowWithItsText) {
    showWith({});
    setRow(1, validRule("good"));
    KnxRow bad = validRule("bad");
    bad[kKnxLength] = "15";
    setRow(3, bad);
    KnxRow worse = validRule("worse");
    worse[kKnxTimeOut] = "";
    setRow(4, worse);

    rules.press("Btn_OK");
    EXPECT_EQ(boxes->texts("error"), QStringList{text(5348) + "3" + text(5358) + "14"});
    EXPECT_EQ(rules.currentRow(), 3) << "the refused cell is made current";
    EXPECT_EQ(rules.currentColumn(), kKnxLength);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(std::filesystem::exists(document()));

    // A used row without a source address is refused, not dropped.
    boxes->clear();
    setRow(3, validRule("fixed"));
    KnxRow noSource;
    noSource[kKnxEnable] = "Y";
    noSource[kKnxMnemonic] = "no source";
    setRow(4, noSource);
    rules.press("Btn_OK");
    EXPECT_EQ(boxes->texts("error"), QStringList{text(5348) + "4" + text(5349)});
    EXPECT_EQ(rules.currentRow(), 4);
    EXPECT_EQ(rules.currentColumn(), kKnxSource);
    EXPECT_FALSE(std::filesystem::exists(document()));
}

TEST_F(KnxWindowTest, OkWritesEveryUsedRowAndCloses) {
    showWith({});
    KnxRow second = validRule("row 2");
    second[kKnxDestination] = "1/2/4";
    second[kKnxPosition] = "1";
    setRow(1, validRule("row 1"));
    setRow(2, second);
    KnxRow disabled = validRule("row 4 disabled");
    disabled[kKnxEnable] = "N";
    disabled[kKnxLength] = "not checked";
    setRow(4, disabled);

    // Text typed into an open editor counts, although the editor never lost its focus.
    ASSERT_NE(rules.typeIntoOpenEditor(2, kKnxFactor, QStringLiteral("0,5")), nullptr);

    rules.press("Btn_OK");
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join("|").toStdString();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());

    std::vector<KnxRow> expected{validRule("row 1"), second, disabled};
    expected[1][kKnxFactor] = "0,5";
    EXPECT_EQ(readFile(document()), knxDocumentText(expected));
}

// Rules copied into other rows pass the check but share bytes and group addresses: OK lists them
// and saves only on Yes; No keeps the window open with the rows as they are.
TEST_F(KnxWindowTest, OkWarnsAboutSharedBitsAndRepeatedDestinationsBeforeSaving) {
    window.setSaveQuestion(knxSaveQuestionFor); // as the main window installs it
    showWith({});
    KnxRow other = validRule("other");
    other[kKnxDestination] = "1/2/9";
    other[kKnxPosition] = "5";
    setRow(1, validRule("first"));
    setRow(2, other);
    setRow(3, validRule("copy of the first"));

    boxes->answers = {false};
    rules.press("Btn_OK");
    ASSERT_EQ(boxes->texts("ask").size(), 1);
    const QString question = boxes->texts("ask")[0];
    EXPECT_TRUE(question.startsWith(text(5952))) << question.toStdString();
    EXPECT_TRUE(question.contains("KNX row 1; KNX row 3")) << question.toStdString();
    EXPECT_TRUE(question.contains(qtext(fillMessage(langText(5953), {1, 3})) + " 1/2/3"))
        << question.toStdString();
    EXPECT_FALSE(question.contains("row 2")) << question.toStdString();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(std::filesystem::exists(document()));

    boxes->clear();
    boxes->answers = {true};
    rules.press("Btn_OK");
    EXPECT_EQ(boxes->texts("ask").size(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(readFile(document()), knxDocumentText(std::vector<KnxRow>{validRule("first"), other,
                                                                        validRule("copy of the first")}));
}

TEST_F(KnxWindowTest, APartlyReadDocumentIsReplacedOnlyAfterAskingAndKeptAsBackup) {
    const std::string original = readFile(fabricor::test::fixture("knx/missing_attribute.xml"));
    writeFile(document(), original);
    window.show();
    auto expectedRead = readKnxDocument(document());
    EXPECT_EQ(boxes->texts("error"), QStringList{qtext(expectedRead.error)});
    EXPECT_EQ(mnemonic(1), "first"); // what was read is shown
    EXPECT_EQ(mnemonic(2), "");

    boxes->clear();
    boxes->answers = {false};
    rules.press("Btn_OK");
    EXPECT_EQ(boxes->texts("ask"), QStringList{text(kTextKnxReplaceDocument)});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(readFile(document()), original);

    boxes->answers = {true};
    rules.press("Btn_OK");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(readFile(project / "KNX_SetAccess.xml.bak"), original);
    const auto reread = readKnxDocument(document());
    EXPECT_TRUE(reread.complete());
    ASSERT_EQ(reread.data.size(), 1U);
    EXPECT_EQ(reread.data[0][kKnxMnemonic], "first");
}

TEST_F(KnxWindowTest, BrokenDocumentOpensEmptyWithTheLocatedError) {
    writeFile(document(), "<BACnet_to_KNX><KNX_in_Write><row");
    window.show();
    const QStringList errors = boxes->texts("error");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("KNX_SetAccess.xml"));
    EXPECT_TRUE(errors[0].contains("line 1"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(cell(1, kKnxSource), "");
}

TEST_F(KnxWindowTest, LanguageChangeReachesCaptionsButtonsAndHeaders) {
    Lang_Strings.set(5302, "Bene");
    Lang_Strings.set(5308, "Salva <tutto>");
    Lang_Strings.set(5316, "Sorgente");
    window.retranslate();
    EXPECT_EQ(rules.button("Btn_OK").text(), "Bene");
    EXPECT_TRUE(rules.button("Btn_OK").toolTip().contains("Salva &lt;tutto&gt;"));
    EXPECT_EQ(rules.model().headerData(kKnxSource, Qt::Horizontal).toString(), "Sorgente");
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("L_SW_Code"))->text(), "CFZ4R09");
}
