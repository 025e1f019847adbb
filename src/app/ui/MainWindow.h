#pragma once
// The main window: the start sequence, the numbered steps of the configuration work, the settings
// file, the active configuration and the hub that opens every other window.
#include "common/BaseFolder.h"
#include "gui/LangWindow.h"
#include "update/ProcessLauncher.h"

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QUrl;

namespace fabricor {

class EchoProbe;
class HttpGetter;
class NewProjectDialog;
class OpenProjectDialog;
class VersionTimer;

// A window created when it is first opened, shown modally from the main window and given its texts
// again on every language change once it exists (a window created later starts in the current
// language). `lang` is null for a window without language texts.
struct AppWindow {
    QDialog* dialog = nullptr;
    LangWindow* lang = nullptr;

    template <class W> static AppWindow of(W* window) {
        AppWindow slot;
        slot.dialog = window;
        if constexpr (std::is_base_of_v<LangWindow, W>) {
            slot.lang = window;
        }
        return slot;
    }
};

// Every window after the main window, in the order windows() creates them. A window not opened yet
// is empty; the main window creates it when its button is first pressed.
struct AppWindows {
    AppWindow loRaWanGateway; // LoRaWANDevicesWindow
    NewProjectDialog* newProject = nullptr;
    OpenProjectDialog* openConf = nullptr;
    AppWindow about;       // AboutBox
    AppWindow softOptions; // OptionsDialog
    AppWindow boot;        // UpdateWindow, the device update window
    AppWindow parGen;      // CommunicationWindow, the communication parameters
    AppWindow knxAccess;   // KnxRulesWindow
    AppWindow dataArray;   // DataArrayWindow, the data-array map
    AppWindow gatewayTwin; // GatewayTwinWindow, the twin of the gateway's rule engine
};

// The outside effects the main window and the windows it creates use; an empty entry takes the
// real one.
struct MainWindowServices {
    std::function<void(const QUrl&)> openUrl;  // web pages: the system's browser
    std::unique_ptr<HttpGetter> versionGetter; // the maker's version service
    ProcessLauncher* launcher = nullptr;       // runs the updater; one for the whole program
    EchoProbe* probe = nullptr;                // the update window's echo check
    WritableProbe writableFolder;      // can the program's folder be written (a real probe when empty)
    std::filesystem::path userDataDir; // the user's data folder (the platform's when empty)
};

class MainWindow : public QWidget, public LangWindow {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // Runs the start sequence with `exeDir` as the program's folder, then creates the other
    // windows. `openUrl` opens web pages (the system's browser when empty).
    explicit MainWindow(const std::filesystem::path& exeDir, UrlOpener openUrl = {},
                        QWidget* parent = nullptr);
    MainWindow(const std::filesystem::path& exeDir, MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    void retranslate() override;
    // Every window applies its texts again, the main window first.
    void Change_Language();
    // Compiles the active configuration into the two images, writes them into the project's
    // "bin" folder and opens the update window. Any failure is shown and stops it before the
    // update window opens.
    void Update_Device();
    // Runs the program `NomeSW` (absolute path) with the arguments `Parameter`, without a shell,
    // in the program's folder; `tipo` true starts it without a window of its own. Returns when the
    // program has ended or after `limitMs`; a program still running then is left running. With a
    // `stopFile`, the waiting window offers "Stop", which puts that file down for the program.
    LaunchOutcome Start_Program(const std::filesystem::path& NomeSW,
                                const std::vector<std::string>& Parameter = {}, bool tipo = false,
                                int limitMs = kStartProgramLimitMs,
                                const std::filesystem::path& stopFile = {});
    // Writes the settings file; shows the error and answers false when it cannot be written.
    bool Save_Setting();
    // Every later window, creating those not opened yet (in the order of AppWindows).
    AppWindows& windows() {
        createWindows();
        return m_windows;
    }
    // The later windows as they are: the ones not opened yet are empty.
    const AppWindows& createdWindows() const { return m_windows; }
    // The launcher shared with the update window.
    ProcessLauncher& launcher() { return *m_launcher; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const std::filesystem::path& exeDir);
    void createLayout();
    enum class Later {
        LoRaWAN,
        NewProject,
        OpenProject,
        About,
        Options,
        Update,
        ParGen,
        Knx,
        DataArray,
        GatewayTwin
    };
    // Creates the window when it does not exist yet (the data-array map with the two rule
    // editors it opens rules in).
    void createWindow(Later which);
    void createWindows();
    void openDataArray();
    void openGatewayTwin();
    void Create_New_Project();
    void Open_Project();
    void showActiveConfiguration();
    bool showModal(const AppWindow& window);

    // The one handler of every button of the window.
    void onButton(QObject* sender);
    // One tick of the version timer (a check now, then one every two hours).
    void Timer_UpdateTimer();
    // Shows or hides LL_Update after a version check.
    void showVersionResult(bool newer);
    void onLogo();
    void onUpdateLink(const QString& link);

    // The window's controls (their object names are the same).
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QFrame* Shape2 = nullptr;
    QLabel* L_Name_Conf = nullptr;
    QLabel* L_Name_Conf_L2 = nullptr;
    QLabel* L_Begin = nullptr;
    QPushButton* Btn_Info = nullptr;
    QPushButton* Btn_Opz = nullptr;
    QPushButton* Btn_Close = nullptr;
    QLabel* L_Step[8] = {}; // L_Step_1 .. L_Step_8
    QPushButton* Btn_New = nullptr;
    QPushButton* Btn_Open = nullptr;
    QPushButton* Btn_Prm_Gen = nullptr;
    QPushButton* Btn_LoRaWAN_Access = nullptr;
    QPushButton* Btn_KNX_Access = nullptr;
    QPushButton* Btn_CreateBin = nullptr;
    QPushButton* dataArrayButton = nullptr;
    QPushButton* gatewayTwinButton = nullptr;
    QLabel* L_Quillon = nullptr;
    QFrame* Shape1 = nullptr;
    QLabel* LL_Update = nullptr;
    VersionTimer* Timer_Update = nullptr;

    AppWindows m_windows;
    MainWindowServices m_services;
    UrlOpener m_openUrl;
    std::unique_ptr<ProcessLauncher> m_ownLauncher;
    ProcessLauncher* m_launcher = nullptr;
    QString m_updateLink;
    bool m_centred = false;
};

} // namespace fabricor
