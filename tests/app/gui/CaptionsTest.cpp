// The captions of every window, walked in English and in the shipped Italian: a caption is never
// wider than its control, a table's header text never wider than its column, and "&" in a caption
// shows as itself. The boxes of the dialog service carry Qt's buttons in the language chosen.
#include "app/ui/MainWindow.h"
#include "app/ui/NewProjectDialog.h"
#include "app/ui/OpenProjectDialog.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "lang/StringTable.h"
#include "support/MainWindowStartQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace fabricor;
using fabricor::test::writeFile;
namespace fs = std::filesystem;

namespace {

class Captions : public test::MainWindowTest {
protected:
    // Each test gets the shipped Italian file installed under its own folder, so switchTo can load
    // it.
    void SetUp() override {
        MainWindowTest::SetUp();
        italianFile = test::installShippedItalian(dir.path());
    }

    void switchTo(MainWindow& w, const fs::path& file) { test::switchLanguage(w, file); }

    fs::path italianFile;

    // The main window and every window it created.
    static std::vector<QWidget*> windowsOf(MainWindow& w) {
        AppWindows& a = w.windows();
        std::vector<QWidget*> all = {&w, a.newProject, a.openConf};
        for (const AppWindow* slot : {&a.loRaWanGateway, &a.about, &a.softOptions, &a.boot, &a.parGen,
                                      &a.knxAccess, &a.dataArray, &a.gatewayTwin}) {
            all.push_back(slot->dialog);
        }
        // Windows that were never created leave null slots, which are dropped so the walks only
        // visit existing windows.
        std::erase(all, nullptr);
        return all;
    }
};

// The text a button shows: "&&" is one "&", a lone "&" marks a mnemonic and is not drawn.
QString shownText(const QString& caption) {
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        // A lone & is skipped and the character after it is kept. A trailing & has nothing after
        // it and stays. Example: R&&D gives R&D, and &Open gives Open.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        out += caption[i];
    }
    return out;
}

TEST_F(Captions, AmpersandShowsAsItselfInEveryCaption) {
    // Every caption entry of the windows that set their captions from the table.
    const int entries[] = {302,  303,  307,  308,  309,  310,  311,  312,  313,  319,  320,  321, 1618,
                           1619, 1620, 5302, 5303, 5304, 5305, 5306, 5307, 5402, 5403, 6064, 6066};
    std::string file;
    for (const int entry : entries) {
        file += "STR" + std::to_string(entry) + " = R&D " + std::to_string(entry) + "\n";
    }
    writeFile(dir / "LANGUAGE" / "Amp.lng", file);
    auto w = start();
    switchTo(*w, dir / "LANGUAGE" / "Amp.lng");

    int seen = 0;
    for (QWidget* window : windowsOf(*w)) {
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Only captions that came from this file contain R&, so buttons with other texts are
            // not checked.
            if (button->text().contains(QStringLiteral("R&"))) {
                ++seen;
                EXPECT_TRUE(shownText(button->text()).startsWith(QStringLiteral("R&D ")))
                    << window->metaObject()->className() << " " << button->objectName().toStdString() << ": "
                    << button->text().toStdString();
            }
        }
        for (QTabBar* bar : window->findChildren<QTabBar*>()) {
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->tabText(i).contains(QStringLiteral("R&"))) {
                    ++seen;
                    EXPECT_TRUE(shownText(bar->tabText(i)).startsWith(QStringLiteral("R&D ")))
                        << window->metaObject()->className() << " tab " << i << ": "
                        << bar->tabText(i).toStdString();
                }
            }
        }
    }
    // Requiring at least 20 matches proves the walk reached the captions; an empty walk would
    // otherwise pass.
    EXPECT_GE(seen, 20) << "the walk found the captions";
}

// Every caption that does not fit its control, as "window control: text (needs n, has m)".
QStringList clippedCaptions(const std::vector<QWidget*>& windows) {
    QStringList clipped;
    const auto report = [&](QWidget* window, QWidget* control, const QString& text, int needs, int has) {
        clipped << QStringLiteral("%1 %2: \"%3\" (needs %4, has %5)")
                       .arg(QString::fromLatin1(window->metaObject()->className()), control->objectName(),
                            text)
                       .arg(needs)
                       .arg(has);
    };
    for (QWidget* window : windows) {
        // Laid-out controls get their size when the window is shown.
        const bool wasVisible = window->isVisible();
        window->show();
        // Panels that appear on demand (the find bar) are measured as they show then.
        const QList<QWidget*> onDemand = window->findChildren<QWidget*>(QStringLiteral("P_Find"));
        for (QWidget* panel : onDemand) {
            panel->show();
        }
        QApplication::processEvents();
        // Controls whose top-level window is another window parented here are skipped, so each
        // control is measured only in its own window.
        const auto own = [window](QWidget* control) { return control->window() == window; };
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Buttons inside a tab bar are skipped; the tab texts are checked by their own loop
            // below.
            if (!own(button) || button->text().isEmpty() || button->parent() == nullptr ||
                qobject_cast<QTabBar*>(button->parentWidget()) != nullptr) {
                continue;
            }
            // sizeHint is the width the style asks for the text, icon and padding. A narrower
            // button cuts its caption.
            const int needs = button->sizeHint().width();
            if (needs > button->width()) {
                report(window, button, button->text(), needs, button->width());
            }
        }
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // Wrapping labels and picture labels are skipped, since their text need not fit on one
            // line.
            if (!own(label) || label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) {
                continue;
            }
            const int needs = label->fontMetrics().horizontalAdvance(label->text()) +
                              2 * label->frameWidth() + 2 * label->margin() + label->indent() * 0;
            // Both sides count the frame twice, so this tests the text plus two margins against
            // the contents width. Example: advance 80, margin 2, frame 1 and contents 82 give 86
            // against 84, so the label is reported.
            if (needs > label->contentsRect().width() + 2 * label->frameWidth()) {
                report(window, label, label->text(), needs, label->width());
            }
        }
        for (QTabBar* bar : window->findChildren<QTabBar*>()) {
            if (!own(bar)) {
                continue;
            }
            for (int i = 0; i < bar->count(); ++i) {
                // Only the text advance is compared with the whole tab rectangle.
                const int needs = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
                if (needs > bar->tabRect(i).width()) {
                    report(window, bar, bar->tabText(i), needs, bar->tabRect(i).width());
                }
            }
        }
        for (QTableView* table : window->findChildren<QTableView*>()) {
            if (!own(table) || table->model() == nullptr) {
                continue;
            }
            QHeaderView* header = table->horizontalHeader();
            // The header margin is counted on both sides of the section text.
            const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c)) {
                    continue;
                }
                const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
                const int needs = header->fontMetrics().horizontalAdvance(text) + margins;
                // Example: a text advance of 90 with margins of 8 needs 98, so a section of 96 is
                // reported.
                if (needs > header->sectionSize(c)) {
                    report(window, table, QStringLiteral("header ") + text, needs, header->sectionSize(c));
                }
            }
        }
        // Panels and windows go back to how they were, so the next language pass starts from the
        // same state.
        for (QWidget* panel : onDemand) {
            panel->hide();
        }
        if (!wasVisible) {
            window->hide();
        }
    }
    return clipped;
}

TEST_F(Captions, EveryCaptionFitsItsControlInEnglishAndItalian) {
    auto w = start();
    // An empty path switches back to English.
    for (const fs::path& language : {fs::path(), italianFile}) {
        SCOPED_TRACE(language.empty() ? "English" : "Italiano");
        switchTo(*w, language);
        const QStringList clipped = clippedCaptions(windowsOf(*w));
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    }
}

// Every kind of box the dialog service shows: no button left in English in Italian, and each
// button's text fits it.
TEST_F(Captions, TheServicesBoxesHaveTheirButtonsInTheLanguageAndUncut) {
    auto w = start();
    const BoxKind kinds[] = {BoxKind::Error, BoxKind::Warning, BoxKind::Information, BoxKind::Question,
                             BoxKind::DiscardQuestion};
    const QStringList english = {"OK", "Yes", "No"};
    for (const bool italian : {false, true}) {
        SCOPED_TRACE(italian ? "Italiano" : "English");
        switchTo(*w, italian ? italianFile : fs::path());
        for (const BoxKind kind : kinds) {
            // Each box is shown and its events processed, so its buttons have their laid-out
            // widths before they are measured.
            const auto box = makeMessageBox(w.get(), kind, QStringLiteral("?"));
            box->show();
            QApplication::processEvents();
            QStringList shown;
            for (QAbstractButton* button : box->buttons()) {
                const QString text = shownText(button->text());
                shown << text;
                EXPECT_LE(button->sizeHint().width(), button->width()) << text.toStdString();
            }
            // Sorting makes the result independent of the order in which the style places the
            // buttons.
            shown.sort();
            const bool question = kind == BoxKind::Question || kind == BoxKind::DiscardQuestion;
            if (!italian) {
                // In English a question has Yes and No, and every other kind only OK.
                EXPECT_EQ(shown.join("/"), question ? "No/Yes" : "OK");
            } else if (question) {
                EXPECT_EQ(shown.join("/"), QString::fromUtf8("No/S\u00EC"));
            }
            box->hide();
        }
    }
}

} // namespace
