#pragma once
// The update window: device address, what to load, read-back; checks the address by ICMP echo,
// writes the job file and runs the updater.
#include "gui/LangWindow.h"
#include "update/EchoCheck.h"
#include "update/ProcessLauncher.h"
#include "update/UpdateTarget.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fabricor {

// The outside effects the update window uses; a null entry takes the real one.
struct BootServices {
    EchoProbe* probe = nullptr;
    ProcessLauncher* launcher = nullptr;
    Clock* clock = nullptr;
};

class UpdateWindow : public QDialog, public LangWindow {
    Q_OBJECT
public:
    using Services = BootServices;

    explicit UpdateWindow(QWidget* parent = nullptr, Services services = {});
    ~UpdateWindow() override;

    void retranslate() override;
    // Closes the window; a running echo check ends with it.
    void reject() override;

    ProcessLauncher& launcher() { return *m_launcher; }
    // Runs the updater through `start` (the main window's Start_Program); empty: the launcher
    // runs it directly.
    void setStartProgram(std::function<LaunchOutcome(const LaunchRequest&)> start) {
        m_startProgram = std::move(start);
    }
    // The last echo check: whether the device answered, and how.
    const EchoOutcome& lastEcho() const { return m_lastEcho; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onShow();
    void onUpdate();
    bool Send_Ping();
    std::array<std::string, 4> addressTexts() const;
    void showResult(const LaunchOutcome& outcome);
    void arrangeButtons();
    // Places the panels one under the other; the result row takes the height its text needs.
    void layoutPanels();
    // The address as typed, kept as the one the window reopens with.
    void keepTypedAddress();
    // The start button's caption, for the option chosen.
    void updateStartCaption();
    // The line that says where the device will be after the update, for the option chosen and the
    // address typed.
    void showTarget();
    // Reads where the compiled configuration puts the device (bin/bank1.bin of the project).
    void readTarget();
    bool loadsConfiguration() const;

    int Form_Type = 1; // 1: update over Ethernet (UDP); 0: serial layout (not used by this model)
    int ping_res = 0;  // last echo attempt: 0 none yet, 1 reply with data, 2 reply without data
    EchoTiming echoTiming;
    int startProgramLimitMs = kStartProgramLimitMs;

    // The window's controls (their object names are the same).
    QFrame* P_Title;
    QLabel* L_SW_Code;
    QLabel* L_SW_Desc;
    QFrame* P_IP_Address;
    QLabel* L_IP_Address;
    QLineEdit* E_IP1;
    QLineEdit* E_IP2;
    QLineEdit* E_IP3;
    QLineEdit* E_IP4;
    QFrame* P_Eth_Search;
    QFrame* P_Options;
    QLabel* L_Update_Option;
    QComboBox* CB_Update_Options;
    QCheckBox* CB_Update_Option_Read_Back;
    QFrame* P_Button;
    QPushButton* Btn_Cancel;
    QPushButton* Btn_Update;
    QFrame* P_Serial;
    QFrame* P_Target;      // where the device will be: the address the configuration gives it
    QLabel* m_targetLabel; // "targetLabel"
    QLabel* m_movesLabel;  // "targetMovesLabel": the device will answer at another address
    QFrame* P_Result;      // the row of the updater's result, above the buttons; empty until then
    QLabel* m_resultLabel; // "resultLabel": the updater's result, whole: wrapped and selectable

    std::unique_ptr<EchoProbe> m_ownProbe;
    EchoProbe* m_probe;
    ProcessLauncher* m_launcher;
    std::function<LaunchOutcome(const LaunchRequest&)> m_startProgram;
    Clock* m_clock;
    bool m_echoRunning = false;
    bool m_abortEcho = false;
    EchoOutcome m_lastEcho;
    Result<UpdateTarget> m_target = Error{};
};

} // namespace fabricor
