#pragma once
// The software options dialog: the user-interface language (six language slots per page with
// their flag pictures), internet use and the version check, and the two table options.
#include "app/VersionCheck.h"
#include "gui/LangWindow.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace fabricor {

class OptionsDialog : public QDialog, public LangWindow {
    Q_OBJECT
public:
    // `changeLanguage` is the main window's Change_Language: it makes every window apply its
    // texts again after a language was loaded here.
    explicit OptionsDialog(std::function<void()> changeLanguage = {}, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    void setChangeLanguage(std::function<void()> changeLanguage) {
        m_changeLanguage = std::move(changeLanguage);
    }
    // Replaces the transport of the version check (tests answer it without a network).
    void setHttpGetter(std::unique_ptr<HttpGetter> getter);
    // Replaces the system's "open" action for web links (tests record the link instead).
    void setUrlOpener(std::function<void(const QString&)> opener) { m_openUrl = std::move(opener); }

    void retranslate() override;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reloads the dialog from the shared state; runs every time the dialog is shown.
    void onShow();
    void Create_Lang_List();
    void Update_Lang_Page(int Num_Page);
    // Next page from Btn_Next, previous page from Btn_Prev.
    void onNextPage(QObject* sender);
    // A click on the picture or label of slot 1..6.
    void onLanguage(int slot);
    void Update_CheckBox();
    void onCheckUpdate();
    void onCheckUpdateLink();
    void onOk();

    // Fields of the dialog.
    std::vector<std::string> SL_Languages; // language file names, sorted ignoring case
    int Show_Page = 1;                     // language page shown, from 1
    std::string Language_In_Use;           // language chosen here, saved only with OK

    // Controls (also their objectName).
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QTabWidget* PC_Options = nullptr;
    QWidget* TS_Language = nullptr;
    QWidget* TS_Con_Options = nullptr;
    QWidget* TS_Soft_Settings = nullptr;
    QLabel* L_Sel_Lang = nullptr;
    std::array<QLabel*, 6> I_L{}; // flag pictures of slots 1..6 (I_L1 .. I_L6)
    std::array<QLabel*, 6> L_L{}; // names of slots 1..6 (L_L1 .. L_L6)
    QPushButton* Btn_Prev = nullptr;
    QLabel* L_Page_Lang = nullptr;
    QPushButton* Btn_Next = nullptr;
    QCheckBox* CB_En_Con = nullptr;
    QCheckBox* CB_Update = nullptr;
    QPushButton* Btn_Check_Update = nullptr;
    QLabel* LL_Check_Update = nullptr;
    QCheckBox* CB_Soft_Set_Jump_Table = nullptr;
    QCheckBox* CB_DoubleClick_Auto_Size = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    enum class CheckShown { Nothing, NewVersion, NoUpdate };

    void buildLayout();
    void showCheckResult(bool newer);
    void applyCheckLabel();
    int pageCount() const;

    std::function<void()> m_changeLanguage;
    std::function<void(const QString&)> m_openUrl;
    std::unique_ptr<HttpGetter> m_getter;
    CheckShown m_checkShown = CheckShown::Nothing;
};

} // namespace fabricor
