#pragma once
// Drives the options dialog through its controls' object names, as a user does.
#include "support/NamedChild.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

namespace fabricor::test {

class OptionsDialogDriver {
public:
    explicit OptionsDialogDriver(QWidget* dialog) : m_dialog(dialog) {}

    // The language slots of the page shown, 1 to 6: the name and the flag picture.
    QLabel* languageName(int slot) const { return find<QLabel>("L_L" + QString::number(slot)); }
    QLabel* languageFlag(int slot) const { return find<QLabel>("I_L" + QString::number(slot)); }
    // Clicks the name of a slot (the dialog then asks whether to change the language).
    void chooseLanguage(int slot) const { QTest::mouseClick(languageName(slot), Qt::LeftButton); }
    // The names of the slots shown on the page shown.
    QStringList languagesShown() const {
        QStringList names;
        for (int slot = 1; slot <= 6; ++slot) {
            if (languageName(slot)->isVisibleTo(m_dialog)) {
                names << languageName(slot)->text();
            }
        }
        return names;
    }
    // The language chosen in the dialog, as its "selected language" line names it.
    QString chosenLanguage() const {
        const QString line = selectedLine()->text();
        return line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
    }
    QLabel* selectedLine() const { return find<QLabel>("L_Sel_Lang"); }
    QLabel* pageLine() const { return find<QLabel>("L_Page_Lang"); }
    QPushButton* nextPage() const { return find<QPushButton>("Btn_Next"); }
    QPushButton* previousPage() const { return find<QPushButton>("Btn_Prev"); }

    QCheckBox* internet() const { return find<QCheckBox>("CB_En_Con"); }
    QCheckBox* versionCheck() const { return find<QCheckBox>("CB_Update"); }
    QCheckBox* jumpFields() const { return find<QCheckBox>("CB_Soft_Set_Jump_Table"); }
    QCheckBox* autoSize() const { return find<QCheckBox>("CB_DoubleClick_Auto_Size"); }
    QPushButton* checkNow() const { return find<QPushButton>("Btn_Check_Update"); }
    QLabel* checkResult() const { return find<QLabel>("LL_Check_Update"); }

    QTabWidget* tabs() const { return find<QTabWidget>("PC_Options"); }
    QWidget* languageTab() const { return find<QWidget>("TS_Language"); }
    QPushButton* ok() const { return find<QPushButton>("Btn_OK"); }
    QPushButton* cancel() const { return find<QPushButton>("Btn_Cancel"); }

private:
    template <class T> T* find(const QString& name) const { return child<T>(m_dialog, name); }

    QWidget* m_dialog;
};

} // namespace fabricor::test
