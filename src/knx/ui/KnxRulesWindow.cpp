/*
 * Builds and runs the KNX rule window on top of RuleTableWindow. knxTableSchema describes the
 * columns and gives each self-contained field a check while typing. A GridModel shows m_editor's
 * table and history through the GridView ACG_KNX_in_Write, and m_editor holds the rules. Every
 * showing started by the program reloads the document into the editor, and every button handler
 * first commits an open cell editor so the typed text is part of the rules. OK may ask the
 * installed save question, saves through saveWithPolicy and calls accept only when the save
 * succeeds.
 */
#include "knx/ui/KnxRulesWindow.h"

#include "common/SharedState.h"
#include "gui/Dialogs.h"
#include "gui/FindBar.h"
#include "gui/RuleButtons.h"
#include "knx/KnxValidation.h"
#include "lang/StringTable.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace fabricor {

namespace {

// The window's client area in pixels, handed to buildSkeleton.
constexpr int kClientWidth = 1250;
constexpr int kClientHeight = 337;

// The row buttons' captions and tool tips.
constexpr int kTextOk = 5302;
constexpr int kTextCancel = 5303;
constexpr int kTextDeleteRow = 5304;
constexpr int kTextInsertRow = 5305;
constexpr int kTextCopyRow = 5306;
constexpr int kTextPasteRow = 5307;
constexpr int kTextOkHint = 5308;
constexpr int kTextCancelHint = 5309;
constexpr int kTextDeleteRowHint = 5310;
constexpr int kTextInsertRowHint = 5311;
constexpr int kTextCopyRowHint = 5312;
constexpr int kTextPasteRowHint = 5313;
constexpr int kTextCaption = 5300;
constexpr int kTextDescription = 5301;
constexpr int kTextDeleteRowQuestion = 5360;
constexpr int kTextDiscardChanges = 5600;

// The user's decimal separator as the system locale gives it: '.' or ',', else ','.
char systemDecimalSeparator() {
    // QLocale gives the separator as a string; only its first character is looked at, and any
    // character other than '.' or ',' falls back to ','.
    const QString point = QLocale::system().decimalPoint();
    if (!point.isEmpty() && (point[0] == QLatin1Char('.') || point[0] == QLatin1Char(','))) {
        return static_cast<char>(point[0].toLatin1());
    }
    return ',';
}

// Splits a 0xRRGGBB value into three 8-bit channels: 0x123456 gives red 0x12, green 0x34 and blue
// 0x56.
QColor rgb(unsigned value) {
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

} // namespace

GridSchema knxTableSchema() {
    // The Format choices, listed in this order in the Format column.
    const QStringList formats{
        "None",          "Swap16", "Swap32", "Swap All", "Int to Float", "Float to Int", "Float16 to Float32",
        "Float16 to Int"};
    // The bit-mode choices are "No" and then the bits 0 to 7, nine entries in all.
    QStringList bitModes{"No"};
    for (int bit = 0; bit <= 7; ++bit) {
        bitModes << QString::number(bit);
    }
    using E = CellEditor;
    GridSchema schema;
    // The columns are in table order, and the loop below and onShow address them by the kKnx
    // column indexes, so an entry added or moved here shifts what those indexes reach; the first
    // column only numbers the rows.
    schema.columns = {
        {.headerText = 5314, .width = 40, .editor = E::RowNumber},
        {.headerText = 5315, .width = 50, .tint = rgb(0xFFD8B0), .editor = E::CheckText, .hintText = 5331},
        {.headerText = 5316, .width = 70, .tint = rgb(0xE0FAFE), .hintText = 5332},
        {.headerText = 5317, .width = 80, .tint = rgb(0xE0FAFE), .hintText = 5333},
        {.headerText = 5318,
         .width = 60,
         .tint = rgb(0xE0FAFE),
         .editor = E::EditableList,
         .values = {"Read", "Write"},
         .hintText = 5334},
        {.headerText = 5319,
         .width = 75,
         .tint = rgb(0xE0FAFE),
         .editor = E::FixedList,
         .values = {"System", "Urgent", "Normal", "Low"},
         .hintText = 5335},
        {.headerText = 5320,
         .width = 110,
         .tint = rgb(0xFFFFA8),
         .editor = E::FixedList,
         .values = formats,
         .hintText = 5336},
        {.headerText = 5361, .width = 85, .tint = rgb(0xFFFFA8), .hintText = 5363},
        {.headerText = 5321, .width = 68, .tint = rgb(0xFFFFA8), .editor = E::CheckText, .hintText = 5337},
        {.headerText = 5322, .width = 50, .tint = rgb(0xFFFFA8), .editor = E::CheckText, .hintText = 5338},
        {.headerText = 5323, .width = 52, .tint = rgb(0xA8FFA8), .editor = E::CheckText, .hintText = 5340},
        {.headerText = 5324, .width = 71, .tint = rgb(0xA8FFA8), .editor = E::CheckText, .hintText = 5341},
        {.headerText = 5325, .width = 62, .tint = rgb(0xA8FFA8), .editor = E::CheckText, .hintText = 5342},
        {.headerText = 5326, .width = 67, .tint = rgb(0xA8FFA8), .hintText = 5343},
        {.headerText = 5327, .width = 55, .tint = rgb(0xFCD6F4), .editor = E::FixedList, .hintText = 5344},
        {.headerText = 5328,
         .width = 55,
         .tint = rgb(0xFCD6F4),
         .editor = E::FixedList,
         .values = bitModes,
         .hintText = 5345},
        {.headerText = 5329, .width = 55, .tint = rgb(0xFCD6F4), .hintText = 5346},
        {.headerText = 5362, .width = 96, .tint = rgb(0xD5D5FF), .hintText = 5364},
        {.headerText = 5330, .width = 96, .hintText = 5347},
    };
    // The fields whose check needs no other field refuse a bad value as it is typed or pasted, with
    // the message OK would give (a group address names the part out of range).
    for (const int column :
         {kKnxSource, kKnxDestination, kKnxApci, kKnxPriority, kKnxFormat, kKnxPosition, kKnxBitMode}) {
        // The column is captured by value so each lambda checks its own field; it returns the
        // message checkKnxField reports, or an empty string when it reports none.
        schema.columns[static_cast<std::size_t>(column)].check = [column](const std::string& text) {
            const auto error = checkKnxField(column, text);
            return error ? error->text : std::string();
        };
    }
    return schema;
}

// m_editor is declared before m_model, so it is already constructed when the model is given its
// table and history here.
KnxRulesWindow::KnxRulesWindow(QWidget* parent)
    : RuleTableWindow(parent,
                      {kTextCaption,
                       kTextDescription,
                       {kTextOk, kTextCancel, kTextDeleteRow, kTextInsertRow, kTextCopyRow, kTextPasteRow},
                       {kTextOkHint, kTextCancelHint, kTextDeleteRowHint, kTextInsertRowHint,
                        kTextCopyRowHint, kTextPasteRowHint}}),
      m_model(new GridModel(knxTableSchema(), m_editor.table(), m_editor.history(), this)),
      m_separator(systemDecimalSeparator()) {
    build();
}

void KnxRulesWindow::build() {
    setObjectName(QStringLiteral("FKNXAccess"));
    setModal(true);
    setDiscardQuestion(kTextDiscardChanges);
    setHistory(m_editor.history());

    buildTitle();
    ACG_KNX_in_Write = new GridView(this);
    ACG_KNX_in_Write->setObjectName(QStringLiteral("ACG_KNX_in_Write"));
    // The view edits the rules only through m_model, which works on m_editor's table.
    ACG_KNX_in_Write->setGridModel(m_model);

    buildSkeleton(
        ACG_KNX_in_Write,
        {[this] { onOk(); }, [this] { onDeleteRow(); }, [this] { onInsertRow(); }, [this] { onCopyRow(); },
         [this] { onPasteRow(); }},
        [this] { return ACG_KNX_in_Write; }, kClientWidth, kClientHeight);

    // The table starts empty and the texts are put in once; the document is read only when the
    // window is shown.
    clearTable();
    retranslate();
}

void KnxRulesWindow::retranslate() {
    retranslateSkeleton();
    m_model->retranslate();
}

void KnxRulesWindow::showRule(int row) {
    // Rows outside 1..rowCount are ignored; column 1 is the first column after the row number.
    if (row >= 1 && row <= m_model->rowCount()) {
        ACG_KNX_in_Write->setCurrentCell(row, 1);
        ACG_KNX_in_Write->scrollTo(m_model->cellIndex(row, 1), QAbstractItemView::PositionAtCenter);
        ACG_KNX_in_Write->setFocus();
    }
}

void KnxRulesWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, so
    // the table is reloaded only when the program shows the window and unsaved edits survive a
    // restore.
    if (!event->spontaneous()) {
        runGuarded(this, [this] { onShow(); });
    }
}

bool KnxRulesWindow::commitPendingEdits() {
    return ACG_KNX_in_Write->commitEdit();
}

void KnxRulesWindow::clearTable() {
    m_editor.clear();
}

void KnxRulesWindow::onShow() {
    // An open cell editor is closed first so its text is not written into the rows read next.
    ACG_KNX_in_Write->commitEdit();
    QStringList positions;
    positions.reserve(kKnxDataBytes);
    // The Position choices are the byte indexes 0 to kKnxDataBytes - 1, rebuilt at each showing.
    for (int i = 0; i < kKnxDataBytes; ++i) {
        positions << QString::number(i);
    }
    m_model->setValues(kKnxPosition, positions);

    m_editor.load(shared().File_KNX_SetAccess);
    // Clearing the flag means Paste Row has nothing to paste until a row of the reloaded table is
    // copied.
    Do_Copy_In_Write = false;
    ACG_KNX_in_Write->clearSelection();
    ACG_KNX_in_Write->setCurrentCell(1, 1);
    // The history is started only after the load, so it begins from the rows just read.
    startHistory();
    // A partly read document still leaves the window open with the rows that were read; the error
    // box only reports it.
    if (!m_editor.readCompletely()) {
        dialogs().error(this, qtext(m_editor.readError()));
    }
}

std::vector<KnxRow> KnxRulesWindow::currentRows() {
    // The commit result is not looked at: the rules are returned as they stand either way.
    commitPendingEdits();
    return m_editor.rules();
}

void KnxRulesWindow::goToFailure(const CheckFailure& failure) {
    // Makes the cell of a failed check current so the user lands on the field to correct.
    ACG_KNX_in_Write->setCurrentCell(failure.row, failure.column);
}

void KnxRulesWindow::onOk() {
    // The open cell editor is committed so OK checks and saves what the user sees.
    ACG_KNX_in_Write->commitEdit();
    const std::filesystem::path path = shared().File_KNX_SetAccess;
    const std::vector<KnxRow>& rows = m_editor.rules();
    // Rules that pass the check but share bits or a group address are saved only when the user
    // says so (a paste into the wrong rows leaves exactly that); "No" keeps the window open.
    if (m_saveQuestion && !m_editor.check(m_separator, kKnxDataBytes)) {
        if (const std::string question = m_saveQuestion(rows);
            !question.empty() && !dialogs().ask(this, qtext(question))) {
            return;
        }
    }
    // saveWithPolicy runs the lambda and passes whether replacing the document was confirmed; the
    // window closes only when it reports success, and otherwise stays open with the edits.
    if (saveWithPolicy(kTextKnxReplaceDocument, [&](bool replaceConfirmed) {
            return m_editor.confirm(path, m_separator, kKnxDataBytes, replaceConfirmed);
        })) {
        accept();
    }
}

void KnxRulesWindow::onCopyRow() {
    ACG_KNX_in_Write->commitEdit();
    // Copy_Grid_Row copies the current grid row, and the flag then tells Paste Row that a row of
    // this table was copied.
    Copy_Grid_Row(m_editor.table().grid(), ACG_KNX_in_Write->currentGridRow());
    Do_Copy_In_Write = true;
}

void KnxRulesWindow::onPasteRow() {
    ACG_KNX_in_Write->commitEdit();
    const PasteResult result =
        m_editor.pasteRow(langText(kTextPasteRow), ACG_KNX_in_Write->currentGridRow(), Do_Copy_In_Write,
                          [this](int text) { return dialogs().ask(this, qtext(langText(text))); });
    // pasteErrorText gives 0 when the paste needs no message, otherwise the entry of the error to
    // show.
    if (const int text = pasteErrorText(result); text != 0) {
        dialogs().error(this, qtext(langText(text)));
    }
}

void KnxRulesWindow::onInsertRow() {
    ACG_KNX_in_Write->commitEdit();
    const int row = ACG_KNX_in_Write->currentGridRow();
    // A single row is inserted at the current row as one step named after the Insert Row button.
    m_editor.insertRows(langText(kTextInsertRow), {row});
}

void KnxRulesWindow::onDeleteRow() {
    ACG_KNX_in_Write->commitEdit();
    // Every row holding a selected cell goes, after one question naming them, as one step.
    const std::vector<int> rows = ACG_KNX_in_Write->selectedGridRows();
    std::string names;
    for (int row : rows) {
        // The row numbers are joined with ", ": selected cells in rows 3 and 7 append "3, 7" to
        // the question.
        names += (names.empty() ? "" : ", ") + std::to_string(row);
    }
    if (!dialogs().ask(this, qtext(langText(kTextDeleteRowQuestion) + names))) {
        return;
    }
    // Reached only after "Yes"; the rows go as one step named after the Delete Row button.
    m_editor.deleteRows(langText(kTextDeleteRow), rows);
}

void KnxRulesWindow::applyRuleChanges(const QString& text, std::span<const std::pair<int, KnxRow>> changes) {
    // All the changes are one step of the window's history.
    m_editor.applyImport(text.toStdString(), changes);
}

} // namespace fabricor
