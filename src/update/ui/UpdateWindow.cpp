/*
 * The dialog where the user types the device's address, chooses what to load (firmware and
 * configuration, firmware only, or configuration only) and starts the external updater. Opening it
 * (onShow) restores the last address and choices from the shared state, reads what the compiled
 * images set, and lays out the panels. Each change of option or of an octet refreshes the target
 * rows through showTarget. onUpdate runs its checks in a fixed order (updater not still running,
 * firmware file present, unsaved defaults confirmed, device answering the echo check), then stores
 * the choices, compiles the job and launches the updater. showResult shows the outcome, including
 * one the launcher reports later through onFinishedLater.
 */
#include "update/ui/UpdateWindow.h"

#include "common/Helpers.h"
#include "common/SharedState.h"
#include "common/Text.h"
#include "gui/Dialogs.h"
#include "gui/WindowLayout.h"
#include "lang/StringTable.h"
#include "update/JobFile.h"
#include "update/UpdateRoad.h"
#include "update/UpdateTexts.h"
#include "update/ui/ProcessLauncherQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <exception>
#include <utility>

namespace fabricor {

namespace {

// Fixed row heights in pixels that layoutPanels stacks at kClientWidth; with empty target and
// result rows the window is 69 + 49 + 72 + 40 = 230 pixels high.
constexpr int kClientWidth = 449;
constexpr int kTitleHeight = 69;
constexpr int kAddressHeight = 49;
constexpr int kOptionsHeight = 72;
constexpr int kButtonHeight = 40;
constexpr int kTextUpdateCaption = 1600;
constexpr int kTextUpdateDescription = 1601;
constexpr int kTextReadCaption = 1602;
constexpr int kTextReadDescription = 1603;
constexpr int kTextAddressLabel = 1606;
constexpr int kTextOptionsLabel = 1614;
// The combo box's indexes 0..2 follow this order: kTextStartCaption is indexed by it, and
// loadsConfiguration compares the index with UpdateOption::Firmware.
constexpr int kTextOptionBoth = 1615; // the update options, in the list's order
constexpr int kTextOptionFirmware = 1616;
constexpr int kTextOptionConfiguration = 1617;
constexpr int kTextReadBack = 1618;
constexpr int kTextCancel = 1619;
constexpr int kTextStartFirmware = 1620;    // the start button's original caption
constexpr int kTextCloseAfterUpdate = 5965; // the Cancel button's caption after a successful update
// The start button's caption for each option: firmware and configuration, firmware (the button's
// original caption), configuration.
constexpr int kTextStartCaption[] = {6064, kTextStartFirmware, 6066};

// The <qt> wrapper makes Qt show the tooltip as rich text, and escaping keeps any "<" or "&" in
// the string table's text literal instead of being read as markup.
QString tip(int index) {
    // Hints stay plain text: escaped inside a rich-text frame.
    return "<qt>" + qtext(langText(index)).toHtmlEscaped() + "</qt>";
}

QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* panel(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    return frame;
}

} // namespace

// Services left null get defaults: a probe owned by m_ownProbe, a QProcessLauncher that Qt deletes
// with this window as its parent, and the system clock. A probe or launcher passed in is only
// pointed to, never owned.
UpdateWindow::UpdateWindow(QWidget* parent, Services services) : QDialog(parent) {
    setObjectName("FBoot");
    if (services.probe == nullptr) {
        m_ownProbe = std::make_unique<IcmpEchoProbe>();
        services.probe = m_ownProbe.get();
    }
    m_probe = services.probe;
    m_launcher = services.launcher != nullptr ? services.launcher : new QProcessLauncher(this);
    m_clock = services.clock != nullptr ? services.clock : &systemClock();

    P_Title = panel(this, "P_Title");
    L_SW_Code = plainLabel(P_Title, "L_SW_Code");
    QFont big = L_SW_Code->font();
    big.setPixelSize(28);
    big.setBold(true);
    L_SW_Code->setFont(big);
    L_SW_Code->setGeometry(8, 2, 430, 36);
    L_SW_Desc = plainLabel(P_Title, "L_SW_Desc");
    L_SW_Desc->setGeometry(8, 42, 430, 20);

    P_IP_Address = panel(this, "P_IP_Address");
    L_IP_Address = plainLabel(P_IP_Address, "L_IP_Address");
    L_IP_Address->setGeometry(8, 14, 230, 20);
    // The four octet edits start at "0" and sit 49 pixels apart; the event filter lets a typed dot
    // move to the next one.
    QLineEdit** edits[] = {&E_IP1, &E_IP2, &E_IP3, &E_IP4};
    const char* editNames[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(P_IP_Address);
        edit->setObjectName(editNames[i]);
        edit->setText("0");
        edit->setAlignment(Qt::AlignCenter);
        edit->setGeometry(245 + i * 49, 12, 42, 24);
        edit->installEventFilter(this);
        *edits[i] = edit;
    }

    // P_Eth_Search and P_Serial are created hidden and are not among the panels that layoutPanels
    // stacks, so they never take room.
    P_Eth_Search = panel(this, "P_Eth_Search");
    P_Eth_Search->hide();

    P_Options = panel(this, "P_Options");
    L_Update_Option = plainLabel(P_Options, "L_Update_Option");
    L_Update_Option->setGeometry(8, 8, 300, 20);
    CB_Update_Options = new QComboBox(P_Options);
    CB_Update_Options->setObjectName("CB_Update_Options");
    CB_Update_Options->setGeometry(8, 32, 250, 26);
    CB_Update_Option_Read_Back = new QCheckBox(P_Options);
    CB_Update_Option_Read_Back->setObjectName("CB_Update_Option_Read_Back");
    CB_Update_Option_Read_Back->setGeometry(275, 34, 165, 22);
    CB_Update_Option_Read_Back->setChecked(true);

    // Where the device will be once the configuration is loaded, named before anything is sent.
    P_Target = panel(this, "P_Target");
    m_targetLabel = plainLabel(P_Target, "targetLabel");
    m_targetLabel->setWordWrap(true);
    m_targetLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_targetLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Below it, bold, when the device will answer at another address than the one typed.
    m_movesLabel = plainLabel(P_Target, "targetMovesLabel");
    m_movesLabel->setWordWrap(true);
    m_movesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_movesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_movesLabel->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; font-weight: bold; }"));

    // The outcome gets a row of its own across the window, so a long reason reads whole; it can be
    // selected and copied.
    P_Result = panel(this, "P_Result");
    m_resultLabel = plainLabel(P_Result, "resultLabel");
    m_resultLabel->setWordWrap(true);
    m_resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    P_Button = panel(this, "P_Button");
    Btn_Cancel = new QPushButton(P_Button);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setGeometry(203, 6, 115, 28);
    Btn_Update = new QPushButton(P_Button);
    Btn_Update->setObjectName("Btn_Update");
    Btn_Update->setGeometry(326, 6, 115, 28);
    Btn_Update->setDefault(false);
    Btn_Update->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);

    P_Serial = panel(this, "P_Serial");
    P_Serial->hide();

    connect(Btn_Cancel, &QPushButton::clicked, this, &UpdateWindow::reject);
    connect(Btn_Update, &QPushButton::clicked, this, &UpdateWindow::onUpdate);
    // Switching to firmware only also changes the target rows to the "address stays" text, so both
    // the caption and the target are refreshed.
    connect(CB_Update_Options, &QComboBox::currentIndexChanged, this, [this] {
        updateStartCaption();
        showTarget();
    });
    for (QLineEdit* edit : {E_IP1, E_IP2, E_IP3, E_IP4}) {
        // Every keystroke re-checks whether the device will answer elsewhere than at the address
        // typed.
        connect(edit, &QLineEdit::textChanged, this, [this] { showTarget(); });
    }
    // Called when an updater that run() left running past its limit ends later; it shows that
    // outcome in the result row.
    m_launcher->onFinishedLater = [this](const LaunchOutcome& outcome) { showResult(outcome); };

    retranslate();
    keepWindowLayout(this, FirstSize::Natural); // its place; its size follows the panels shown
}

UpdateWindow::~UpdateWindow() {
    // A launcher passed in may outlive this window, so its callback must not keep pointing at a
    // destroyed window.
    if (m_launcher != nullptr) {
        m_launcher->onFinishedLater = nullptr;
    }
}

void UpdateWindow::retranslate() {
    // Form_Type 1 selects the read captions; any other value selects the update captions.
    setWindowTitle(qtext(langText(Form_Type == 1 ? kTextReadCaption : kTextUpdateCaption)));
    L_SW_Desc->setText(qtext(langText(Form_Type == 1 ? kTextReadDescription : kTextUpdateDescription)));
    L_IP_Address->setText(qtext(langText(kTextAddressLabel)));
    L_Update_Option->setText(qtext(langText(kTextOptionsLabel)));
    // The index is taken before clear(), which empties the list and leaves it at -1; a -1 here
    // (the first call, on an empty list) falls back to 0.
    const int current = CB_Update_Options->currentIndex();
    CB_Update_Options->clear();
    CB_Update_Options->addItems({qtext(langText(kTextOptionBoth)), qtext(langText(kTextOptionFirmware)),
                                 qtext(langText(kTextOptionConfiguration))});
    // A language change keeps the chosen option; onShow sets it anyway.
    CB_Update_Options->setCurrentIndex(current >= 0 && current <= 2 ? current : 0);
    CB_Update_Option_Read_Back->setText(qcaption(langText(kTextReadBack)));
    Btn_Cancel->setText(qcaption(langText(kTextCancel)));
    updateStartCaption();
    QLineEdit* edits[] = {E_IP1, E_IP2, E_IP3, E_IP4};
    for (int i = 0; i < 4; ++i) {
        // Octet edits 1..4 take the hints 1621..1624 in order.
        edits[i]->setToolTip(tip(1621 + i));
    }
    CB_Update_Options->setToolTip(tip(1632));
    CB_Update_Option_Read_Back->setToolTip(tip(1633));
    Btn_Cancel->setToolTip(tip(1634));
    Btn_Update->setToolTip(tip(1635));
    showTarget();
}

void UpdateWindow::updateStartCaption() {
    const int option = CB_Update_Options->currentIndex();
    Btn_Update->setText(
        qcaption(langText(option >= 0 && option <= 2 ? kTextStartCaption[option] : kTextStartFirmware)));
    arrangeButtons();
}

bool UpdateWindow::loadsConfiguration() const {
    // Both "firmware and configuration" and "configuration" load the configuration, and so does an
    // empty list (-1); only the firmware option does not.
    return CB_Update_Options->currentIndex() != static_cast<int>(UpdateOption::Firmware);
}

void UpdateWindow::readTarget() {
    const SharedState& state = shared();
    // Without a project, m_target holds a default Error; its empty text makes showTarget leave the
    // target row blank.
    m_target = state.hasProject() ? readUpdateTarget(state.Project_Dir) : Result<UpdateTarget>(Error{});
}

void UpdateWindow::showTarget() {
    QString text;
    QString moves;
    // Four outcomes: firmware only gives the "address stays" text; a target read gives its text
    // plus, if it applies, the moves warning; a read that failed with a reason gives the "unknown"
    // text and that reason; otherwise both rows stay empty and layoutPanels collapses the row to
    // zero height.
    if (!loadsConfiguration()) {
        text = qtext(langText(kTextTargetKept));
    } else if (m_target) {
        text = qtext(updateTargetText(*m_target));
        // The warning needs a complete typed address; while the octets do not parse as one, no
        // moves line is shown.
        if (const auto typed = parseIpv4Parts(addressTexts()); typed && targetMovesAway(*m_target, *typed)) {
            moves = qtext(targetMovesText(*m_target));
        }
    } else if (!m_target.error().empty()) {
        text = qtext(langText(kTextTargetUnknown) + " " + m_target.error());
    }
    m_targetLabel->setText(text);
    m_movesLabel->setText(moves);
    // Before the window is visible, layout is left to onShow.
    if (isVisible()) {
        layoutPanels();
    }
}

void UpdateWindow::arrangeButtons() {
    // The two buttons keep their places at the right while their captions fit; a longer caption
    // widens its button to the left and the result label beside them gives way.
    constexpr int kRight = 441;
    constexpr int kGap = 8;
    // Example: an Update caption needing 140 pixels puts that button at x = 441 - 140 = 301, and a
    // 115-pixel Cancel at 301 - 8 - 115 = 178.
    const int updateWidth = std::max(115, Btn_Update->sizeHint().width());
    const int cancelWidth = std::max(115, Btn_Cancel->sizeHint().width());
    Btn_Update->setGeometry(kRight - updateWidth, 6, updateWidth, 28);
    Btn_Cancel->setGeometry(Btn_Update->x() - kGap - cancelWidth, 6, cancelWidth, 28);
}

void UpdateWindow::layoutPanels() {
    constexpr int kMargin = 8;
    const int labelWidth = kClientWidth - 2 * kMargin;
    // The result row is its wrapped label height plus 8 pixels of padding, or 0 when there is no
    // result text.
    const int resultHeight =
        m_resultLabel->text().isEmpty() ? 0 : m_resultLabel->heightForWidth(labelWidth) + 8;
    m_resultLabel->setGeometry(kMargin, 4, labelWidth, std::max(0, resultHeight - 8));
    const int lineHeight = m_targetLabel->text().isEmpty() ? 0 : m_targetLabel->heightForWidth(labelWidth);
    const int movesHeight = m_movesLabel->text().isEmpty() ? 0 : m_movesLabel->heightForWidth(labelWidth) + 4;
    m_targetLabel->setGeometry(kMargin, 2, labelWidth, lineHeight);
    // The moves label sits 4 pixels below the target label; its row share includes that gap.
    m_movesLabel->setGeometry(kMargin, 2 + lineHeight + 4, labelWidth, std::max(0, movesHeight - 4));
    m_movesLabel->setVisible(movesHeight > 0);
    // Example: a 32-pixel target text with no moves line gives a 40-pixel row; two empty labels
    // give 0.
    const int targetHeight = lineHeight + movesHeight == 0 ? 0 : lineHeight + movesHeight + 8;
    int y = 0;
    for (const auto& [panel, height] :
         {std::pair{P_Title, kTitleHeight}, std::pair{P_IP_Address, kAddressHeight},
          std::pair{P_Options, kOptionsHeight}, std::pair{P_Target, targetHeight},
          std::pair{P_Result, resultHeight}, std::pair{P_Button, kButtonHeight}}) {
        panel->setGeometry(0, y, kClientWidth, height);
        // A row of height 0 is hidden so that it takes no focus or space.
        panel->setVisible(height > 0);
        y += height;
    }
    // The window's size is exactly the stack, so it grows and shrinks as the target and result
    // texts change.
    setFixedSize(kClientWidth, y);
}

void UpdateWindow::keepTypedAddress() {
    // The window reopens with the address last typed, whether or not the device answered at it.
    const auto texts = addressTexts();
    for (const std::string& part : texts) {
        // Each part is trimmed and must be a whole number in 0..255: " 10" is kept as "10", while
        // "256" or an empty octet leaves the stored address untouched.
        const auto value = parseStrictInt(trim(part));
        if (!value || *value < 0 || *value > 255) {
            return; // not an address: the one kept before stays
        }
    }
    shared().Last_IP_Address =
        trim(texts[0]) + "." + trim(texts[1]) + "." + trim(texts[2]) + "." + trim(texts[3]);
}

void UpdateWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored from minimised keeps what the user typed; only opening it starts afresh.
    if (!event->spontaneous()) {
        onShow();
    }
}

void UpdateWindow::onShow() {
    runGuarded(this, [this] {
        retranslate();
        CB_Update_Options->setCurrentIndex(0);
        const SharedState& state = shared();
        L_SW_Code->setText(qtext(state.SW_Code));
        P_IP_Address->show();
        P_Options->show();
        P_Eth_Search->hide();
        P_Serial->hide();
        // The tab order follows the visual order: the four octets, the option list, read-back,
        // Cancel, Update.
        QWidget::setTabOrder(E_IP1, E_IP2);
        QWidget::setTabOrder(E_IP2, E_IP3);
        QWidget::setTabOrder(E_IP3, E_IP4);
        QWidget::setTabOrder(E_IP4, CB_Update_Options);
        QWidget::setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
        QWidget::setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
        QWidget::setTabOrder(Btn_Cancel, Btn_Update);

        if (!state.Last_IP_Address.empty()) {
            // A stored address that does not split into four parts leaves the edits as they were.
            const SplitAddress split = Split_IP_Address(state.Last_IP_Address);
            if (split.ok) {
                QLineEdit* edits[] = {E_IP1, E_IP2, E_IP3, E_IP4};
                for (int i = 0; i < 4; ++i) {
                    edits[i]->setText(qtext(split.parts[static_cast<std::size_t>(i)]));
                }
            }
        }
        // The target is read before the option is set, because setting the index triggers
        // showTarget, which uses m_target.
        readTarget();
        // A stored option outside 0..2 falls back to 0, firmware and configuration.
        int option = state.Update_Option >= 0 && state.Update_Option <= 2 ? state.Update_Option : 0;
        // Without the firmware file only the configuration can be loaded: the window offers that.
        if (missingFirmwareFile(BootJob{{}, option, true, state.Master_Dir, state.Project_Dir})) {
            option = static_cast<int>(UpdateOption::Configuration);
        }
        CB_Update_Options->setCurrentIndex(option);
        CB_Update_Option_Read_Back->setChecked(state.Update_Read_Back);
        m_resultLabel->clear();
        m_resultLabel->setToolTip({});
        m_resultLabel->setStyleSheet({});
        updateStartCaption();
        showTarget();
        layoutPanels();
        Btn_Update->setEnabled(true);
        E_IP1->setFocus(Qt::TabFocusReason);
        E_IP1->selectAll();
    });
}

bool UpdateWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == ".") {
            QLineEdit* next = nullptr;
            if (watched == E_IP1) {
                next = E_IP2;
            } else if (watched == E_IP2) {
                next = E_IP3;
            } else if (watched == E_IP3) {
                next = E_IP4;
            }
            // A disabled or hidden next edit keeps the focus where it is; a dot in the fourth edit
            // is swallowed without moving focus.
            if (next != nullptr && next->isEnabled() && next->isVisibleTo(this)) {
                next->setFocus(Qt::TabFocusReason);
                next->selectAll();
            }
            return true; // the dot itself is never typed into an address edit
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::array<std::string, 4> UpdateWindow::addressTexts() const {
    return {E_IP1->text().toStdString(), E_IP2->text().toStdString(), E_IP3->text().toStdString(),
            E_IP4->text().toStdString()};
}

bool UpdateWindow::Send_Ping() {
    // The echo check runs in place: its callback processes events so the window keeps painting and
    // taking input, and it returns false once reject() sets m_abortEcho, which ends the check. The
    // disabled button and m_echoRunning keep processEvents from re-entering onUpdate.
    m_echoRunning = true;
    m_abortEcho = false;
    Btn_Update->setEnabled(false);
    const EchoOutcome outcome = checkDeviceAddress(
        addressTexts(), *m_probe, *m_clock,
        [this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return !m_abortEcho;
        },
        echoTiming);
    m_echoRunning = false;
    Btn_Update->setEnabled(true);
    ping_res = outcome.ping_res;
    m_lastEcho = outcome;
    // The flag stays set after an aborted check so that onUpdate can tell a closed window from a
    // failed check.
    if (outcome.aborted) {
        m_abortEcho = true;
    }
    return outcome.ok;
}

void UpdateWindow::onUpdate() {
    if (m_echoRunning) {
        // A click delivered by processEvents while the echo check is still running is dropped.
        return;
    }
    runGuarded(this, [this] {
        m_resultLabel->clear();
        m_resultLabel->setToolTip({});
        m_resultLabel->setStyleSheet({});
        // A new attempt turns the "Close" of an earlier success back into "Cancel".
        Btn_Cancel->setText(qcaption(langText(kTextCancel)));
        layoutPanels();
        keepTypedAddress();
        // An updater from an earlier attempt that outlasted its limit may still be writing the
        // device.
        if (m_launcher->isRunning()) {
            dialogs().error(this, qtext(updateText(kTextUpdaterStillRunning)));
            return;
        }
        {
            // A firmware update without the firmware file would only fail inside the updater.
            const SharedState& state = shared();
            // The check uses the current choices, which are stored in the shared state only after
            // the echo check succeeds.
            const BootJob planned{{},
                                  CB_Update_Options->currentIndex(),
                                  CB_Update_Option_Read_Back->isChecked(),
                                  state.Master_Dir,
                                  state.Project_Dir};
            if (const auto missing = missingFirmwareFile(planned)) {
                dialogs().error(this, qtext(firmwareMissingText(*missing)));
                return;
            }
        }
        // The images were compiled when the window opened; read again what they set, so the
        // question names what is loaded.
        readTarget();
        showTarget();
        // The question is asked only when the configuration is loaded and the project never saved
        // its parameters; answering no stops the update before anything is sent.
        if (loadsConfiguration() && m_target && m_target->builtInDefaults &&
            !dialogs().askDefaultNo(this, qtext(unsavedParGenQuestion(*m_target)))) {
            return;
        }
        if (!Send_Ping()) {
            if (m_abortEcho) {
                return; // the window was closed while the check ran
            }
            const std::string text = echoFailureText(m_lastEcho);
            // echoFailureMessage decides whether the failure is shown as a warning or as an error.
            if (echoFailureMessage(m_lastEcho).warning) {
                dialogs().warning(this, qtext(text));
            } else {
                dialogs().error(this, qtext(text));
            }
            return;
        }
        const auto texts = addressTexts();
        // The address is built from the untrimmed texts, unlike keepTypedAddress, which trims each
        // part.
        const std::string address = texts[0] + "." + texts[1] + "." + texts[2] + "." + texts[3];
        SharedState& state = shared();
        state.Last_IP_Address = address;
        state.Update_Option = CB_Update_Options->currentIndex();
        state.Update_Read_Back = CB_Update_Option_Read_Back->isChecked();

        const BootJob job{address, state.Update_Option, state.Update_Read_Back, state.Master_Dir,
                          state.Project_Dir};
        // The updater is started only after this step succeeds; on failure its own error text is
        // shown.
        if (const Status written = Compile_XML_Parameter_New_Boot(job, state.Data_Dir); !written) {
            dialogs().error(this, qtext(written.errorText));
            return;
        }
        LaunchRequest request;
        request.program = updaterProgramPath(state.Exe_Dir);
        // The updater reads the job file from the base folder: its own folder when portable, its
        // working directory when installed.
        request.workingDir = state.Data_Dir;
        request.limitMs = startProgramLimitMs;
        // The stop file sits beside the job file in Data_Dir; the wait window's Stop button writes
        // it, and the launcher removes it before and after a run.
        request.stopFile = stopFilePath(state.Data_Dir / kJobFileName);
        // m_startProgram, when set, replaces the launcher for starting the updater.
        const LaunchOutcome outcome = m_startProgram ? m_startProgram(request) : m_launcher->run(request);
        if (outcome.state == LaunchOutcome::State::NotStarted) {
            dialogs().error(this, qtext(updateText(kTextUpdaterCannotStart) + "\n" + outcome.errorText));
        }
        // A launch that did not start still reaches showResult, so the result row names the
        // outcome as well as the dialog.
        showResult(outcome);
    });
}

void UpdateWindow::showResult(const LaunchOutcome& outcome) {
    const QString text = qtext(updateResultText(outcome));
    m_resultLabel->setText(text);
    m_resultLabel->setToolTip({}); // the whole text is in view
    // Done means finished with exit code 0 and no crash; stopped means exit code kUpdaterStopped
    // without a crash. A crash, or any other exit code such as 3, counts as failed and is shown
    // red. StillRunning is neither and stays unstyled.
    const bool done =
        outcome.state == LaunchOutcome::State::Finished && outcome.exitCode == 0 && !outcome.crashed;
    const bool stopped = outcome.state == LaunchOutcome::State::Finished &&
                         outcome.exitCode == kUpdaterStopped && !outcome.crashed;
    const bool failed = !done && !stopped && outcome.state != LaunchOutcome::State::StillRunning;
    // Success reads as such at a glance: green and bold, and the way out is "Close", not "Cancel".
    m_resultLabel->setStyleSheet(done      ? QStringLiteral("QLabel { color: #1b7f2a; font-weight: bold; }")
                                 : failed  ? QStringLiteral("QLabel { color: #b3261e; font-weight: bold; }")
                                 : stopped ? QStringLiteral("QLabel { font-weight: bold; }")
                                           : QString());
    if (done) {
        Btn_Cancel->setText(qcaption(langText(kTextCloseAfterUpdate)));
        arrangeButtons();
    }
    layoutPanels();
}

void UpdateWindow::reject() {
    // The typed address is kept before anything else, even when the window closes mid-check.
    keepTypedAddress();
    if (m_echoRunning) {
        // Send_Ping's callback returns false on its next call, so the check ends while the hidden
        // window's onUpdate is still on the stack; onUpdate then returns without a message.
        m_abortEcho = true; // closing the window ends the echo check
    }
    QDialog::reject();
}

} // namespace fabricor
