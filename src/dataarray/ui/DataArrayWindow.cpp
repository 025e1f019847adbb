/*
 * Shows a project's data array in a dialog, with the grid, a legend, the list of findings and a
 * summary, and opens the rules behind a byte or a finding. Each non-spontaneous show, and each
 * retranslation while visible, calls refresh. refresh builds a new map from the project folder
 * plus the rules held by open editors and hands it to showMap, which feeds the view and the list.
 * Choosing a finding frames its bytes in the view. Double-clicking a cell or a finding goes
 * through openOneOf, which asks which rule when several apply, calls the opener and then rebuilds
 * the map.
 */
#include "dataarray/ui/DataArrayWindow.h"

#include "common/SharedState.h"
#include "dataarray/UpdateRisk.h"
#include "gui/Dialogs.h"
#include "gui/GridModel.h"
#include "gui/WindowLayout.h"
#include "lang/StringTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace fabricor {

namespace {

constexpr int kTextCaption = 5750;
constexpr int kTextDescription = 5753;
constexpr int kTextFindings = 5771;
constexpr int kTextLegendUplink = 5772;
constexpr int kTextLegendDownlink = 5773;
constexpr int kTextLegendKnx = 5774;
constexpr int kTextLegendConflict = 5775;
constexpr int kTextLegendWarning = 5776;
constexpr int kTextSummary = 5779;
constexpr int kTextClose = 5780;
constexpr int kTextCloseHint = 5781;
constexpr int kTextCannotShow = 5782;
constexpr int kTextKindFirst = 5784; // Overlap .. Orphan, in the order of kAllFindingKinds
constexpr int kTextNoProject = 5791;
constexpr int kTextHint = 5792;
constexpr int kTextWhichRule = 5793;
constexpr int kTextUsedOnly = 5991;
constexpr int kTextUsedOnlyHint = 5992;
constexpr int kTextKnxEdits = 6062;     // the map includes the KNX window's changes not saved yet
constexpr int kTextLoRaWANEdits = 6063; // the same for the LoRaWAN window

// The remembered choice of the used-ranges view, beside the window's size and place.
const QString kUsedOnlyPart = QStringLiteral("usedRangesOnly");

QString text(int index) {
    return qtext(langText(index));
}

// Conflicts are drawn red, every other finding as a warning mark.
bool drawnAsConflict(FindingKind kind) {
    return isConflictKind(kind) || kind == FindingKind::KnxOverlap;
}

// A kind's text sits at kTextKindFirst plus the kind's position in kAllFindingKinds; the third
// kind, for example, uses kTextKindFirst + 2.
int kindText(FindingKind kind) {
    const auto at = std::find(std::begin(kAllFindingKinds), std::end(kAllFindingKinds), kind);
    return kTextKindFirst + static_cast<int>(at - std::begin(kAllFindingKinds));
}

// A solid 14 by 14 square, used both for the legend and for the finding icons so they match the
// grid.
QPixmap swatch(const QColor& colour) {
    QPixmap pixmap(14, 14);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

// ---- DataArrayWindow -------------------------------------------------------------------------------

DataArrayWindow::DataArrayWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dataArrayWindow"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("descriptionLabel"));
    QFont bold = m_description->font();
    bold.setBold(true);
    m_description->setFont(bold);
    m_edits = new QLabel(this);
    m_edits->setObjectName(QStringLiteral("editsLabel"));
    m_edits->setTextFormat(Qt::PlainText);
    m_edits->setWordWrap(true);
    m_edits->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; }"));
    // Shown only when refresh took in rules that an editor has not saved yet.
    m_edits->hide();

    m_view = new DataArrayView(this);
    m_usedOnly = new QCheckBox(this);
    m_usedOnly->setObjectName(QStringLiteral("usedRangesOnly"));
    // The used-ranges choice is restored from what was remembered and handed to the view before
    // the first map arrives.
    m_usedOnly->setChecked(rememberedPart(this, kUsedOnlyPart) == "1");
    m_view->setUsedRangesOnly(m_usedOnly->isChecked());

    // Each legend entry is a swatch followed by a label. The label is returned and kept so
    // retranslate can set its text.
    auto legend = [this](const char* name, const QColor& colour) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        auto* icon = new QLabel(this);
        icon->setPixmap(swatch(colour));
        auto* box = new QHBoxLayout;
        box->setSpacing(4);
        box->addWidget(icon);
        box->addWidget(label);
        return std::pair{label, box};
    };
    auto [uplink, uplinkBox] = legend("legendUplink", DataArrayView::uplinkColour());
    auto [downlink, downlinkBox] = legend("legendDownlink", DataArrayView::downlinkColour());
    auto [knx, knxBox] = legend("legendKnx", DataArrayView::knxColour());
    auto [conflict, conflictBox] = legend("legendConflict", DataArrayView::conflictColour());
    auto [warning, warningBox] = legend("legendWarning", DataArrayView::warningColour());
    m_legendUplink = uplink;
    m_legendDownlink = downlink;
    m_legendKnx = knx;
    m_legendConflict = conflict;
    m_legendWarning = warning;
    auto* legendRow = new QHBoxLayout;
    for (QHBoxLayout* box : {uplinkBox, downlinkBox, knxBox, conflictBox, warningBox}) {
        legendRow->addLayout(box);
        legendRow->addSpacing(10);
    }
    legendRow->addStretch(1);

    m_findingsTitle = new QLabel(this);
    m_findingsTitle->setObjectName(QStringLiteral("findingsTitle"));
    m_findingsTitle->setFont(bold);
    m_findings = new QListWidget(this);
    m_findings->setObjectName(QStringLiteral("findingsList"));
    m_findings->setWordWrap(true);
    m_findings->setMinimumWidth(380);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hintLabel"));
    m_hint->setWordWrap(true);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAutoDefault(false);
    // Plain text, so messages built from the map are shown as written and never read as rich text.
    for (QLabel* label : {m_description, m_findingsTitle, m_hint, m_summary}) {
        label->setTextFormat(Qt::PlainText);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(m_usedOnly);
    left->addWidget(m_view);
    left->addLayout(legendRow);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_findingsTitle);
    right->addWidget(m_findings, 1);
    right->addWidget(m_hint);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addLayout(right, 1);
    // Kept as a member because addButton inserts its buttons into this row, before Close.
    m_bottom = new QHBoxLayout;
    m_bottom->addWidget(m_summary, 1);
    m_bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_description);
    layout->addWidget(m_edits);
    layout->addLayout(middle, 1);
    layout->addLayout(m_bottom);

    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Toggling both switches the view and remembers the choice beside the window's layout.
    connect(m_usedOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_view->setUsedRangesOnly(on);
        rememberPart(this, kUsedOnlyPart, on ? "1" : "0");
    });
    connect(m_view, &DataArrayView::byteDoubleClicked, this, [this](int byte, QPoint globalPos) {
        runGuarded(this, [&] { openRulesAtByte(byte, globalPos); });
    });
    // No row at all, or the extra row for omitted findings, has no finding behind it and clears
    // the highlight with first 1 > last 0.
    connect(m_findings, &QListWidget::currentRowChanged, this, [this](int index) {
        runGuarded(this, [&] {
            if (m_map && index >= 0 && index < static_cast<int>(m_map->findings.size())) {
                const DataArrayFinding& finding = m_map->findings[static_cast<std::size_t>(index)];
                m_view->setHighlight(finding.first, finding.last);
            } else {
                m_view->setHighlight(1, 0);
            }
        });
    });
    // The rule menu opens under the item's bottom-left corner, in global coordinates.
    connect(m_findings, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        runGuarded(this, [&] {
            const QRect at = m_findings->visualItemRect(item);
            openFinding(m_findings->row(item), m_findings->viewport()->mapToGlobal(at.bottomLeft()));
        });
    });

    // The default chooser is a popup menu under a section heading, with one action per label. It
    // returns the index of the chosen label, or -1 when the menu is dismissed, since exec then
    // returns no action from the list.
    m_chooser = [this](const std::vector<QString>& labels, QPoint globalPos) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("ruleMenu"));
        menu.addSection(text(kTextWhichRule));
        std::vector<QAction*> actions;
        for (const QString& label : labels) {
            actions.push_back(menu.addAction(label));
        }
        QAction* chosen = menu.exec(globalPos);
        const auto at = std::find(actions.begin(), actions.end(), chosen);
        return at == actions.end() ? -1 : static_cast<int>(at - actions.begin());
    };
    retranslate();
    keepWindowLayout(this, FirstSize::Natural);
}

void DataArrayWindow::retranslate() {
    setWindowTitle(text(kTextCaption));
    m_description->setText(text(kTextDescription));
    m_usedOnly->setText(text(kTextUsedOnly));
    m_usedOnly->setToolTip(plainToolTip(text(kTextUsedOnlyHint)));
    m_legendUplink->setText(text(kTextLegendUplink));
    m_legendDownlink->setText(text(kTextLegendDownlink));
    m_legendKnx->setText(text(kTextLegendKnx));
    m_legendConflict->setText(text(kTextLegendConflict));
    m_legendWarning->setText(text(kTextLegendWarning));
    m_findingsTitle->setText(text(kTextFindings));
    m_hint->setText(text(kTextHint));
    m_close->setText(text(kTextClose));
    m_close->setToolTip(plainToolTip(text(kTextCloseHint)));
    for (const AddedButton& added : m_added) {
        added.button->setText(qcaption(langText(added.caption)));
        added.button->setToolTip(plainToolTip(text(added.hint)));
    }
    // Only while visible: a hidden window refreshes on its next show anyway.
    if (isVisible()) {
        refresh(); // the messages are built in the interface language
    }
}

// Adds a button just before Close. Its caption and hint ids are kept in m_added so every
// retranslate renames it, and its handler runs under runGuarded. The retranslate call gives the
// new button its texts at once and also refreshes the map if the window is showing.
QPushButton* DataArrayWindow::addButton(const char* objectName, int captionText, int hintText,
                                        std::function<void()> handler) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    m_bottom->insertWidget(m_bottom->indexOf(m_close), button);
    m_added.push_back({button, captionText, hintText});
    connect(button, &QPushButton::clicked, this,
            [this, handler = std::move(handler)] { runGuarded(this, handler); });
    retranslate();
    return button;
}

void DataArrayWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows that the program asks for rebuild the map, not those the window system sends,
    // such as restoring a minimized window.
    if (!event->spontaneous()) {
        runGuarded(this, [this] { refresh(); });
        // Every showing starts on the first cell shown (the list would otherwise choose its first
        // finding on its own).
        m_view->setCurrentByte(m_view->firstShownByte());
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

void DataArrayWindow::refresh() {
    // The map, the problem text and the editors' rules are cleared first, so a failing build
    // leaves no stale map, message or edits note.
    m_map.reset();
    m_problem.clear();
    m_shownEdits = {};
    const SharedState& state = shared();
    if (!state.hasProject()) {
        m_problem = text(kTextNoProject);
    } else {
        // The rules of an editor that is open count as it holds them: the map never lags behind
        // what the user sees there.
        m_shownEdits = m_editorRules ? m_editorRules() : EditorRules{};
        auto built = buildDataArrayMap(state.Project_Dir, m_shownEdits.rules);
        if (built) {
            m_map = std::move(built).value();
        } else {
            // A failed build's error text is appended to the cannot-show message and later shown
            // as the summary.
            m_problem = text(kTextCannotShow) + QLatin1Char(' ') + qtext(built.error());
        }
    }
    showMap();
}

void DataArrayWindow::showMap() {
    QStringList edits;
    if (m_shownEdits.knxChanged) {
        edits << text(kTextKnxEdits);
    }
    if (m_shownEdits.lorawanChanged) {
        edits << text(kTextLoRaWANEdits);
    }
    m_edits->setText(edits.join(QLatin1Char('\n')));
    m_edits->setVisible(!edits.isEmpty());
    // Clearing the list drops its current row, so the row is read first and restored below if it
    // still exists.
    const int current = m_findings->currentRow();
    // The view gets the new map, or null to show an empty array beside the problem message.
    m_view->setMap(m_map ? &*m_map : nullptr);
    m_findings->clear();
    // Without a map the list stays empty and the summary says why.
    if (!m_map) {
        m_summary->setText(m_problem);
        return;
    }
    for (const DataArrayFinding& finding : m_map->findings) {
        auto* item =
            new QListWidgetItem(text(kindText(finding.kind)) + QStringLiteral(": ") + qtext(finding.message));
        item->setIcon(QIcon(swatch(drawnAsConflict(finding.kind) ? DataArrayView::conflictColour()
                                                                 : DataArrayView::warningColour())));
        m_findings->addItem(item);
    }
    // Findings beyond those listed get one extra row with their count. That row has no finding
    // behind it, so choosing or opening it does nothing in the view.
    if (m_map->omittedFindings > 0) {
        m_findings->addItem(qtext(
            fillMessage(langText(kTextOmittedFindings), {static_cast<long long>(m_map->omittedFindings)})));
    }
    // The finding chosen before stays chosen; none is chosen on its own.
    m_findings->setCurrentRow(current >= 0 && current < m_findings->count() ? current : -1);
    // The summary gives the number of uses and of all findings, listed and omitted; 12 uses with
    // 40 findings listed and 5 omitted give 12 and 45.
    const auto total = static_cast<long long>(m_map->findings.size() + m_map->omittedFindings);
    m_summary->setText(
        qtext(fillMessage(langText(kTextSummary), {static_cast<long long>(m_map->uses.size()), total})));
}

void DataArrayWindow::openOneOf(const std::vector<std::size_t>& uses, QPoint globalPos) {
    // A single use opens directly. With several, the chooser picks by index into labels built in
    // the same order, and a cancelled or out-of-range answer opens nothing. Nothing happens
    // without a map or an opener.
    if (!m_map || uses.empty() || !m_opener) {
        return;
    }
    std::size_t chosen = uses.front();
    if (uses.size() > 1) {
        std::vector<QString> labels;
        for (const std::size_t i : uses) {
            labels.push_back(qtext(useLabel(m_map->uses[i])));
        }
        const int at = m_chooser ? m_chooser(labels, globalPos) : -1;
        if (at < 0 || at >= static_cast<int>(uses.size())) {
            return;
        }
        chosen = uses[static_cast<std::size_t>(at)];
    }
    const DataArrayUse use = m_map->uses[chosen]; // the map is rebuilt below
    m_opener(use);
    if (isVisible()) {
        refresh(); // the rule's window may have saved its document
    }
}

void DataArrayWindow::openRulesAtByte(int byte, QPoint globalPos) {
    // Copied rather than referenced, because the refresh after opening calls setMap, which
    // rebuilds the view cells this vector lives in.
    const std::vector<std::size_t> uses = m_view->usesAt(byte);
    openOneOf(uses, globalPos);
}

void DataArrayWindow::openFinding(int index, QPoint globalPos) {
    if (!m_map || index < 0 || index >= static_cast<int>(m_map->findings.size())) {
        return;
    }
    // Copied too, since refresh replaces m_map while openOneOf still reads the list.
    const std::vector<std::size_t> uses = m_map->findings[static_cast<std::size_t>(index)].uses;
    openOneOf(uses, globalPos);
}

bool confirmDataArrayBeforeUpdate(QWidget* parent, const std::filesystem::path& projectDir) {
    // Returns true when nothing risky is found or the user agrees, and false on No.
    const DataArrayRisk risk = dataArrayRiskBeforeUpdate(projectDir);
    // Loading overlapping values is the answer one may regret: No is the default button.
    return !risk.any() || dialogs().askDefaultNo(parent, qtext(dataArrayQuestionText(risk)));
}

} // namespace fabricor
