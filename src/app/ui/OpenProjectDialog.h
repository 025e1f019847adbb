#pragma once
// The open configuration dialog: lists the configurations below Projects_Dir, with the active one
// selected, and gives back the chosen name.
#include "app/ui/ProjectDialog.h"

#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QListWidget;

namespace fabricor {

class OpenProjectDialog : public ProjectDialog {
    Q_OBJECT
public:
    explicit OpenProjectDialog(QWidget* parent = nullptr);

    // The configuration chosen; empty when the list is empty.
    const std::string& chosenName() const { return Name_Conf; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onShow();
    // Fills SL with the configuration names found below Projects_Dir, sorted without regard to case.
    void Load_Existing_Configuration();

    QLabel* listLabel = nullptr;
    QListWidget* ListBox1 = nullptr;

    std::vector<std::string> SL; // the configuration names found
    std::string Name_Conf;       // the name chosen; empty when the list is empty
};

} // namespace fabricor
