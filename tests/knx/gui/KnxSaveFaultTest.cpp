#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "knx/KnxDocument.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::TempDir;

namespace {

KnxRow rule(const std::string& mnemonic) {
    KnxRow row;
    row.fields = {"Y", "1.1.20", "1/2/3", "Write", "Normal", "None", "",  "N", "N",
                  "N", "Y",      "N",     "",      "0",      "No",   "1", "0", mnemonic};
    return row;
}

} // namespace

// OK whose write fails: the error box names the file, the window stays open with the typed rows,
// the document on disk is the one from before, and a later OK that can write succeeds.
TEST(KnxWindowSave, FailedWriteIsShownAndKeepsTheOldDocument) {
    Load_Default_Strings();
    resetShared();
    TempDir dir;
    shared().Project_Dir = dir.path();
    Set_Files(shared());
    const std::filesystem::path document = shared().File_KNX_SetAccess;
    ASSERT_TRUE(writeKnxDocument(document, std::vector<KnxRow>{rule("old")}));
    const std::string before = readFile(document);

    ScopedDialogs boxes;
    KnxRulesWindow window;
    window.show();
    const KnxRow edited = rule("new");
    GridModel* model = window.tableModel();
    for (int c = 1; c <= kKnxFieldCount; ++c) { // typed in as a user does
        model->setData(model->cellIndex(1, c), QString::fromStdString(edited[c]));
    }

    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    QTest::mouseClick(window.Btn_OK, Qt::LeftButton);
    setAtomicWriteHook(nullptr);

    const QStringList errors = boxes->texts("error");
    ASSERT_EQ(errors.size(), 1) << boxes->texts().join("|").toStdString();
    EXPECT_TRUE(errors[0].startsWith(qtext(langText(kTextKnxWriteFailed))));
    EXPECT_TRUE(errors[0].contains("KNX_SetAccess.xml"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.tableModel()->grid().text(1, kKnxMnemonic), "new");
    EXPECT_EQ(readFile(document), before);

    boxes->clear();
    QTest::mouseClick(window.Btn_OK, Qt::LeftButton);
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(readFile(document), knxDocumentText(std::vector<KnxRow>{edited}));
    resetShared();
}
