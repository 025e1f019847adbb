// Every change of a communication field is one step named after the field's label ("Change Server
// Address", "Modifica Indirizzo server"), in English and in Italian: the loop goes over every control
// of the window, so a control the field table binds without a name shows.
#include "common/SharedState.h"
#include "lang/StepNames.h"
#include "lang/StringTable.h"
#include "pargen/ui/CommunicationWindow.h"
#include "support/ScriptedDialogsQt.h"
#include "support/ShippedFiles.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>

namespace fabricor {
namespace {

TEST(CommunicationSteps, EveryFieldsStepIsNamedAfterItsLabelInBothLanguages) {
    test::TempDir dir;
    test::ScopedDialogs boxes;
    for (const bool italian : {false, true}) {
        SCOPED_TRACE(italian ? "Italian" : "English");
        Load_Default_Strings();
        if (italian) {
            Load_Language_File(test::shippedLanguageFile("Italiano.lng"));
        }
        resetShared();
        shared().File_ParGen = dir / "ParGen.xml";
        CommunicationWindow window;
        window.onShow();
        // "Change %s" without a name: what a step named after nothing would read.
        const std::string unnamed = fillWords(langText(kTextStepEditField), {std::string()});
        int changed = 0;
        const auto expectNamedStep = [&](const QObject* control) {
            SCOPED_TRACE(control->objectName().toStdString());
            const std::string name = window.history().undoText();
            ASSERT_FALSE(name.empty()) << "the change is a step";
            EXPECT_GT(name.size(), unnamed.size()) << name;
            EXPECT_EQ(name.substr(0, unnamed.size()), unnamed) << name;
            ++changed;
            while (window.history().canUndo()) {
                window.undoAction()->trigger();
            }
            EXPECT_FALSE(window.isModified());
        };
        for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
            if (edit->objectName().isEmpty()) {
                continue; // a list's own line edit
            }
            edit->setText(edit->text() == QStringLiteral("7") ? QStringLiteral("8") : QStringLiteral("7"));
            expectNamedStep(edit);
        }
        for (QComboBox* box : window.findChildren<QComboBox*>()) {
            if (box->count() > 1) {
                box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
                expectNamedStep(box);
            }
        }
        for (QCheckBox* check : window.findChildren<QCheckBox*>()) {
            if (check->isEnabled()) {
                check->click();
                expectNamedStep(check);
            }
        }
        EXPECT_GT(changed, 30); // the octets, edits, lists and check boxes of the four panels
    }
    Load_Default_Strings();
    resetShared();
}

} // namespace
} // namespace fabricor
