#include "app/ui/MainWindow.h"

#include "app/MakerSite.h"
#include "app/ProjectNames.h"
#include "app/Settings.h"
#include "app/ui/AboutBox.h"
#include "app/ui/DataArrayLinks.h"
#include "app/ui/GatewayTwinLinks.h"
#include "app/ui/ImportLinks.h"
#include "app/ui/NewProjectDialog.h"
#include "app/ui/OpenProjectDialog.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/ShellLookQt.h"
#include "app/ui/VersionTimerQt.h"
#include "common/Grid.h"
#include "common/SharedState.h"
#include "common/Text.h"
#include "compiler/Compiler.h"
#include "dataarray/KnxSaveWarnings.h"
#include "dataarray/ui/DataArrayWindow.h"
#include "gui/Dialogs.h"
#include "gui/QtTranslationQt.h"
#include "gui/RegionalQt.h"
#include "knx/ui/KnxRulesWindow.h"
#include "lang/StringTable.h"
#include "lorawan/ui/LoRaWANDevicesWindow.h"
#include "pargen/ui/CommunicationWindow.h"
#include "update/UpdateRoad.h"
#include "update/UpdateTexts.h"
#include "update/ui/ProcessLauncherQt.h"
#include "update/ui/UpdateWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <utility>

namespace fabricor {

namespace {

// The user's data folder of an installed copy: "$XDG_DATA_HOME/fabricor" on Linux,
// "%APPDATA%\\Fabricor" on Windows.
std::filesystem::path userDataFolder() {
#ifdef _WIN32
    const QString appData = qEnvironmentVariable("APPDATA");
    const QString dir = appData.isEmpty() ? QString() : appData + QStringLiteral("\\Fabricor");
#else
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
    return dir.isEmpty() ? std::filesystem::path{} : std::filesystem::path(dir.toStdU16String());
}

constexpr int kTextMainTitle = 5963;   // the window's title
constexpr int kTextProductLine = 5964; // the product line under the code
constexpr int kTextBegin = 0;
constexpr int kTextFirstStep = 1; // "Step 1" .. "Step 8" follow it
constexpr int kTextNoConfiguration = 9;
constexpr int kTextNoConfigurationHint = 10;
constexpr int kTextConfigurationOpened = 11; // the configuration's name follows
constexpr int kTextInfoHint = 12;
constexpr int kTextOptionsHint = 13;
constexpr int kTextCloseHint = 14;
constexpr int kTextProjectNotValid = 18;
constexpr int kTextNewVersion = 19;

MainWindowServices withUrlOpener(MainWindow::UrlOpener openUrl) {
    MainWindowServices services;
    services.openUrl = std::move(openUrl);
    return services;
}
} // namespace

MainWindow::MainWindow(const std::filesystem::path& exeDir, UrlOpener openUrl, QWidget* parent)
    : MainWindow(exeDir, withUrlOpener(std::move(openUrl)), parent) {}

MainWindow::MainWindow(const std::filesystem::path& exeDir, MainWindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_openUrl(m_services.openUrl) {
    if (!m_openUrl) {
        m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    m_launcher = m_services.launcher;
    if (m_launcher == nullptr) {
        m_ownLauncher = std::make_unique<QProcessLauncher>();
        m_launcher = m_ownLauncher.get();
    }
    // The other windows are created when they are first opened, so that the start shows the main
    // window as soon as the settings and the active configuration's name are read.
    build(exeDir);
}

MainWindow::~MainWindow() {
    // The other windows go first: the update window still refers to the launcher while it closes.
    const auto dialogs = findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    for (QDialog* dialog : dialogs) {
        delete dialog;
    }
}

// The start sequence: string table, layout, folders, settings, language, active configuration.
void MainWindow::build(const std::filesystem::path& exeDir) {
    SharedState& state = shared();
    Lang_Strings.clear();
    createLayout();

    const FolderLayout layout = decideFolders(
        exeDir, m_services.writableFolder ? m_services.writableFolder : WritableProbe(canWriteFolder),
        m_services.userDataDir.empty() ? userDataFolder() : m_services.userDataDir);
    Set_Folders(state, layout);
    if (layout.installed) {
        std::error_code ec;
        std::filesystem::create_directories(state.Data_Dir, ec); // first start of an installed copy
    }
    for (const auto& folder : {state.Master_Dir, state.Projects_Dir, state.Language_Dir}) {
        std::error_code ec;
        std::filesystem::create_directory(folder, ec); // a failure shows later, when the folder is used
    }

    state.Project_Name.clear();
    state.Update_Read_Back = true;
    readSettings(settingsFilePath(state), state); // a missing or broken file gives the defaults

    Timer_Update->applyFlags();

    state.Main_Caption = "Quillon - Configurator CFZ4R09 KNX / LoRaWAN Gateway ";
    state.SW_Code = "CFZ4R09";
    state.SW_Description = "KNX / LoRaWAN Gateway - Converter";
    setWindowTitle(qtext(state.Main_Caption));
    setLabelText(L_SW_Code, state.SW_Code); // the product line follows in the user's language

    Select_Language(state);
    followLanguageInQt(state.Language_Sel); // Qt's own buttons (Yes, No, Cancel) follow
    restoreProject(state);
    retranslate();
    Set_Files(state);
    rowClipboard() = RowClipboard{};
}

void MainWindow::createLayout() {
    setObjectName(QStringLiteral("FFabricoreFirmWare"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    applyShellLook(this);

    L_SW_Code = makeLabel(this, "L_SW_Code", 16, 8, false, kShellGray, 32);
    L_SW_Desc = makeLabel(this, "L_SW_Desc", 16, 42, true);
    Shape2 = makeShape(this, "Shape2", 80, 70, 348, 36, true);
    L_Name_Conf = makeLabel(this, "L_Name_Conf", 87, 75);
    L_Name_Conf_L2 = makeLabel(this, "L_Name_Conf_L2", 87, 88);
    L_Begin = makeLabel(this, "L_Begin", 16, 84, true);

    auto iconButton = [this](const char* name, int x, QStyle::StandardPixmap icon) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, 8, 50, 50);
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(32, 32));
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    Btn_Info = iconButton("Btn_Info", 516, QStyle::SP_MessageBoxInformation);
    Btn_Opz = iconButton("Btn_Opz", 574, QStyle::SP_FileDialogDetailedView);
    Btn_Close = iconButton("Btn_Close", 632, QStyle::SP_DialogCloseButton);

    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "L_Step_" + QByteArray::number(i + 1);
        L_Step[i] = makeLabel(this, name.constData(), 16, 128 + 44 * i, true);
        L_Step[i]->setVisible(i < 5); // steps 6 to 8 belong to other models
    }

    auto stepButton = [this](const char* name, int x, int y) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, y, 170, 36);
        return button;
    };
    Btn_New = stepButton("Btn_New", 80, 112);
    Btn_Open = stepButton("Btn_Open", 258, 112);
    Btn_Prm_Gen = stepButton("Btn_Prm_Gen", 80, 156);
    Btn_LoRaWAN_Access = stepButton("Btn_LoRaWAN_Access", 80, 200);
    Btn_KNX_Access = stepButton("Btn_KNX_Access", 80, 244);
    Btn_CreateBin = stepButton("Btn_CreateBin", 80, 288);
    dataArrayButton = stepButton("dataArrayButton", 258, 288);
    gatewayTwinButton = stepButton("gatewayTwinButton", 258, 244); // beside KNX, above the data array

    L_Quillon = makeLabel(this, "L_Quillon", 565, L_Step[4]->y(), true); // level with step 5
    setLabelText(L_Quillon, makerDisplayAddress());
    L_Quillon->setCursor(Qt::PointingHandCursor);
    L_Quillon->installEventFilter(this);

    Shape1 = makeShape(this, "Shape1", 10, Btn_CreateBin->y() + 51, 674, 1, false);

    LL_Update = makeLabel(this, "LL_Update", 208, 19, false, QColor(0, 0, 255));
    LL_Update->resize(294, 17);
    QFont linkFont = LL_Update->font();
    linkFont.setUnderline(true);
    LL_Update->setFont(linkFont);
    LL_Update->setCursor(Qt::PointingHandCursor);
    LL_Update->installEventFilter(this);
    LL_Update->hide();

    for (QPushButton* button :
         {Btn_New, Btn_Open, Btn_Close, Btn_Info, Btn_Opz, Btn_Prm_Gen, Btn_LoRaWAN_Access, Btn_KNX_Access,
          Btn_CreateBin, dataArrayButton, gatewayTwinButton}) {
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, button] { onButton(button); });
    }

    if (m_services.versionGetter) {
        Timer_Update = new VersionTimer(std::move(m_services.versionGetter), VersionTimer::kFirstIntervalMs,
                                        VersionTimer::kPeriodMs, shared(), this);
    } else {
        Timer_Update = new VersionTimer(this);
    }
    Timer_Update->setObjectName(QStringLiteral("Timer_Update"));
    connect(Timer_Update, &VersionTimer::versionChecked, this, &MainWindow::showVersionResult);

    // The window ends a margin below the line under the last step: no empty band at the bottom.
    setFixedSize(694, Shape1->y() + Shape1->height() + 14);
}

void MainWindow::createWindows() {
    for (const Later which :
         {Later::LoRaWAN, Later::NewProject, Later::OpenProject, Later::About, Later::Options, Later::Update,
          Later::ParGen, Later::Knx, Later::DataArray, Later::GatewayTwin}) {
        createWindow(which);
    }
}

void MainWindow::openDataArray() {
    runGuarded(this, [this] {
        createWindow(Later::DataArray);
        showModal(m_windows.dataArray);
    });
}

void MainWindow::openGatewayTwin() {
    runGuarded(this, [this] {
        createWindow(Later::GatewayTwin);
        QDialog* twin = m_windows.gatewayTwin.dialog;
        if (QApplication::activeModalWidget() != nullptr) {
            // Opened from a window that is itself modal (the Data Array window): over it, as it is
            // (hidden first when it is open beside the main window; hiding keeps its run).
            if (twin->isVisible()) {
                twin->hide();
            }
            showModal(m_windows.gatewayTwin);
            return;
        }
        // Beside the editors: not modal, so a rule can be edited and the run played again.
        twin->show();
        twin->raise();
        twin->activateWindow();
    });
}

// Each later window is created here, once, on first use.
void MainWindow::createWindow(Later which) {
    const auto openLink = [this](const QString& link) { m_openUrl(QUrl(link)); };
    switch (which) {
    case Later::LoRaWAN:
        if (m_windows.loRaWanGateway.dialog == nullptr) {
            auto* lorawan = new LoRaWANDevicesWindow(this);
            m_windows.loRaWanGateway = AppWindow::of(lorawan);
            // The rule editor's own buttons: the imports first, then the data array.
            attachDeviceImportExport(*lorawan);
            lorawan->addButton("dataArrayButton", kTextDataArrayButton, kTextDataArrayHint,
                               [this] { openDataArray(); });
        }
        break;
    case Later::NewProject:
        if (m_windows.newProject == nullptr) {
            m_windows.newProject = new NewProjectDialog(this);
        }
        break;
    case Later::OpenProject:
        if (m_windows.openConf == nullptr) {
            m_windows.openConf = new OpenProjectDialog(this);
        }
        break;
    case Later::About:
        if (m_windows.about.dialog == nullptr) {
            auto* about = new AboutBox(this);
            about->setUrlOpener(openLink);
            m_windows.about = AppWindow::of(about);
        }
        break;
    case Later::Options:
        if (m_windows.softOptions.dialog == nullptr) {
            auto* options = new OptionsDialog([this] { Change_Language(); }, this);
            options->setUrlOpener(openLink);
            m_windows.softOptions = AppWindow::of(options);
        }
        break;
    case Later::Update:
        if (m_windows.boot.dialog == nullptr) {
            BootServices services;
            services.probe = m_services.probe;
            services.launcher = m_launcher;
            auto* boot = new UpdateWindow(this, services);
            boot->setStartProgram([this](const LaunchRequest& request) {
                return Start_Program(request.program, request.arguments, request.hidden, request.limitMs,
                                     request.stopFile);
            });
            m_windows.boot = AppWindow::of(boot);
        }
        break;
    case Later::ParGen:
        // The sibling models' windows would follow here; this model has none.
        if (m_windows.parGen.dialog == nullptr) {
            m_windows.parGen = AppWindow::of(new CommunicationWindow(this));
        }
        break;
    case Later::Knx:
        if (m_windows.knxAccess.dialog == nullptr) {
            auto* knx = new KnxRulesWindow(this);
            m_windows.knxAccess = AppWindow::of(knx);
            attachKnxImport(*knx);
            knx->setSaveQuestion(knxSaveQuestionFor);
            knx->addButton("dataArrayButton", kTextDataArrayButton, kTextDataArrayHint,
                           [this] { openDataArray(); });
        }
        break;
    case Later::DataArray:
        // The data-array map, opened from here and from the two rule editors, opens rules in them.
        if (m_windows.dataArray.dialog == nullptr) {
            createWindow(Later::Knx);
            createWindow(Later::LoRaWAN);
            auto* dataArray = new DataArrayWindow(this);
            m_windows.dataArray = AppWindow::of(dataArray);
            dataArray->setRuleOpener(
                dataArrayRuleOpener(dataArray, dynamic_cast<KnxRulesWindow*>(m_windows.knxAccess.dialog),
                                    dynamic_cast<LoRaWANDevicesWindow*>(m_windows.loRaWanGateway.dialog)));
            dataArray->setEditorRules(
                dataArrayEditorRules(dynamic_cast<KnxRulesWindow*>(m_windows.knxAccess.dialog),
                                     dynamic_cast<LoRaWANDevicesWindow*>(m_windows.loRaWanGateway.dialog)));
            dataArray->addButton("gatewayTwinButton", kTextGatewayTwinButton, kTextGatewayTwinHint,
                                 [this] { openGatewayTwin(); });
        }
        break;
    case Later::GatewayTwin:
        if (m_windows.gatewayTwin.dialog == nullptr) {
            m_windows.gatewayTwin = AppWindow::of(new GatewayTwinWindow(this, makeTwinArrayGrid()));
        }
        break;
    }
}

void MainWindow::retranslate() {
    // The title and the product line in the user's language (the English texts are the originals).
    setWindowTitle(qtext(langText(kTextMainTitle)));
    setLabelText(L_SW_Desc, langText(kTextProductLine));
    setLabelText(L_Begin, langText(kTextBegin));
    for (int i = 0; i < 8; ++i) {
        if (L_Step[i]->isVisibleTo(this)) {
            setLabelText(L_Step[i], langText(kTextFirstStep + i));
        } else {
            L_Step[i]->setText(qtext(langText(kTextFirstStep + i))); // never shown: not worth laying out
        }
    }
    setPlainToolTip(Btn_Info, langText(kTextInfoHint));
    setPlainToolTip(Btn_Opz, langText(kTextOptionsHint));
    setPlainToolTip(Btn_Close, langText(kTextCloseHint));
    const struct {
        QPushButton* button;
        int caption;
        int hint;
    } captions[] = {
        {Btn_New, 15, 22},     {Btn_Open, 16, 23},           {Btn_CreateBin, 17, 26},
        {Btn_Prm_Gen, 20, 24}, {Btn_LoRaWAN_Access, 21, 25}, {Btn_KNX_Access, 79, 80},
    };
    for (const auto& c : captions) {
        setButtonText(c.button, langText(c.caption));
        setPlainToolTip(c.button, langText(c.hint));
    }
    setButtonText(dataArrayButton, langText(kTextDataArrayButton));
    setPlainToolTip(dataArrayButton, langText(kTextDataArrayHint));
    setButtonText(gatewayTwinButton, langText(kTextGatewayTwinButton));
    setPlainToolTip(gatewayTwinButton, langText(kTextGatewayTwinHint));
    LL_Update->setText(qtext(langText(kTextNewVersion)));
    LL_Update->resize(std::max(294, LL_Update->sizeHint().width()),
                      LL_Update->height()); // a longer text grows it
    showActiveConfiguration();
}

void MainWindow::showActiveConfiguration() {
    const SharedState& state = shared();
    if (state.hasProject()) {
        setLabelText(L_Name_Conf, langText(kTextConfigurationOpened));
        setLabelText(L_Name_Conf_L2, state.Project_Name);
    } else {
        setLabelText(L_Name_Conf, langText(kTextNoConfiguration));
        setLabelText(L_Name_Conf_L2, langText(kTextNoConfigurationHint));
    }
}

void MainWindow::Change_Language() {
    runGuarded(this, [this] {
        retranslate();
        const AppWindows& w = m_windows;
        LangWindow* const order[] = {w.newProject,  w.openConf,       w.softOptions.lang,   w.boot.lang,
                                     w.parGen.lang, w.knxAccess.lang, w.loRaWanGateway.lang};
        for (LangWindow* window : order) {
            if (window != nullptr) {
                window->retranslate();
            }
        }
        for (const AppWindow* later : {&w.dataArray, &w.gatewayTwin}) {
            if (later->lang != nullptr) {
                later->lang->retranslate();
            }
        }
    });
}

bool MainWindow::showModal(const AppWindow& window) {
    return window.dialog != nullptr && window.dialog->exec() == QDialog::Accepted;
}

void MainWindow::onButton(QObject* sender) {
    runGuarded(this, [this, sender] {
        if (sender == Btn_New) {
            Create_New_Project();
        } else if (sender == Btn_Open) {
            Open_Project();
        } else if (sender == Btn_Close) {
            close();
        } else if (sender == Btn_Info) {
            createWindow(Later::About);
            showModal(m_windows.about);
        } else if (sender == Btn_Opz) {
            createWindow(Later::Options);
            if (showModal(m_windows.softOptions)) {
                Save_Setting();
                Timer_Update->applyFlags();
            }
        } else if (!shared().hasProject()) {
            dialogs().error(this, qtext(langText(kTextProjectNotValid)));
        } else if (sender == Btn_Prm_Gen) {
            createWindow(Later::ParGen);
            showModal(m_windows.parGen);
        } else if (sender == Btn_LoRaWAN_Access) {
            createWindow(Later::LoRaWAN);
            showModal(m_windows.loRaWanGateway);
        } else if (sender == Btn_KNX_Access) {
            createWindow(Later::Knx);
            showModal(m_windows.knxAccess);
        } else if (sender == Btn_CreateBin) {
            Update_Device();
        } else if (sender == dataArrayButton) {
            openDataArray();
        } else if (sender == gatewayTwinButton) {
            openGatewayTwin();
        }
    });
}

void MainWindow::Create_New_Project() {
    createWindow(Later::NewProject);
    if (m_windows.newProject != nullptr && m_windows.newProject->exec() == QDialog::Accepted) {
        showActiveConfiguration();
    }
}

void MainWindow::Open_Project() {
    createWindow(Later::OpenProject);
    if (m_windows.openConf != nullptr && m_windows.openConf->exec() == QDialog::Accepted) {
        activateProject(shared(), m_windows.openConf->chosenName());
        showActiveConfiguration();
    }
}

void MainWindow::Update_Device() {
    runGuarded(this, [this] {
        const SharedState& state = shared();
        if (!state.hasProject()) {
            dialogs().error(this, qtext(langText(kTextProjectNotValid)));
            return;
        }
        // The images and the job file stay as they are while the updater may still read them.
        if (m_launcher->isRunning()) {
            dialogs().error(this, qtext(updateText(kTextUpdaterStillRunning)));
            return;
        }
        // Overlapping values in the data array compile, but the user decides whether to load them.
        if (!confirmDataArrayBeforeUpdate(this, state.Project_Dir)) {
            return;
        }
        // Compiled and written into the project's bin folder as fabricor-cli update does.
        if (const UpdateStepResult compiled = compileForUpdate(state.Project_Dir, Get_Decimal_Separator());
            !compiled.ok()) {
            dialogs().error(this, qtext(compiled.text));
            return;
        }
        createWindow(Later::Update); // its one form: the update over Ethernet
        showModal(m_windows.boot);
    });
}

LaunchOutcome MainWindow::Start_Program(const std::filesystem::path& NomeSW,
                                        const std::vector<std::string>& Parameter, bool tipo, int limitMs,
                                        const std::filesystem::path& stopFile) {
    LaunchRequest request;
    request.program = NomeSW;
    request.arguments = Parameter;
    // The base folder: the program's folder for a portable copy, the user's data folder (where the
    // job file is) for an installed one.
    request.workingDir = shared().Data_Dir;
    request.limitMs = limitMs;
    request.hidden = tipo;
    request.stopFile = stopFile;
    return m_launcher->run(request);
}

bool MainWindow::Save_Setting() {
    const Status status = writeSettings(settingsFilePath(shared()), shared());
    if (!status.ok()) {
        dialogs().error(this, qtext(status.errorText));
        return false;
    }
    return true;
}

void MainWindow::Timer_UpdateTimer() {
    Timer_Update->Timer_UpdateTimer();
}

void MainWindow::showVersionResult(bool newer) {
    runGuarded(this, [this, newer] {
        if (newer) {
            m_updateLink = QString::fromStdString(makerDownloadUrl());
            LL_Update->setText(qtext(langText(kTextNewVersion)));
            LL_Update->show();
        } else {
            LL_Update->hide();
        }
    });
}

void MainWindow::onLogo() {
    m_openUrl(QUrl(QString::fromStdString(makerHomeUrl(shared().SW_Code))));
}

void MainWindow::onUpdateLink(const QString& link) {
    if (!link.isEmpty()) {
        m_openUrl(QUrl(link));
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == L_Quillon) {
            runGuarded(this, [this] { onLogo(); });
            return true;
        }
        if (watched == LL_Update) {
            runGuarded(this, [this] { onUpdateLink(m_updateLink); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_centred && screen() != nullptr) {
        m_centred = true;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Closing: the settings are saved at every close that goes ahead; a failed write is shown once and the
// window still closes, since nothing the user can do in this window would make the folder writable.
void MainWindow::closeEvent(QCloseEvent* event) {
    // The twin open beside the main window is closed first, so its run is not lost without its
    // question; answered No, the program stays.
    if (QDialog* twin = m_windows.gatewayTwin.dialog;
        twin != nullptr && twin->isVisible() && !twin->close()) {
        event->ignore();
        return;
    }
    runGuarded(this, [this] { Save_Setting(); });
    event->accept();
}

} // namespace fabricor
