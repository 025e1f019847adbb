/*
 * Runs the KNX and LoRaWAN windows' import and export actions and the two dialogs they show. Each
 * import picks a file through chooseFile, reads it, builds a plan with the src/interop calls,
 * shows it in an ImportPreview and, on Import, passes the plan to the caller's `apply` and reports
 * the counts. For an ETS project, offerChoice adds a range tree and a Data Secure check box, and
 * every change of the choice re-plans through a callback that overwrites the caller's plan. Three
 * function-local std::function seams (file chooser, preview answer, password answer) replace the
 * modal dialogs when set. When they are empty, the real dialogs run.
 */
#include "interop/ui/ImportPreview.h"
#include "common/Utf8Path.h"

#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "interop/DeviceCsv.h"
#include "interop/InteropTexts.h"
#include "interop/KnxImport.h"
#include "interop/KnxProject.h"
#include "interop/ProjectImport.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace fabricor {

namespace {

// String table ids for the dialog texts, passed to langText.
constexpr int kTextCaption = 5706;
constexpr int kTextImport = 5707;
constexpr int kTextCancel = 5303;      // the editor windows' own "Cancel"
// The five column headers are read as consecutive ids starting here (see the loop in the
// constructor), so the next four ids must follow in column order.
constexpr int kTextFirstHeader = 5709; // Line, Action, Address / EUI, Name, Details
constexpr int kTextEtsFilter = 6128;
constexpr int kTextDeviceFilter = 5746;
constexpr int kTextImported = 5748;
constexpr int kTextNotWritten = 5749; // the system's reason follows
constexpr int kTextFile = 5971;
constexpr int kTextDeviceNote = 5972; // names cut to 16 characters, the fields that take defaults
constexpr int kTextPasswordCaption = 6121;
constexpr int kTextPasswordPrompt = 6122;
constexpr int kTextPasswordAgain = 6123;
constexpr int kTextOK = 6124;
constexpr int kTextRanges = 6125;
constexpr int kTextIncludeSecure = 6126;
constexpr int kTextIncludeSecureHint = 6127;

// Each seam is a function-local static that starts empty; an empty function means the real dialog
// is used, and the set* functions below replace it.
ImportFileChooser& fileChooser() {
    static ImportFileChooser chooser;
    return chooser;
}
ImportPreviewAnswer& previewAnswer() {
    static ImportPreviewAnswer answer;
    return answer;
}
ImportPasswordAnswer& passwordAnswer() {
    static ImportPasswordAnswer answer;
    return answer;
}

// With no chooser seam set, the system dialog opens in the project folder. An empty result means
// the user cancelled, and every caller tests for that.
QString chooseFile(QWidget* parent, bool save, int filterText) {
    const QString filter = qtext(langText(filterText));
    if (fileChooser()) {
        return fileChooser()(parent, save, filter);
    }
    const QString folder = qtext(pathUtf8(shared().Project_Dir));
    return save ? QFileDialog::getSaveFileName(parent, QString(), folder, filter)
                : QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

bool confirm(QWidget* parent, const QString& file, const std::string& note,
             const std::vector<ImportItem>& items, const std::string& refusal) {
    // The preview is built before the seam is asked, so a test answer receives a fully filled
    // dialog and can inspect or accept it.
    ImportPreview preview(items, refusal, parent, file, note);
    if (previewAnswer()) {
        return previewAnswer()(preview);
    }
    return preview.exec() == QDialog::Accepted;
}

// Goes through UTF-16 so that a file name with non-ASCII characters reaches std::filesystem whole.
std::filesystem::path toPath(const QString& file) {
    return std::filesystem::path(file.toStdU16String());
}

// The message is filled with the added count first, then the updated count, from countItems over
// the same items the preview showed.
void reportApplied(QWidget* parent, const std::vector<ImportItem>& items) {
    const ImportCounts counts = countItems(items);
    dialogs().information(parent,
                          qtext(fillMessage(langText(kTextImported), {counts.added, counts.updated})));
}

// The file the user chooses, and its bytes; std::nullopt when the choice is cancelled or the file
// cannot be read (the reason shown).
std::optional<std::pair<QString, std::string>> chooseAndRead(QWidget* parent, int filterText) {
    const QString file = chooseFile(parent, false, filterText);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    // readImportFile returns either the bytes or an error text, and that text is shown as it is.
    auto bytes = readImportFile(toPath(file));
    if (!bytes) {
        dialogs().error(parent, qtext(bytes.error()));
        return std::nullopt;
    }
    return std::pair{file, std::move(*bytes)};
}

// One import: the file chosen and read, its plan (or the message why there is none), the preview,
// and on Import the plan applied and counted.
template <class Plan>
void importFromFile(QWidget* parent, int filterText, const std::string& note,
                    const std::function<Result<Plan>(const std::string& bytes)>& makePlan,
                    const std::function<void(const Plan&)>& apply) {
    const auto chosen = chooseAndRead(parent, filterText);
    if (!chosen) {
        return;
    }
    const auto& [file, bytes] = *chosen;
    const Result<Plan> plan = makePlan(bytes);
    if (!plan) {
        dialogs().error(parent, qtext(plan.error()));
        return;
    }
    // A preview answer seam can accept even when Import is disabled, so a refused plan is tested
    // again here before anything is applied.
    if (!confirm(parent, file, note, plan->items, plan->refusal) || plan->refused()) {
        return;
    }
    apply(*plan);
    reportApplied(parent, plan->items);
}

// The path uses the platform's separators, e.g. "C:\proj\a.csv" on Windows, and is appended to the
// "file" caption with one space between them.
QString fileText(const QString& file) {
    return qtext(langText(kTextFile)) + QLatin1Char(' ') + QDir::toNativeSeparators(file);
}

} // namespace

ImportPreview::ImportPreview(const std::vector<ImportItem>& items, const std::string& refusal,
                             QWidget* parent, const QString& file, const std::string& note)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FImportPreview"));
    setWindowTitle(qtext(langText(kTextCaption)));
    setModal(true);

    // With no file name the label stays empty and hidden, so the layout does not reserve a line
    // for it.
    L_File = new QLabel(file.isEmpty() ? QString() : fileText(file), this);
    L_File->setObjectName(QStringLiteral("L_File"));
    L_File->setTextFormat(Qt::PlainText);
    L_File->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_File->setWordWrap(true);
    L_File->setVisible(!file.isEmpty());
    L_Note = new QLabel(qtext(note), this);
    L_Note->setObjectName(QStringLiteral("L_Note"));
    L_Note->setTextFormat(Qt::PlainText);
    L_Note->setWordWrap(true);
    L_Note->setVisible(!note.empty());

    // Five columns matching the five texts built per item in showPlan: line, action, key, name and
    // details.
    T_Items = new QTableWidget(0, 5, this);
    T_Items->setObjectName(QStringLiteral("T_Items"));
    QStringList headers;
    for (int i = 0; i < 5; ++i) {
        headers << qtext(langText(kTextFirstHeader + i));
    }
    T_Items->setHorizontalHeaderLabels(headers);
    T_Items->verticalHeader()->setVisible(false);
    T_Items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    T_Items->setSelectionBehavior(QAbstractItemView::SelectRows);
    T_Items->setWordWrap(false);
    T_Items->horizontalHeader()->setStretchLastSection(true);

    L_Summary = new QLabel(this);
    L_Summary->setObjectName(QStringLiteral("L_Summary"));
    L_Summary->setTextFormat(Qt::PlainText);
    L_Refusal = new QLabel(this);
    L_Refusal->setObjectName(QStringLiteral("L_Refusal"));
    L_Refusal->setTextFormat(Qt::PlainText);
    L_Refusal->setWordWrap(true);
    L_Refusal->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold"));

    Btn_Import = new QPushButton(qtext(langText(kTextImport)), this);
    Btn_Import->setObjectName(QStringLiteral("Btn_Import"));
    Btn_Cancel = new QPushButton(qtext(langText(kTextCancel)), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    connect(Btn_Import, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(L_Summary, 1);
    buttons->addWidget(Btn_Import);
    buttons->addWidget(Btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_File);
    layout->addWidget(L_Note);
    layout->addWidget(T_Items, 1);
    layout->addWidget(L_Refusal);
    layout->addLayout(buttons);
    resize(900, 480);
    // The first plan is shown through the same path that re-planning uses later, so the initial
    // table, summary and button state follow the same rules.
    showPlan({items, refusal, note});
}

void ImportPreview::showPlan(const PreviewPlan& plan) {
    L_Note->setText(qtext(plan.note));
    L_Note->setVisible(!plan.note.empty());
    const std::vector<ImportItem>& items = plan.items;
    // Setting the row count drops extra rows, and setItem replaces every cell of the remaining
    // ones, so a re-plan leaves no stale rows behind.
    T_Items->setRowCount(static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ImportItem& item = items[i];
        const QString texts[] = {QString::number(item.line), qtext(importActionText(item.action)),
                                 qtext(item.key), qtext(item.name), qtext(item.details)};
        for (int c = 0; c < 5; ++c) {
            auto* cell = new QTableWidgetItem(texts[c]);
            // Skipped rows are tinted and unchanged rows greyed, so the rows that will change
            // stand out.
            if (item.action == ImportAction::Skip) {
                cell->setForeground(QColor(0xA0, 0x30, 0x00));
            } else if (item.action == ImportAction::Unchanged) {
                cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            }
            T_Items->setItem(static_cast<int>(i), c, cell);
        }
    }
    T_Items->resizeColumnsToContents();
    L_Summary->setText(qtext(importSummaryText(items)));
    L_Refusal->setText(qtext(plan.refusal));
    L_Refusal->setVisible(!plan.refusal.empty());
    const ImportCounts counts = countItems(items);
    // Import is enabled only when there is no refusal and at least one row is added or updated. A
    // plan of only Unchanged and Skip rows cannot be imported.
    Btn_Import->setEnabled(plan.refusal.empty() && counts.added + counts.updated > 0);
    // Enter triggers Import only while it is enabled.
    Btn_Import->setDefault(Btn_Import->isEnabled());
}

void ImportPreview::offerChoice(const GroupAddressFile& file, bool secureChoice,
                                std::function<PreviewPlan(const PreviewChoice&)> replan) {
    m_replan = std::move(replan);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    T_Ranges = new QTreeWidget(side);
    T_Ranges->setObjectName(QStringLiteral("T_Ranges"));
    T_Ranges->setHeaderLabel(qtext(langText(kTextRanges)));
    sideLayout->addWidget(T_Ranges, 1);
    C_IncludeSecure = new QCheckBox(qcaption(langText(kTextIncludeSecure)), side);
    C_IncludeSecure->setObjectName(QStringLiteral("C_IncludeSecure"));
    C_IncludeSecure->setToolTip(qtext(langText(kTextIncludeSecureHint)));
    C_IncludeSecure->setVisible(secureChoice);
    sideLayout->addWidget(C_IncludeSecure);

    // The tree shows the main and middle groups; a deeper range goes with its middle group.
    const auto& ranges = file.rangeTree;
    // Maps each range of rangeTree to the index of the tree item whose check state decides it; -1
    // means no item decides it, and choiceChanged then always takes that range.
    m_shownRange.assign(ranges.size(), -1);
    std::vector<QTreeWidgetItem*> items(ranges.size(), nullptr);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const GroupRangeInfo& range = ranges[i];
        if (range.level > 2) {
            // A range deeper than level 2 takes over its parent's mapping, so a level-4 range
            // under a level-3 one ends up at their middle group. The parent's entry must already
            // be filled, which means parents come earlier in rangeTree; otherwise the range gets
            // -1.
            m_shownRange[i] = range.parent >= 0 ? m_shownRange[static_cast<std::size_t>(range.parent)] : -1;
            continue;
        }
        m_shownRange[i] = static_cast<int>(i);
        std::string label = range.name;
        // The address prefix is added only for styles other than Free and when the range has an
        // end. Free-style names appear without any address.
        if (file.style != GroupAddressStyle::Free && range.end > 0) {
            // The group's address: "1" for a main group, "1/2" for a middle group.
            const std::string main = std::to_string((range.start >> 11) & 31);
            // The main group is taken from bits 11 to 15 and the middle group from bits 8 to 10.
            // For example, start 0x0A00 (2560) gives 2560>>11 = 1 and (2560>>8)&7 = 2, so the
            // label is "1/2". In TwoLevel style only "1" is shown, even for a middle group.
            label = (range.level == 1 || file.style == GroupAddressStyle::TwoLevel
                         ? main
                         : main + "/" + std::to_string((range.start >> 8) & 7)) +
                    "  " + label;
        }
        auto* item =
            new QTreeWidgetItem(QStringList{qtext(label + " (" + std::to_string(range.addresses) + ")")});
        // Auto-tristate makes the parent items follow their children. Unticking one middle group
        // leaves its main group partly checked.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Checked);
        // The range index is stored in the item and read back in choiceChanged. The order in which
        // the tree is traversed therefore does not matter.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        // A range whose parent has no item of its own goes to the top level rather than being
        // dropped.
        if (range.parent >= 0 && items[static_cast<std::size_t>(range.parent)] != nullptr) {
            items[static_cast<std::size_t>(range.parent)]->addChild(item);
        } else {
            T_Ranges->addTopLevelItem(item);
        }
        items[i] = item;
    }
    T_Ranges->expandAll();

    // The table and its side by side; the side keeps its width when the window grows.
    auto* splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("S_Preview"));
    // T_Items is moved out of the dialog's layout into the splitter, and the splitter is inserted
    // at index 2 (after L_File and L_Note), which is where the table was.
    layout->removeWidget(T_Items);
    splitter->addWidget(side);
    splitter->addWidget(T_Items);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 740});
    layout->insertWidget(2, splitter, 1);
    // The side panel is hidden when there are no ranges and no secure choice. The table then fills
    // the window as in a plain preview.
    side->setVisible(!ranges.empty() || secureChoice);
    T_Ranges->setVisible(!ranges.empty());
    resize(1060, 560);

    // Several items change at once when a group is ticked: one plan for all of them.
    m_replanTimer = new QTimer(this);
    m_replanTimer->setSingleShot(true);
    m_replanTimer->setInterval(0);
    connect(m_replanTimer, &QTimer::timeout, this, &ImportPreview::choiceChanged);
    // Ticking a main group makes auto-tristate emit itemChanged once for each child. Every signal
    // restarts the zero-interval single-shot timer, so choiceChanged runs once, after the event
    // loop has delivered all of them.
    connect(T_Ranges, &QTreeWidget::itemChanged, m_replanTimer, qOverload<>(&QTimer::start));
    connect(C_IncludeSecure, &QCheckBox::toggled, m_replanTimer, qOverload<>(&QTimer::start));
}

void ImportPreview::done(int result) {
    // A change whose timer has not fired yet is planned now, before the dialog closes, so the plan
    // the caller reads afterwards matches the last ticks.
    if (m_replanTimer != nullptr && m_replanTimer->isActive()) {
        m_replanTimer->stop();
        choiceChanged();
    }
    QDialog::done(result);
}

void ImportPreview::choiceChanged() {
    // Without offerChoice there is nothing to re-plan, and C_IncludeSecure and T_Ranges are still
    // null.
    if (!m_replan) {
        return;
    }
    PreviewChoice choice;
    choice.includeSecure = C_IncludeSecure != nullptr && C_IncludeSecure->isChecked();
    // States default to Checked, and only ranges that own a tree item overwrite their entry.
    std::vector<Qt::CheckState> states(m_shownRange.size(), Qt::Checked);
    for (QTreeWidgetItemIterator it(T_Ranges); *it; ++it) {
        const int range = (*it)->data(0, Qt::UserRole).toInt();
        if (range >= 0 && static_cast<std::size_t>(range) < states.size()) {
            states[static_cast<std::size_t>(range)] = (*it)->checkState(0);
        }
    }
    // A group's own addresses come unless the group is unticked (partly ticked: some of its groups
    // are chosen, and its own addresses with them).
    choice.ranges.resize(m_shownRange.size(), true);
    for (std::size_t i = 0; i < m_shownRange.size(); ++i) {
        const int shown = m_shownRange[i];
        // A range is taken unless its deciding item is fully unticked. A partly ticked main group
        // still brings its own addresses, and unmapped ranges (-1) always come.
        choice.ranges[i] = shown < 0 || states[static_cast<std::size_t>(shown)] != Qt::Unchecked;
    }
    // The callback returns the new plan; showPlan then refreshes the table, the summary, the
    // refusal and the Import button.
    showPlan(m_replan(choice));
}

PasswordDialog::PasswordDialog(QWidget* parent, const QString& file, bool again) : QDialog(parent) {
    setObjectName(QStringLiteral("FPasswordDialog"));
    setWindowTitle(qtext(langText(kTextPasswordCaption)));
    setModal(true);
    L_File = new QLabel(fileText(file), this);
    L_File->setObjectName(QStringLiteral("L_File"));
    L_File->setTextFormat(Qt::PlainText);
    L_File->setWordWrap(true);
    L_Prompt = new QLabel(qtext(langText(again ? kTextPasswordAgain : kTextPasswordPrompt)), this);
    L_Prompt->setObjectName(QStringLiteral("L_Prompt"));
    L_Prompt->setTextFormat(Qt::PlainText);
    L_Prompt->setWordWrap(true);
    if (again) {
        L_Prompt->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold"));
    }
    E_Password = new QLineEdit(this);
    E_Password->setObjectName(QStringLiteral("E_Password"));
    E_Password->setEchoMode(QLineEdit::Password);
    // These hints keep the password out of on-screen keyboard prediction and suggestion.
    E_Password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    Btn_OK = new QPushButton(qtext(langText(kTextOK)), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setDefault(true);
    Btn_Cancel = new QPushButton(qtext(langText(kTextCancel)), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_File);
    layout->addWidget(L_Prompt);
    layout->addWidget(E_Password);
    layout->addLayout(buttons);
    // Focus starts in the field, so the user can type the password and press Enter, which triggers
    // the default OK button.
    E_Password->setFocus();
    resize(460, sizeHint().height());
}

std::string PasswordDialog::password() const {
    // QString::toStdString gives UTF-8, so non-ASCII passwords reach the reader as UTF-8 bytes.
    return E_Password->text().toStdString();
}

void setImportFileChooser(ImportFileChooser chooser) {
    fileChooser() = std::move(chooser);
}

void setImportPreviewAnswer(ImportPreviewAnswer answer) {
    previewAnswer() = std::move(answer);
}

void setImportPasswordAnswer(ImportPasswordAnswer answer) {
    passwordAnswer() = std::move(answer);
}

namespace {

// Reads an ETS project, asking for its password while it is protected and the password given is
// wrong. Nothing when the user cancels or the project is refused (the refusal is shown).
std::optional<KnxProjectRead> readProjectAsking(QWidget* parent, const QString& file,
                                                const std::string& bytes) {
    // A large project with its key derivation takes a moment: the cursor says so.
    auto readWaiting = [&](const std::optional<std::string>& password) {
        // The override cursor is restored right after each read, for both the first read and every
        // password retry.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        KnxProjectRead read = readKnxProject(bytes, password);
        QApplication::restoreOverrideCursor();
        return read;
    };
    KnxProjectRead read = readWaiting(std::nullopt);
    // Loops until the project either opens or fails for a reason other than the password. Each
    // wrong password shows the dialog again with the "again" prompt.
    while (read.status == KnxProjectStatus::PasswordNeeded ||
           read.status == KnxProjectStatus::WrongPassword) {
        PasswordDialog dialog(parent, file, read.status == KnxProjectStatus::WrongPassword);
        // The password seam lets tests answer without a modal loop; false means cancel, and the
        // whole import then stops silently.
        const bool given = passwordAnswer() ? passwordAnswer()(dialog) : dialog.exec() == QDialog::Accepted;
        if (!given) {
            return std::nullopt;
        }
        std::string password = dialog.password();
        read = readWaiting(password);
        // The local copy of the password is overwritten once it has been used.
        std::fill(password.begin(), password.end(), '\0');
    }
    if (!read.ok()) {
        // The refusal message starts with the path and a line break, e.g. "C:\p\a.knxproj:"
        // followed by the reader's message.
        dialogs().error(parent, QDir::toNativeSeparators(file) + QStringLiteral(":\n") + qtext(read.message));
        return std::nullopt;
    }
    return read;
}

// Joins the lines with newlines and no leading break when `first` is empty. For example, "" with
// {"a", "b"} gives "a\nb", and "n" with {"a"} gives "n\na".
std::string noteOf(const std::string& first, const std::vector<std::string>& warnings) {
    std::string note = first;
    for (const std::string& warning : warnings) {
        note += (note.empty() ? "" : "\n") + warning;
    }
    return note;
}

} // namespace

void importGroupAddresses(QWidget* parent, const std::vector<KnxRow>& tableRows,
                          const std::function<void(const KnxImportPlan&)>& apply) {
    const auto chosen = chooseAndRead(parent, kTextEtsFilter);
    if (!chosen) {
        return;
    }
    const QString& file = chosen->first;
    const std::string& bytes = chosen->second;
    // A project is a zip archive; an export is text.
    std::optional<KnxProjectRead> project;
    // The zip test decides the reader: zip bytes go to the project reader (which may ask for a
    // password), anything else to the text export reader.
    if (looksLikeZip(bytes)) {
        project = readProjectAsking(parent, file, bytes);
        if (!project) {
            return;
        }
    }
    GroupAddressFile addresses;
    if (project) {
        addresses = std::move(project->file);
    } else {
        auto export_ = readGroupAddressExport(bytes);
        if (!export_) {
            dialogs().error(parent, qtext(export_.error()));
            return;
        }
        addresses = std::move(*export_);
    }
    // The LoRaWAN rules as saved: their bytes are not given to the KNX rules.
    const SharedState& state = shared();
    const auto lora = readLoRaWANDocument(state.File_LoRaWAN_Gateway, Is_a_Master(state.File_ParGen));
    // An incomplete LoRaWAN document stops the import before any plan is built, and its error text
    // is appended to the message.
    if (!lora.complete()) {
        dialogs().error(parent, qtext(langText(kTextLoRaIncomplete) + " " + lora.error));
        return;
    }
    const std::vector<bool> loraBytes = loraUsedBytes(lora.data);
    const std::string source = gatewayKnxAddress(state.File_ParGen);
    const std::string note = project ? knxProjectNote(*project) : std::string();

    // The first plan takes every range. Secure entries are left to KnxImportOptions' default,
    // since no options are passed.
    KnxImportPlan plan = planKnxImport(tableRows, addresses, loraBytes, source);
    ImportPreview preview(plan.items, plan.refusal, parent, file, noteOf(note, plan.warnings));
    if (project) {
        // The Data Secure check box is offered only when at least one address is secure.
        const bool anySecure = std::any_of(addresses.entries.begin(), addresses.entries.end(),
                                           [](const GroupAddressEntry& e) { return e.secure; });
        // The lambda captures `plan`, `addresses` and `note` by reference and assigns `plan` on
        // every re-plan. After the dialog closes, `plan` holds the last plan shown, and that plan
        // is checked and applied. All three outlive the preview because it is a local here.
        preview.offerChoice(addresses, anySecure, [&](const PreviewChoice& choice) {
            plan = planKnxImport(tableRows, keepRanges(addresses, choice.ranges), loraBytes, source,
                                 KnxImportOptions{choice.includeSecure});
            return PreviewPlan{plan.items, plan.refusal, noteOf(note, plan.warnings)};
        });
    }
    const bool accepted = previewAnswer() ? previewAnswer()(preview) : preview.exec() == QDialog::Accepted;
    const ImportCounts counts = countItems(plan.items);
    // The same conditions that disable Import are checked again, because a seam's answer can
    // accept regardless of the button.
    if (!accepted || plan.refused() || counts.added + counts.updated == 0) {
        return;
    }
    apply(plan);
    reportApplied(parent, plan.items);
}

void importDeviceFile(QWidget* parent, const DeviceList& devices, bool modeMaster,
                      const std::function<void(const DeviceImportPlan&)>& apply) {
    importFromFile<DeviceImportPlan>(
        parent, kTextDeviceFilter, langText(kTextDeviceNote),
        [&](const std::string& bytes) -> Result<DeviceImportPlan> {
            const auto rows = readDeviceCsv(bytes);
            if (!rows) {
                return rows.failure();
            }
            return planDeviceImport(devices, *rows, modeMaster);
        },
        apply);
}

void exportDeviceFile(QWidget* parent, const DeviceList& devices) {
    QString file = chooseFile(parent, true, kTextDeviceFilter);
    if (file.isEmpty()) {
        return;
    }
    // The suffix test ignores case, so "devices.CSV" is kept as it is and "devices" becomes
    // "devices.csv".
    if (!file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        file += QStringLiteral(".csv");
    }
    // Written through writeFileAtomic; on failure the system's reason follows the message text,
    // and no success message is shown.
    if (const Status written = writeFileAtomic(toPath(file), deviceCsvText(devices)); !written) {
        dialogs().error(parent, qtext(langText(kTextNotWritten) + " " + written.errorText));
        return;
    }
    // The confirmation states the count from usedDeviceCount and names the file on a second line.
    dialogs().information(parent,
                          qtext(fillMessage(langText(kTextDevicesExported), {usedDeviceCount(devices)})) +
                              QLatin1Char('\n') + fileText(file));
}

} // namespace fabricor
