/*
 * Builds the options dialog at fixed pixel positions with three tabs and keeps its controls filled
 * from the shared state. Each show from the program reloads the language list, checkboxes and
 * check result from shared(). A click on a language slot loads that language at once and refreshes
 * the texts, while only OK writes the choices back. The version check runs through a replaceable
 * HttpGetter whose answer sets m_checkShown, which applyCheckLabel draws; the getter is cancelled
 * on each show, on close and on destruction.
 */
#include "app/ui/OptionsDialog.h"
#include "common/Utf8Path.h"

#include "app/LanguageList.h"
#include "app/ui/HttpGetterQt.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "gui/QtTranslationQt.h"
#include "lang/StringTable.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace fabricor {

namespace {

// The tab widget takes the height between the title band and the button row: 373 - 60 - 40 = 273
// pixels.
constexpr int kClientWidth = 509;
constexpr int kClientHeight = 373;
constexpr int kTitleHeight = 60;
constexpr int kButtonRowHeight = 40;
constexpr int kFlagSize = 48;
// Numbers of the dialog's texts in the language string table, passed to langText.
constexpr int kTextCaption = 300;
constexpr int kTextDescription = 301;
constexpr int kTextLanguageTab = 302;
constexpr int kTextConnectionTab = 303;
constexpr int kTextSelectedLanguage = 304; // the language's name follows
constexpr int kTextPage = 305;             // "Page " n " / " count
constexpr int kTextPageOf = 306;
constexpr int kTextPrevious = 307;
constexpr int kTextNext = 308;
constexpr int kTextEnableInternet = 309;
constexpr int kTextCheckAtStart = 310;
constexpr int kTextCheckUpdate = 311;
constexpr int kTextOK = 312;
constexpr int kTextCancel = 313;
constexpr int kTextNewVersion = 314;
constexpr int kTextNoUpdate = 315;
constexpr int kTextChangeLanguageFrom = 316; // "... from " old " to " new "?"
constexpr int kTextChangeLanguageTo = 317;
constexpr int kTextChangeLanguageEnd = 318;
constexpr int kTextSettingsTab = 319;
constexpr int kTextEnterJumps = 320;
constexpr int kTextDoubleClickAutoSize = 321;

// Positions of the six slots: picture and label.
constexpr std::array<QPoint, 6> kPicturePos = {QPoint(24, 40),  QPoint(26, 94),  QPoint(24, 148),
                                               QPoint(254, 40), QPoint(254, 94), QPoint(254, 148)};
// Each label starts 16 pixels below its picture's top, to the right of the 48-pixel flag, at x 80
// in the left column and 310 in the right.
constexpr std::array<QPoint, 6> kLabelPos = {QPoint(80, 56),  QPoint(80, 110),  QPoint(80, 164),
                                             QPoint(310, 56), QPoint(310, 110), QPoint(310, 164)};

// Creates a child widget named for lookup by objectName and placed at an absolute position; the
// caller sets the size or leaves the widget's default.
template <typename W> W* make(QWidget* parent, const char* name, int left, int top) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(left, top);
    return widget;
}

// Plain text format shows a language name or table text containing markup characters literally
// instead of parsing it as rich text.
QLabel* makeLabel(QWidget* parent, const QString& name, int left, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    return label;
}

// Controls here are placed by position, not by a layout, so adjustSize is what lets the label grow
// or shrink to each new text.
void setPlainText(QLabel* label, const std::string& text) {
    label->setText(qtext(text));
    label->adjustSize();
}

} // namespace

// The default opener sends links to the desktop's browser and the default getter is HttpGetterQt;
// setUrlOpener and setHttpGetter replace them.
OptionsDialog::OptionsDialog(std::function<void()> changeLanguage, QWidget* parent)
    : QDialog(parent), m_changeLanguage(std::move(changeLanguage)),
      m_openUrl([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); }),
      m_getter(std::make_unique<HttpGetterQt>()) {
    setObjectName(QStringLiteral("FSoftOptions"));
    buildLayout();
    setPlainText(L_SW_Code, shared().SW_Code);
    // Seeded before retranslate, which prints it in L_Sel_Lang.
    Language_In_Use = shared().Language_Sel;
    // The connection tab is current only until the first show from the program, which switches to
    // the language tab.
    PC_Options->setCurrentWidget(TS_Con_Options);
    retranslate();
}

OptionsDialog::~OptionsDialog() {
    // Cancels any pending version request before the controls go away; the request's callback
    // captures this.
    m_getter->cancel();
}

void OptionsDialog::setHttpGetter(std::unique_ptr<HttpGetter> getter) {
    // The old getter is cancelled first, so a request started with it is not left running after
    // the swap.
    m_getter->cancel();
    m_getter = std::move(getter);
}

void OptionsDialog::buildLayout() {
    // Fixed 509 x 373 client area: a 60-pixel title band, the three-tab widget, and a 40-pixel
    // button row at y 333.
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);

    L_SW_Code = makeLabel(this, QStringLiteral("L_SW_Code"), 16, 4);
    QFont codeFont = L_SW_Code->font();
    codeFont.setPixelSize(26);
    L_SW_Code->setFont(codeFont);
    L_SW_Code->setStyleSheet(QStringLiteral("color: gray;"));
    L_SW_Desc = makeLabel(this, QStringLiteral("L_SW_Desc"), 16, 38);
    QFont descFont = L_SW_Desc->font();
    descFont.setBold(true);
    L_SW_Desc->setFont(descFont);
    L_SW_Desc->setStyleSheet(QStringLiteral("color: gray;"));

    PC_Options = make<QTabWidget>(this, "PC_Options", 0, kTitleHeight);
    PC_Options->resize(kClientWidth, kClientHeight - kTitleHeight - kButtonRowHeight);

    TS_Language = new QWidget;
    TS_Language->setObjectName(QStringLiteral("TS_Language"));
    TS_Con_Options = new QWidget;
    TS_Con_Options->setObjectName(QStringLiteral("TS_Con_Options"));
    TS_Soft_Settings = new QWidget;
    TS_Soft_Settings->setObjectName(QStringLiteral("TS_Soft_Settings"));
    PC_Options->addTab(TS_Language, QString());
    PC_Options->addTab(TS_Con_Options, QString());
    PC_Options->addTab(TS_Soft_Settings, QString());

    // Language page.
    L_Sel_Lang = makeLabel(TS_Language, QStringLiteral("L_Sel_Lang"), 12, 11);
    for (int k = 0; k < kLanguageSlots; ++k) {
        QLabel* picture = makeLabel(TS_Language, QStringLiteral("I_L%1").arg(k + 1), kPicturePos[k].x(),
                                    kPicturePos[k].y());
        picture->resize(kFlagSize, kFlagSize);
        picture->setScaledContents(true);
        picture->setCursor(Qt::PointingHandCursor);
        // Both the flag and the name of a slot send their events to this dialog, so a left click
        // on either reaches eventFilter, which maps it to the slot.
        picture->installEventFilter(this);
        I_L[k] = picture;
        QLabel* name =
            makeLabel(TS_Language, QStringLiteral("L_L%1").arg(k + 1), kLabelPos[k].x(), kLabelPos[k].y());
        name->setCursor(Qt::PointingHandCursor);
        name->installEventFilter(this);
        L_L[k] = name;
    }
    Btn_Prev = make<QPushButton>(TS_Language, "Btn_Prev", 12, 204);
    Btn_Prev->resize(110, 25);
    L_Page_Lang = makeLabel(TS_Language, QStringLiteral("L_Page_Lang"), 220, 212);
    Btn_Next = make<QPushButton>(TS_Language, "Btn_Next", 379, 205);
    Btn_Next->resize(110, 25);
    // Both buttons share onNextPage, which tells them apart by the sender.
    connect(Btn_Prev, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { onNextPage(Btn_Prev); }); });
    connect(Btn_Next, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { onNextPage(Btn_Next); }); });

    // Connection page.
    CB_En_Con = make<QCheckBox>(TS_Con_Options, "CB_En_Con", 12, 16);
    CB_Update = make<QCheckBox>(TS_Con_Options, "CB_Update", 36, 47);
    Btn_Check_Update = make<QPushButton>(TS_Con_Options, "Btn_Check_Update", 36, 78);
    Btn_Check_Update->resize(204, 28);
    LL_Check_Update = makeLabel(TS_Con_Options, QStringLiteral("LL_Check_Update"), 40, 120);
    // The result label acts as a link through eventFilter; it stays hidden until a check has an
    // answer.
    LL_Check_Update->installEventFilter(this);
    LL_Check_Update->hide();
    connect(Btn_Check_Update, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { onCheckUpdate(); }); });

    // Software settings page.
    CB_Soft_Set_Jump_Table = make<QCheckBox>(TS_Soft_Settings, "CB_Soft_Set_Jump_Table", 12, 16);
    CB_DoubleClick_Auto_Size = make<QCheckBox>(TS_Soft_Settings, "CB_DoubleClick_Auto_Size", 12, 39);

    // Any toggle re-evaluates which update controls are enabled; that depends only on CB_En_Con
    // and CB_Update.
    for (QCheckBox* box : {CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size}) {
        connect(box, &QCheckBox::toggled, this, [this] { Update_CheckBox(); });
    }

    // Button row.
    auto* buttons = make<QWidget>(this, "P_Buttons", 0, kClientHeight - kButtonRowHeight);
    buttons->resize(kClientWidth, kButtonRowHeight);
    Btn_OK = make<QPushButton>(buttons, "Btn_OK", 16, 6);
    Btn_OK->resize(110, 28);
    Btn_OK->setDefault(true);
    Btn_Cancel = make<QPushButton>(buttons, "Btn_Cancel", 134, 6);
    Btn_Cancel->resize(110, 28);
    connect(Btn_OK, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { onOk(); }); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int OptionsDialog::pageCount() const {
    return languagePageCount(static_cast<int>(SL_Languages.size()));
}

// Rebuilds every text from the current string table, including the page line from Show_Page and
// pageCount. Controls sized by their text are resized after, and Btn_Check_Update keeps at least
// its 204-pixel width. applyCheckLabel redraws a shown check answer in the new language too.
void OptionsDialog::retranslate() {
    setWindowTitle(qtext(langText(kTextCaption)));
    setPlainText(L_SW_Desc, langText(kTextDescription));
    PC_Options->setTabText(PC_Options->indexOf(TS_Language), qcaption(langText(kTextLanguageTab)));
    PC_Options->setTabText(PC_Options->indexOf(TS_Con_Options), qcaption(langText(kTextConnectionTab)));
    PC_Options->setTabText(PC_Options->indexOf(TS_Soft_Settings), qcaption(langText(kTextSettingsTab)));
    setPlainText(L_Sel_Lang, langText(kTextSelectedLanguage) + Language_In_Use);
    setPlainText(L_Page_Lang, langText(kTextPage) + std::to_string(Show_Page) + langText(kTextPageOf) +
                                  std::to_string(pageCount()));
    Btn_Prev->setText(qcaption(langText(kTextPrevious)));
    Btn_Next->setText(qcaption(langText(kTextNext)));
    CB_En_Con->setText(qcaption(langText(kTextEnableInternet)));
    CB_En_Con->adjustSize();
    CB_Update->setText(qcaption(langText(kTextCheckAtStart)));
    CB_Update->adjustSize();
    Btn_Check_Update->setText(qcaption(langText(kTextCheckUpdate)));
    Btn_Check_Update->resize(std::max(204, Btn_Check_Update->sizeHint().width()), Btn_Check_Update->height());
    Btn_OK->setText(qcaption(langText(kTextOK)));
    Btn_Cancel->setText(qcaption(langText(kTextCancel)));
    CB_Soft_Set_Jump_Table->setText(qcaption(langText(kTextEnterJumps)));
    CB_Soft_Set_Jump_Table->adjustSize();
    CB_DoubleClick_Auto_Size->setText(qcaption(langText(kTextDoubleClickAutoSize)));
    CB_DoubleClick_Auto_Size->adjustSize();
    applyCheckLabel();
}

void OptionsDialog::showEvent(QShowEvent* event) {
    // onShow runs before the base show, so the dialog is refilled before it appears; a spontaneous
    // show, such as restoring from minimized, keeps unsaved edits.
    if (!event->spontaneous()) {
        runGuarded(this, [this] { onShow(); });
    }
    QDialog::showEvent(event);
}

void OptionsDialog::onShow() {
    // Drops any earlier request and its answer, so edits left by a Cancel or an old result do not
    // carry over to this show.
    m_getter->cancel();
    Language_In_Use = shared().Language_Sel;
    Create_Lang_List();
    Update_CheckBox();
    m_checkShown = CheckShown::Nothing;
    applyCheckLabel();
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(shared().Enable_Internet);
    CB_Update->setChecked(shared().Enable_Update);
    CB_Soft_Set_Jump_Table->setChecked(shared().Enable_Jump_Field_Tables);
    CB_DoubleClick_Auto_Size->setChecked(shared().Double_Click_Auto_Size);
    // setChecked emits toggled only when the state changes, so this call makes the enabled states
    // match the loaded values in every case.
    Update_CheckBox();
}

void OptionsDialog::Create_Lang_List() {
    SL_Languages = languageChoices(languageFolders(shared()));
    // A new list always starts at page 1, whatever page was shown before.
    Show_Page = 1;
    Update_Lang_Page(1);
}

void OptionsDialog::Update_Lang_Page(int Num_Page) {
    const int count = static_cast<int>(SL_Languages.size());
    const int pages = pageCount();
    setPlainText(L_Sel_Lang, langText(kTextSelectedLanguage) + Language_In_Use);
    setPlainText(L_Page_Lang, langText(kTextPage) + std::to_string(Num_Page) + langText(kTextPageOf) +
                                  std::to_string(pages));
    Btn_Prev->setVisible(Num_Page > 1);
    // Also hidden when there is no page at all: there is nothing to go to.
    Btn_Next->setVisible(Num_Page < pages);

    // Slots from `shown` on are hidden and emptied, so a short last page shows no names left from
    // an earlier page.
    const int shown = languageSlotsOnPage(count, Num_Page);
    for (int k = 0; k < kLanguageSlots; ++k) {
        QLabel* picture = I_L[k];
        QLabel* name = L_L[k];
        if (k >= shown) {
            picture->hide();
            name->hide();
            picture->clear();
            continue;
        }
        // Slot k of page Num_Page maps to entry (Num_Page - 1) * kLanguageSlots + k; with six
        // slots, page 2 slot 0 is entry 6.
        const std::string language = languageName(SL_Languages[(Num_Page - 1) * kLanguageSlots + k]);
        setPlainText(name, language);
        name->show();
        QPixmap flag;
        // Candidate paths are tried in order and the first that loads is kept.
        for (const auto& candidate : flagPictureCandidates(languageFolders(shared()), language)) {
            // A picture that cannot be read counts as missing.
            if (flag.load(QString::fromStdString(pathUtf8(candidate)))) {
                break;
            }
        }
        // A language without a readable flag shows its name only.
        if (flag.isNull()) {
            picture->clear();
            picture->hide();
        } else {
            picture->setPixmap(flag);
            picture->show();
        }
    }
}

void OptionsDialog::onNextPage(QObject* sender) {
    const int pages = pageCount();
    // The page stays within 1..pageCount: on page 3 of 3, Next tests 4 <= 3, keeps page 3 and
    // draws it again.
    if (sender == Btn_Next && Show_Page + 1 <= pages) {
        ++Show_Page;
    } else if (sender == Btn_Prev && Show_Page - 1 > 0) {
        --Show_Page;
    }
    Update_Lang_Page(Show_Page);
}

void OptionsDialog::onLanguage(int slot) {
    // Slot is 1-based: with six slots, page 2 slot 3 gives entry (2 - 1) * 6 + 3 - 1 = 8.
    const std::size_t entry = static_cast<std::size_t>((Show_Page - 1) * kLanguageSlots + slot - 1);
    if (slot < 1 || slot > kLanguageSlots || entry >= SL_Languages.size()) {
        return;
    }
    const std::string chosen = languageName(SL_Languages[entry]);
    const std::string question = langText(kTextChangeLanguageFrom) + Language_In_Use +
                                 langText(kTextChangeLanguageTo) + chosen + langText(kTextChangeLanguageEnd);
    // Declining leaves the loaded language and Language_In_Use unchanged.
    if (!dialogs().ask(this, qtext(question))) {
        return;
    }
    // Load the language at once; the saved choice changes only with OK.
    SharedState& state = shared();
    // Language_Sel holds the new name only while Select_Language loads from it; on failure the old
    // name is restored before the exception goes on.
    const std::string kept = state.Language_Sel;
    state.Language_Sel = chosen;
    try {
        Select_Language(state);
        followLanguageInQt(state.Language_Sel); // Qt's own buttons (Yes, No, Cancel) follow
    } catch (...) {
        state.Language_Sel = kept;
        throw;
    }
    // A file deleted meanwhile gives English: the dialog then holds English as its choice.
    Language_In_Use = state.Language_Sel;
    // The shared choice returns to the saved name even though the new string table stays loaded;
    // only OK stores Language_In_Use.
    state.Language_Sel = kept;

    // With the main window's callback every window applies its texts again; without it only this
    // dialog retranslates.
    if (m_changeLanguage) {
        m_changeLanguage();
    } else {
        retranslate();
    }
    // Set after either path, so L_Sel_Lang shows Language_In_Use in the newly loaded table's
    // words.
    setPlainText(L_Sel_Lang, langText(kTextSelectedLanguage) + Language_In_Use);
}

void OptionsDialog::Update_CheckBox() {
    // The check state of CB_Update is kept while it is disabled.
    CB_Update->setEnabled(CB_En_Con->isChecked());
    // A check on demand needs both internet use and the at-start option ticked.
    Btn_Check_Update->setEnabled(CB_En_Con->isChecked() && CB_Update->isChecked());
}

void OptionsDialog::onCheckUpdate() {
    if (m_getter->pending()) {
        return; // one request at a time; its answer is on the way
    }
    // The old answer is hidden at once, so it is not shown while the new request is under way.
    m_checkShown = CheckShown::Nothing;
    applyCheckLabel();
    // The answer arrives later through the callback into showCheckResult, which records it and
    // redraws the label.
    requestVersionCheck(*m_getter, shared(), [this](bool newer) { showCheckResult(newer); });
}

void OptionsDialog::showCheckResult(bool newer) {
    m_checkShown = newer ? CheckShown::NewVersion : CheckShown::NoUpdate;
    applyCheckLabel();
}

// Each visible state sets font, colour, cursor and tooltip anew, so switching between the two
// states leaves nothing of the other behind.
void OptionsDialog::applyCheckLabel() {
    QFont font = LL_Check_Update->font();
    switch (m_checkShown) {
    case CheckShown::Nothing:
        LL_Check_Update->hide();
        return;
    case CheckShown::NewVersion:
        // Shown as a link: blue, underlined, hand cursor; a click opens the download page.
        font.setUnderline(true);
        LL_Check_Update->setFont(font);
        LL_Check_Update->setStyleSheet(QStringLiteral("color: blue;"));
        LL_Check_Update->setCursor(Qt::PointingHandCursor);
        // Escaped because a tooltip may be read as rich text; the address then shows literally.
        LL_Check_Update->setToolTip(QString::fromStdString(downloadPageUrl()).toHtmlEscaped());
        setPlainText(LL_Check_Update, langText(kTextNewVersion));
        break;
    case CheckShown::NoUpdate:
        font.setUnderline(false);
        LL_Check_Update->setFont(font);
        LL_Check_Update->setStyleSheet(QString());
        LL_Check_Update->unsetCursor();
        LL_Check_Update->setToolTip(QString());
        setPlainText(LL_Check_Update, langText(kTextNoUpdate));
        break;
    }
    LL_Check_Update->show();
}

void OptionsDialog::onCheckUpdateLink() {
    // Only a shown new-version link opens the page; a click on the no-update text does nothing.
    if (m_checkShown == CheckShown::NewVersion && m_openUrl) {
        m_openUrl(QString::fromStdString(downloadPageUrl()));
    }
}

void OptionsDialog::onOk() {
    SharedState& state = shared();
    // This makes the language loaded by an earlier slot click the saved choice.
    state.Language_Sel = Language_In_Use;
    state.Enable_Internet = CB_En_Con->isChecked();
    state.Enable_Update = CB_Update->isChecked(); // also when it is disabled
    state.Enable_Jump_Field_Tables = CB_Soft_Set_Jump_Table->isChecked();
    state.Double_Click_Auto_Size = CB_DoubleClick_Auto_Size->isChecked();
    // The main window saves the settings and switches its version timer after OK.
    accept();
}

void OptionsDialog::done(int result) {
    // OK, Cancel, Escape and the close box all end in done, so each of them cancels a pending
    // check.
    m_getter->cancel();
    QDialog::done(result);
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    // A left-button release counts as a click; the event is consumed for slot and link labels so
    // the label does nothing more with it.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int k = 0; k < kLanguageSlots; ++k) {
            if (watched == I_L[k] || watched == L_L[k]) {
                // k is 0-based here while onLanguage takes slots 1..6.
                runGuarded(this, [this, k] { onLanguage(k + 1); });
                return true;
            }
        }
        if (watched == LL_Check_Update) {
            runGuarded(this, [this] { onCheckUpdateLink(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace fabricor
