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
//
// "Go live..." feeds the run from the network: a LoRaWAN gateway's packet forwarder sends the frames,
// the twin (a LiveTwin, on threads of its own) plays them, and the window takes what it reports in
// batches on a timer, so a flood never holds the interface. "Stop" ends the live run and the window
// goes on with the twin as the run left it.
#include "gui/LangWindow.h"
#include "twin/GatewayTwin.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QThread;
class QTimer;

namespace fabricor::twin {
class LiveTwin;
struct LiveCounters;
} // namespace fabricor::twin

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

    // The log shows at most this many events, the newest; the run keeps every event.
    static constexpr std::size_t kLogRowsShown = 1000;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct LiveInbox;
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
    void showAdded(std::vector<twin::EventResult> results);
    void updateLogTitle();
    std::size_t firstShownEvent() const { return m_events.size() - m_results.size(); }
    std::string deviceName(int number) const;
    bool rebuildTwin();
    void goLive();
    void stopLive(bool quiet = false);
    void takeLiveReports();
    void updateLiveStatus();
    void showLiveFigures();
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
    QPushButton* m_goLive;
    QPushButton* m_stopLive;
    QLabel* m_liveStatus; // the live run's figures

    std::unique_ptr<twin::GatewayTwin> m_twin;
    QString m_problem; // why there is no twin
    // The run: each event played, and the outcomes of the last ones (kLogRowsShown at most, one per
    // row of the log; m_results.back() is m_events.back()'s).
    std::vector<twin::TwinEvent> m_events;
    std::vector<twin::EventResult> m_results;
    std::vector<std::vector<std::string>> m_changes; // per row, what the last reload changed
    QThread* m_sending = nullptr;
    FileChooser m_chooseFile;
    SaveChooser m_chooseSave;

    // The live run: the twin is its while it runs, and comes back at "Stop".
    std::unique_ptr<twin::LiveTwin> m_live;
    std::shared_ptr<LiveInbox> m_inbox; // what the live run reports, taken on the GUI thread
    QTimer* m_takeTimer;
    QTimer* m_statusTimer;
    std::filesystem::path m_liveProjectDir;
    QString m_liveListen;                         // the address the run listens on, its port bound
    QString m_liveKnx;                            // the KNX/IP interface of the run, empty: none
    std::map<int, std::string> m_liveDeviceNames; // the twin's device names, while it is the run's
    std::array<std::uint8_t, twin::kArrayBytes> m_liveArray{}; // the array as the reports left it
    QString m_liveMessage;                                     // the last thing the run logged
    std::uint64_t m_pullsSeen = 0;
    QString m_lastPull;                                // the time a PULL_DATA was last seen
    std::unique_ptr<twin::LiveCounters> m_liveFigures; // the run's last figures, kept after "Stop"
};

} // namespace fabricor
