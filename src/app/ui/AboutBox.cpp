/*
 * Shows a fixed-size about dialog whose widgets are placed at absolute pixel positions. The
 * constructor creates the widgets with English placeholder captions. onShow then replaces the
 * captions and values from the string table and the shared state. onShow runs once from the
 * constructor and again at each non-spontaneous show event. Left clicks on the logo and on the
 * web-address label are caught by the event filter and go through runGuarded to the replaceable
 * URL opener.
 */
#include "app/ui/AboutBox.h"

#include "app/VersionCheck.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>

// The logo lives in a resource of the static GUI library; it must be registered explicitly.
static void initAboutResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this helper sits outside
    // fabricor.
    Q_INIT_RESOURCE(about);
}

namespace fabricor {

namespace {

constexpr int kClientWidth = 425;
constexpr int kClientHeight = 190;
constexpr int kLogoSize = 81;
constexpr const char* kDocumentCode = "DCZ4R09";
// The box's captions (string table; the English texts are the original ones).
constexpr int kTextAboutTitle = 5957;
constexpr int kTextSoftwareCode = 5958;
constexpr int kTextVersion = 5959;
constexpr int kTextDocumentCode = 5960;
constexpr int kTextDataFolder = 5961;
constexpr int kTextProgramFolder = 5962;
constexpr int kTextProductLine = 5964;

// Creates a label as a child of `parent` that shows plain text, so markup in a translated caption
// or folder name is not interpreted. adjustSize makes the label's width fit its text, and the
// layout code later reads that width.
QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, const QString& text = {}) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The size is adjusted again because onShow reads the labels' new widths to place the values.
void setPlainText(QLabel* label, const std::string& text) {
    label->setText(qtext(text));
    label->adjustSize();
}

} // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent), m_openUrl([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); }) {
    initAboutResources();
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("About..."));
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);

    Image2 = makeLabel(this, "Image2", 32, 24);
    Image2->resize(kLogoSize, kLogoSize);
    // Scaled contents make a logo image of any size fill the 81 by 81 square.
    Image2->setScaledContents(true);
    Image2->setPixmap(QPixmap(QStringLiteral(":/app/logo.png")));
    Image2->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so clicks on the logo reach eventFilter through this filter.
    Image2->installEventFilter(this);

    Label1 = makeLabel(this, "Label1", 128, 24);
    QFont titleFont = Label1->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    Label1->setFont(titleFont);
    Label1->setText(QStringLiteral("Software Fabricor "));
    Label1->adjustSize();

    Label2 = makeLabel(this, "Label2", 128, 39);
    Label6 = makeLabel(this, "Label6", 128, 62, QStringLiteral("Software Code : "));
    Label9 = makeLabel(this, "Label9", 240, 62);
    Label3 = makeLabel(this, "Label3", 128, 77, QStringLiteral("Version :"));
    Label10 = makeLabel(this, "Label10", 240, 77);
    Label8 = makeLabel(this, "Label8", 128, 93, QStringLiteral("Document Code :"));
    Label12 = makeLabel(this, "Label12", 240, 93, QString::fromLatin1(kDocumentCode));

    Label4 = makeLabel(this, "Label4", 316, 131, QString::fromStdString(webAddressText()));
    QFont linkFont = Label4->font();
    linkFont.setUnderline(true);
    Label4->setFont(linkFont);
    Label4->setStyleSheet(QStringLiteral("color: blue;"));
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->adjustSize();
    // A long address is moved left so that it stays inside the box.
    Label4->move(std::min(Label4->x(), kClientWidth - 8 - Label4->width()), Label4->y());
    Label4->installEventFilter(this);

    // Where the data are: the folder itself in a read-only field, so it can be selected and copied
    // whole however long it is.
    dataFolderCaption = makeLabel(this, "L_Data_Folder", 8, 148);
    dataFolder = new QLineEdit(this);
    dataFolder->setObjectName(QStringLiteral("E_Data_Folder"));
    dataFolder->setReadOnly(true);
    dataFolder->setGeometry(8, 164, kClientWidth - 16, 20);
    // The read-only field keeps the line edit's own context menu, so the path can still be copied.
    dataFolder->setContextMenuPolicy(Qt::DefaultContextMenu); // Copy / Select All

    LbButton1 = new QPushButton(QStringLiteral("OK"), this);
    LbButton1->setObjectName(QStringLiteral("LbButton1"));
    // The button sits under the logo and has the same width.
    LbButton1->setGeometry(32, 115, kLogoSize, 22);
    LbButton1->setDefault(true);
    connect(LbButton1, &QPushButton::clicked, this, &QDialog::accept);

    // Filling the texts here makes the widget sizes valid before the first show. showEvent fills
    // them again at each later showing.
    onShow();
}

void AboutBox::onShow() {
    setFixedSize(kClientWidth, kClientHeight);
    const SharedState& state = shared();
    setWindowTitle(qtext(langText(kTextAboutTitle)));
    setPlainText(Label6, langText(kTextSoftwareCode));
    setPlainText(Label3, langText(kTextVersion));
    setPlainText(Label8, langText(kTextDocumentCode));
    // The values stand right of the widest caption (a translated caption may be longer).
    const int valueX =
        std::max(240, Label6->x() + std::max({Label6->width(), Label3->width(), Label8->width()}) + 4);
    for (QLabel* value : {Label9, Label10, Label12}) {
        value->move(valueX, value->y());
    }
    // A portable copy keeps its data beside the program; an installed one in the user's data folder.
    const bool portable = state.Data_Dir.empty() || state.Data_Dir == state.Exe_Dir;
    setPlainText(dataFolderCaption, langText(portable ? kTextProgramFolder : kTextDataFolder));
    const std::filesystem::path& folder = state.Data_Dir.empty() ? state.Exe_Dir : state.Data_Dir;
    // The path goes through UTF-16, so non-ASCII folder names are shown intact.
    dataFolder->setText(QString::fromStdU16String(folder.u16string()));
    // The cursor is put at 0 so that the start of a long path is visible.
    dataFolder->setCursorPosition(0);
    const std::string& productLine = langText(kTextProductLine);
    // When the string table gives an empty product line, SW_Description is shown instead.
    setPlainText(Label2, productLine.empty() ? state.SW_Description : productLine);
    setPlainText(Label9, state.SW_Code);
    setPlainText(Label10, state.SW_Version);
}

void AboutBox::openHomePage() {
    // An empty opener set through setUrlOpener makes clicks do nothing.
    if (m_openUrl) {
        m_openUrl(QString::fromStdString(homePageUrl(shared().SW_Code)));
    }
}

void AboutBox::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Texts are refreshed only when the program itself shows the box.
    if (!event->spontaneous()) {
        onShow();
    }
    QDialog::showEvent(event);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on the logo or the link counts. Returning true keeps the label
    // from handling the event as well.
    if ((watched == Image2 || watched == Label4) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        runGuarded(this, [this] { openHomePage(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace fabricor
