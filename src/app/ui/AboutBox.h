#pragma once
// The about box: the program's identity, where it keeps its data (selectable, to be copied), the
// logo and the maker's web address. Its captions come from the string table at every showing.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fabricor {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Replaces the system's "open" action for web links (tests record the link instead).
    void setUrlOpener(std::function<void(const QString&)> opener) { m_openUrl = std::move(opener); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets the client size and the texts that come from the shared state; runs at every showing.
    void onShow();
    // Opens the maker's home page (clicks on the logo and on the web address).
    void openHomePage();

    QLabel* Image2 = nullptr;            // the logo
    QLabel* Label1 = nullptr;            // "Software Fabricor "
    QLabel* Label2 = nullptr;            // SW_Description
    QLabel* Label6 = nullptr;            // "Software Code : "
    QLabel* Label9 = nullptr;            // SW_Code
    QLabel* Label3 = nullptr;            // "Version :"
    QLabel* Label10 = nullptr;           // SW_Version
    QLabel* Label8 = nullptr;            // "Document Code :"
    QLabel* Label12 = nullptr;           // document code
    QLabel* Label4 = nullptr;            // the maker's web address
    QLabel* dataFolderCaption = nullptr; // "Data folder :" or, portable, "Program folder (portable) :"
    QLineEdit* dataFolder = nullptr;     // the folder, read-only and selectable
    QPushButton* LbButton1 = nullptr;    // "OK"

    std::function<void(const QString&)> m_openUrl;
};

} // namespace fabricor
