#pragma once
// The import preview: the file read, what an import will add, update, leave and skip (and why),
// what the import does to every row besides (`note`), with Import and Cancel; and the import and export
// actions of the KNX and LoRaWAN windows, which read the file, plan with the core calls of src/interop, show
// the preview and hand the plan to the window.
#include "interop/ImportReport.h"
#include "knx/KnxRules.h"
#include "lorawan/LoRaWANModel.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace fabricor {

struct KnxImportPlan;
struct DeviceImportPlan;

// The import and export buttons' captions and tool tips.
inline constexpr int kTextImportEtsButton = 5700;
inline constexpr int kTextImportEtsHint = 5701;
inline constexpr int kTextImportDevicesButton = 5702;
inline constexpr int kTextImportDevicesHint = 5703;
inline constexpr int kTextExportDevicesButton = 5704;
inline constexpr int kTextExportDevicesHint = 5705;

class ImportPreview : public QDialog {
    Q_OBJECT
public:
    // `refusal` not empty: the import cannot go on; it is shown and Import is disabled.
    ImportPreview(const std::vector<ImportItem>& items, const std::string& refusal, QWidget* parent = nullptr,
                  const QString& file = {}, const std::string& note = {});

private:
    QLabel* L_File;
    QLabel* L_Note;
    QTableWidget* T_Items;
    QLabel* L_Summary;
    QLabel* L_Refusal;
    QPushButton* Btn_Import;
    QPushButton* Btn_Cancel;
};

// Test seams: a file chooser (the default opens the system's file dialog; `save` for the export)
// and the preview's answer (the default shows the preview modally).
using ImportFileChooser = std::function<QString(QWidget* parent, bool save, const QString& filter)>;
using ImportPreviewAnswer = std::function<bool(ImportPreview& preview)>;
void setImportFileChooser(ImportFileChooser chooser);
void setImportPreviewAnswer(ImportPreviewAnswer answer);

// "Import ETS...": asks for an ETS export, plans it against the KNX table's rows (and the saved
// LoRaWAN rules and communication parameters of the project), shows the preview and on Import hands
// the plan to `apply`, which puts it into the table.
void Import_ETS(QWidget* parent, const std::vector<KnxRow>& tableRows,
                const std::function<void(const KnxImportPlan&)>& apply);
// "Import devices...": the same for a device file and the LoRaWAN window's device list.
void Import_Devices(QWidget* parent, const DeviceList& devices, bool modeMaster,
                    const std::function<void(const DeviceImportPlan&)>& apply);
// "Export devices...": asks for a file (a name without ".csv" gets it) and writes the used devices
// into it; the confirmation names the file.
void Export_Devices(QWidget* parent, const DeviceList& devices);

} // namespace fabricor
