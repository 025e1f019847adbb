/*
 * Checks what happens when pressing OK cannot write the KNX document. A document holding one rule
 * named "old" is written first, and a rule named "new" is typed into row 1. An atomic-write hook
 * that returns false then makes the OK fail. After that, the error box, the open window, the typed
 * row and the unchanged file are checked, and a second OK with no hook must write the edited rule.
 */
#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "knx/KnxDocument.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "support/KnxRulesDriverQt.h"
#include "support/ScopedProject.h"
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace fabricor;
using fabricor::test::KnxRulesDriver;
using fabricor::test::readFile;
using fabricor::test::ScopedDialogs;
using fabricor::test::ScopedProject;

namespace {

// Builds an 18-field row that is identical for every call except the mnemonic in the last field.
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
    ScopedProject project;
    const std::filesystem::path document = shared().File_KNX_SetAccess;
    ASSERT_TRUE(writeKnxDocument(document, std::vector<KnxRow>{rule("old")}));
    const std::string before = readFile(document);

    ScopedDialogs boxes;
    KnxRulesWindow window;
    KnxRulesDriver rules(window);
    window.show();
    const KnxRow edited = rule("new");
    rules.typeRule(1, edited);

    setAtomicWriteHook([](const std::filesystem::path&) { return false; });
    rules.press("Btn_OK");
    // Removes the failing hook before the second OK, which must write for real.
    setAtomicWriteHook(nullptr);

    const QStringList errors = boxes->texts("error");
    ASSERT_EQ(errors.size(), 1) << boxes->texts().join("|").toStdString();
    EXPECT_TRUE(errors[0].startsWith(qtext(langText(kTextKnxWriteFailed))));
    EXPECT_TRUE(errors[0].contains("KNX_SetAccess.xml"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(rules.mnemonic(1), "new");
    EXPECT_EQ(readFile(document), before);

    boxes->clear();
    rules.press("Btn_OK");
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(readFile(document), knxDocumentText(std::vector<KnxRow>{edited}));
}
