/*
 * Lists the configurations found below Projects_Dir in a single-selection list between the title
 * panel and the button row, and keeps Name_Conf in step with the selected row. Each show from the
 * program reads the folder again, refills the list and selects the active configuration, or the
 * first entry when that one is not found. Double-click and OK both accept; the caller reads
 * chosenName() afterwards.
 */
#include "app/ui/OpenProjectDialog.h"

#include "app/ProjectNames.h"
#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "lang/StringTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

namespace fabricor {

OpenProjectDialog::OpenProjectDialog(QWidget* parent)
    : ProjectDialog(parent, "FOpenConf", {}, {200, 201, 202, 203, 206, 204, 207, 205}) {
    listLabel = makeLabel(this, "L_List", 0, 0);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    for (QPushButton* button : {Btn_OK, Btn_Cancel}) {
        button->setFixedSize(110, 28);
    }
    Btn_OK->setDefault(true);

    // The list fills the space between the title area and the button row.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 0);
    body->addWidget(listLabel);
    body->addWidget(ListBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 10);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Cancel);
    buttons->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(title.panel);
    outer->addLayout(body, 1);
    outer->addLayout(buttons);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means there is no current item; such a row leaves Name_Conf as it was instead of
        // indexing outside SL.
        if (row >= 0 && row < static_cast<int>(SL.size())) {
            Name_Conf = SL[static_cast<std::size_t>(row)];
        }
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);

    setBody(listLabel, ListBox1);
    retranslate();
    resize(377, 351);
}

void OpenProjectDialog::Load_Existing_Configuration() {
    SL = listConfigurations(shared().Projects_Dir);
}

void OpenProjectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        runGuarded(this, [this] { onShow(); });
    }
}

void OpenProjectDialog::onShow() {
    Load_Existing_Configuration();
    Name_Conf.clear();
    {
        // While the list is rebuilt, currentRowChanged would fire with rows of a half-filled list;
        // Name_Conf is set explicitly below instead.
        const QSignalBlocker block(ListBox1);
        ListBox1->clear();
        for (const std::string& name : SL) {
            ListBox1->addItem(qtext(name));
        }
    }
    // With no configurations nothing is selected and Name_Conf stays empty, which is what
    // chosenName() then reports.
    if (SL.empty()) {
        return;
    }
    // A negative row means the active name is not in SL: with SL {A, B, C} and active D, row 0 (A)
    // is selected.
    int row = Search_Open_Conf(SL, activeConfigurationName(shared()));
    if (row < 0) {
        row = 0;
    }
    ListBox1->setCurrentRow(row);
    Name_Conf = SL[static_cast<std::size_t>(row)];
    ListBox1->setFocus();
}

} // namespace fabricor
