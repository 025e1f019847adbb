#include "interop/ui/ImportPreview.h"
#include "common/Utf8Path.h"

#include "common/AtomicFile.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "interop/DeviceCsv.h"
#include "interop/KnxImport.h"
#include "interop/ProjectImport.h"
#include "lang/StringTable.h"
#include "lorawan/LoRaWANDocument.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace fabricor {

namespace {

constexpr int kTextCaption = 5706;
constexpr int kTextImport = 5707;
constexpr int kTextCancel = 5303;      // the editor windows' own "Cancel"
constexpr int kTextFirstHeader = 5709; // Line, Action, Address / EUI, Name, Details
constexpr int kTextLoRaIncomplete = 5742;
constexpr int kTextExported = 5744;
constexpr int kTextEtsFilter = 5745;
constexpr int kTextDeviceFilter = 5746;
constexpr int kTextImported = 5748;
constexpr int kTextFile = 5971;
constexpr int kTextDeviceNote = 5972; // names cut to 16 characters, the fields that take defaults

ImportFileChooser& fileChooser() {
    static ImportFileChooser chooser;
    return chooser;
}
ImportPreviewAnswer& previewAnswer() {
    static ImportPreviewAnswer answer;
    return answer;
}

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
    ImportPreview preview(items, refusal, parent, file, note);
    if (previewAnswer()) {
        return previewAnswer()(preview);
    }
    return preview.exec() == QDialog::Accepted;
}

std::filesystem::path toPath(const QString& file) {
    return std::filesystem::path(file.toStdU16String());
}

void reportApplied(QWidget* parent, const std::vector<ImportItem>& items) {
    const ImportCounts counts = countItems(items);
    dialogs().information(parent,
                          qtext(fillMessage(langText(kTextImported), {counts.added, counts.updated})));
}

// One import: the file chosen and read, its plan (or the message why there is none), the preview,
// and on Import the plan applied and counted.
template <class Plan>
void importFromFile(QWidget* parent, int filterText, const std::string& note,
                    const std::function<Result<Plan>(const std::string& bytes)>& makePlan,
                    const std::function<void(const Plan&)>& apply) {
    const QString file = chooseFile(parent, false, filterText);
    if (file.isEmpty()) {
        return;
    }
    const auto bytes = readImportFile(toPath(file));
    if (!bytes) {
        dialogs().error(parent, qtext(bytes.error()));
        return;
    }
    const Result<Plan> plan = makePlan(*bytes);
    if (!plan) {
        dialogs().error(parent, qtext(plan.error()));
        return;
    }
    if (!confirm(parent, file, note, plan->items, plan->refusal) || plan->refused()) {
        return;
    }
    apply(*plan);
    reportApplied(parent, plan->items);
}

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

    T_Items = new QTableWidget(static_cast<int>(items.size()), 5, this);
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
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ImportItem& item = items[i];
        const QString texts[] = {QString::number(item.line), qtext(importActionText(item.action)),
                                 qtext(item.key), qtext(item.name), qtext(item.details)};
        for (int c = 0; c < 5; ++c) {
            auto* cell = new QTableWidgetItem(texts[c]);
            if (item.action == ImportAction::Skip) {
                cell->setForeground(QColor(0xA0, 0x30, 0x00));
            } else if (item.action == ImportAction::Unchanged) {
                cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            }
            T_Items->setItem(static_cast<int>(i), c, cell);
        }
    }
    T_Items->resizeColumnsToContents();
    T_Items->horizontalHeader()->setStretchLastSection(true);

    L_Summary = new QLabel(qtext(importSummaryText(items)), this);
    L_Summary->setObjectName(QStringLiteral("L_Summary"));
    L_Summary->setTextFormat(Qt::PlainText);
    L_Refusal = new QLabel(qtext(refusal), this);
    L_Refusal->setObjectName(QStringLiteral("L_Refusal"));
    L_Refusal->setTextFormat(Qt::PlainText);
    L_Refusal->setWordWrap(true);
    L_Refusal->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold"));
    L_Refusal->setVisible(!refusal.empty());

    Btn_Import = new QPushButton(qtext(langText(kTextImport)), this);
    Btn_Import->setObjectName(QStringLiteral("Btn_Import"));
    const ImportCounts counts = countItems(items);
    Btn_Import->setEnabled(refusal.empty() && counts.added + counts.updated > 0);
    Btn_Import->setDefault(Btn_Import->isEnabled());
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
}

void setImportFileChooser(ImportFileChooser chooser) {
    fileChooser() = std::move(chooser);
}

void setImportPreviewAnswer(ImportPreviewAnswer answer) {
    previewAnswer() = std::move(answer);
}

void Import_ETS(QWidget* parent, const std::vector<KnxRow>& tableRows,
                const std::function<void(const KnxImportPlan&)>& apply) {
    importFromFile<KnxImportPlan>(
        parent, kTextEtsFilter, {},
        [&](const std::string& bytes) -> Result<KnxImportPlan> {
            const auto export_ = readGroupAddressExport(bytes);
            if (!export_) {
                return export_.failure();
            }
            // The LoRaWAN rules as saved: their bytes are not given to the KNX rules.
            const SharedState& state = shared();
            const LoRaWANLoad lora =
                readLoRaWANGateway(state.File_LoRaWAN_Gateway, Is_a_Master(state.File_ParGen));
            if (!lora.complete()) {
                return Error{langText(kTextLoRaIncomplete) + " " + lora.problem.text()};
            }
            return planKnxImport(tableRows, *export_, loraUsedBytes(lora.devices),
                                 gatewayKnxAddress(state.File_ParGen));
        },
        apply);
}

void Import_Devices(QWidget* parent, const DeviceList& devices, bool modeMaster,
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

void Export_Devices(QWidget* parent, const DeviceList& devices) {
    QString file = chooseFile(parent, true, kTextDeviceFilter);
    if (file.isEmpty()) {
        return;
    }
    if (!file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        file += QStringLiteral(".csv");
    }
    if (const Status written = writeFileAtomic(toPath(file), deviceCsvText(devices)); !written) {
        dialogs().error(parent, qtext(langText(5749) + " " + written.errorText));
        return;
    }
    dialogs().information(parent, qtext(fillMessage(langText(kTextExported), {usedDeviceCount(devices)})) +
                                      QLatin1Char('\n') + fileText(file));
}

} // namespace fabricor
