#pragma once
// The "Gateway Twin" window: plays a LoRaWAN frame or a KNX telegram the user pastes through the
// twin of the active project (the same core calls as `fabricor-cli twin`), one row of the event log
// per event, the data array with the bytes the selected event changed lit, and that event's rule
// results, telegrams and downlinks as selectable text. "Send to KNX/IP..." puts the selected
// event's telegrams on a KNXnet/IP interface through the twin's tunnel client.
//
// The kind of event follows from the text (GA=HEX a KNX telegram, a frame's MHDR a join or a data
// frame); the kind list is a choice only where the text cannot tell (a KNX write or response).
//
// The window is not modal: beside it the rules can be edited and saved, and "Reload Project" builds
// the twin anew from the documents as saved and plays the run's events again on it, marking the
// events whose outcome changed and naming what changed. A run is never thrown away without a
// question (Close, Escape); it can be saved as an events file and as an ETS telegram log.
#include "gui/LangWindow.h"
#include "twin/GatewayTwin.h"

#include <QDialog>
#include <QString>

#include <array>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QThread;

namespace fabricor {

// The caption and tool tip of the buttons that open this window (main window, Data Array window).
inline constexpr int kTextGatewayTwinButton = 5851;
inline constexpr int kTextGatewayTwinHint = 5852;

// The data-array grid the window draws in: the Data Array window's grid, given by the host (a
// subsystem does not include another subsystem's windows; app/ wires them).
class TwinArrayGrid {
public:
    virtual ~TwinArrayGrid() = default;
    // The grid with its controls (used ranges only, values) and legend; the window lays it out.
    virtual QWidget* widget() = 0;
    // Its texts in the language chosen.
    virtual void retranslate() {}
    // The array as it is now, for cells that show their values.
    virtual void showValues(const std::array<std::uint8_t, twin::kArrayBytes>& values) { (void)values; }
    // Colours the bytes by the rules of the project in `projectDir` (empty path: no project).
    virtual void showProject(const std::filesystem::path& projectDir) = 0;
    // A byte an event changed and the line its tool tip adds (its value before and after).
    struct LitByte {
        int byte = 0;
        QString tip;
    };
    // Lights these bytes (none: nothing lit).
    virtual void light(const std::vector<LitByte>& bytes) = 0;
};

class GatewayTwinWindow : public QDialog, public LangWindow {
    Q_OBJECT
public:
    // `grid` may be null: the window then shows no grid.
    explicit GatewayTwinWindow(QWidget* parent = nullptr, std::unique_ptr<TwinArrayGrid> grid = nullptr);
    ~GatewayTwinWindow() override;

    void retranslate() override;
    // Asks for the events file "Load Events..." plays (empty: none chosen); a file dialog by default.
    using FileChooser = std::function<QString(QWidget* parent)>;
    void setEventsFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Asks where "Save Events..." and "Save Telegram Log..." write (empty: cancelled); a file dialog
    // by default.
    enum class SavedFile { Events, TelegramLog };
    using SaveChooser = std::function<QString(QWidget* parent, SavedFile file)>;
    void setSaveFileChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }
    // Builds the twin anew from the active project's documents and plays the run's events again on
    // it (none: a fresh run).
    void reloadProject();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void play();
    void playEvents(std::vector<twin::TwinEvent> events);
    void loadEvents();
    void saveEvents();
    void saveTelegramLog();
    void saveFile(SavedFile which, const std::string& content);
    void clearRun();
    void refillLog();
    void recogniseKind();
    bool kindChoosable() const;
    void sendToKnx();
    void sendFinished(const QString& where, int count, const Status& status);
    void addLogRow(const twin::EventResult& result);
    void showSelected();
    void updateKindHint();
    void fitLogColumns();
    void updateButtons();
    const twin::EventResult* selected() const;
    QString logText(const twin::EventResult& result, int column) const;
    QString detailsText(const twin::EventResult& result) const;
    std::filesystem::path settingsFile() const;

    std::unique_ptr<TwinArrayGrid> m_grid;
    QLabel* m_modelNote;
    QLabel* m_project;
    QLabel* m_kindLabel;
    QComboBox* m_kind;
    QLineEdit* m_event;
    QPushButton* m_play;
    QPushButton* m_loadEvents;
    QPushButton* m_reload;
    QPushButton* m_clear;
    QLabel* m_logTitle;
    QTableWidget* m_log;
    QLabel* m_detailsTitle;
    QPlainTextEdit* m_details;
    QLabel* m_sendStatus;
    QLabel* m_runStatus; // what the last reload, load or save did
    QPushButton* m_saveEvents;
    QPushButton* m_saveLog;
    QPushButton* m_send;
    QPushButton* m_close;

    std::unique_ptr<twin::GatewayTwin> m_twin;
    QString m_problem;                     // why there is no twin
    std::vector<twin::TwinEvent> m_events; // the run: each event played, and its outcome
    std::vector<twin::EventResult> m_results;
    std::vector<std::vector<std::string>> m_changes; // per event, what the last reload changed
    QThread* m_sending = nullptr;
    FileChooser m_chooseFile;
    SaveChooser m_chooseSave;
};

} // namespace fabricor
