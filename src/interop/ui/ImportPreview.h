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

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QTreeWidget;

namespace fabricor {

struct KnxImportPlan;
struct DeviceImportPlan;
struct GroupAddressFile;

// The import and export buttons' captions and tool tips.
inline constexpr int kTextImportEtsButton = 5700;
inline constexpr int kTextImportEtsHint = 6129;
inline constexpr int kTextImportDevicesButton = 5702;
inline constexpr int kTextImportDevicesHint = 5703;
inline constexpr int kTextExportDevicesButton = 5704;
inline constexpr int kTextExportDevicesHint = 5705;

// What an import will do, as the preview shows it.
struct PreviewPlan {
    std::vector<ImportItem> items;
    std::string refusal;
    std::string note;
};

// The user's choice in a project's preview: one flag per range of the file's rangeTree, and whether
// Data Secure addresses come too.
struct PreviewChoice {
    std::vector<bool> ranges;
    bool includeSecure = false;
};

class ImportPreview : public QDialog {
    Q_OBJECT
public:
    // `refusal` not empty: the import cannot go on; it is shown and Import is disabled.
    ImportPreview(const std::vector<ImportItem>& items, const std::string& refusal, QWidget* parent = nullptr,
                  const QString& file = {}, const std::string& note = {});

    // An ETS project's preview: its main and middle groups as a tree with check boxes and counts
    // (deeper ranges go with their middle group), and, when `secureChoice`, a check box for the Data
    // Secure addresses. Each change of the choice plans again through `replan`.
    void offerChoice(const GroupAddressFile& file, bool secureChoice,
                     std::function<PreviewPlan(const PreviewChoice&)> replan);

    // Import with a change of the choice still pending plans it first.
    void done(int result) override;

private:
    void showPlan(const PreviewPlan& plan);
    void choiceChanged();

    QLabel* L_File;
    QLabel* L_Note;
    QTreeWidget* T_Ranges = nullptr;
    QCheckBox* C_IncludeSecure = nullptr;
    QTableWidget* T_Items;
    QLabel* L_Summary;
    QLabel* L_Refusal;
    QPushButton* Btn_Import;
    QPushButton* Btn_Cancel;
    QTimer* m_replanTimer = nullptr;
    std::vector<int> m_shownRange; // per range of the file: the range whose tree item decides it
    std::function<PreviewPlan(const PreviewChoice&)> m_replan;
};

// The password of a protected ETS project: a masked field with OK and Cancel. `again`: the password
// given before was wrong, and the prompt says so.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(QWidget* parent, const QString& file, bool again);
    std::string password() const;

private:
    QLabel* L_File;
    QLabel* L_Prompt;
    QLineEdit* E_Password;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
};

// Test seams: a file chooser (the default opens the system's file dialog; `save` for the export)
// and the preview's answer (the default shows the preview modally).
using ImportFileChooser = std::function<QString(QWidget* parent, bool save, const QString& filter)>;
using ImportPreviewAnswer = std::function<bool(ImportPreview& preview)>;
// The password dialog's answer (the default shows it modally): true for OK.
using ImportPasswordAnswer = std::function<bool(PasswordDialog& dialog)>;
void setImportFileChooser(ImportFileChooser chooser);
void setImportPreviewAnswer(ImportPreviewAnswer answer);
void setImportPasswordAnswer(ImportPasswordAnswer answer);

// "Import ETS...": asks for an ETS export or project (.knxproj; a protected one's password in a
// masked field, asked again when wrong), plans it against the KNX table's rows (and the saved LoRaWAN
// rules and communication parameters of the project), shows the preview (for a project with its
// ranges and the Data Secure choice) and on Import hands the plan to `apply`, which puts it into the
// table.
void importGroupAddresses(QWidget* parent, const std::vector<KnxRow>& tableRows,
                          const std::function<void(const KnxImportPlan&)>& apply);
// "Import devices...": the same for a device file and the LoRaWAN window's device list.
void importDeviceFile(QWidget* parent, const DeviceList& devices, bool modeMaster,
                      const std::function<void(const DeviceImportPlan&)>& apply);
// "Export devices...": asks for a file (a name without ".csv" gets it) and writes the used devices
// into it; the confirmation names the file.
void exportDeviceFile(QWidget* parent, const DeviceList& devices);

} // namespace fabricor
