/*
 * Tests GridView and GridModel together over a six-row, seven-column owned table shaped by a
 * seven-column schema. The fixture sets the header strings, resets the shared options, fills the
 * table through a load callback, then builds the model on that table and an edit history and shows
 * the view. Tests change cells either directly through table.load or as a user would, through
 * setData and the view's editors, and read the result back through model->grid(). Table row 0 is
 * not shown: the model counts five rows, cellIndex takes table rows 1..5, and selection rows are
 * one lower.
 */
#include "gui/GridView.h"
#include "common/SharedState.h"
#include "gui/GridModel.h"
#include "lang/StringTable.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace fabricor;

namespace {

// Column i takes its header text from kHeaderBase + i; columns 0 and 1 take their hints from
// kHeaderBase + 20 and + 21.
constexpr int kHeaderBase = 5560; // free entries used as this test's header texts and hints

// Column 1 a "Y"/"N" check box, 2 text (at most 6 characters, read-only while column 3 holds "B"),
// 3 a fixed list, 4 an editable list, 5 a check box with its own state, 6 a hidden text column.
GridSchema testSchema() {
    GridSchema schema;
    // Each entry gives the header id, width, background colour, editor kind, list values and hint
    // id, then optionally the hidden flag and a text length limit; the tests below read back each
    // of these.
    schema.columns = {
        {kHeaderBase, 40, {}, CellEditor::RowNumber, {}, kHeaderBase + 20},
        {kHeaderBase + 1, 50, QColor(0xFF, 0xD8, 0xB0), CellEditor::CheckText, {}, kHeaderBase + 21},
        {kHeaderBase + 2, 70, {}, CellEditor::Text, {}, -1, false, 6},
        {kHeaderBase + 3, 60, {}, CellEditor::FixedList, {"A", "B"}, -1},
        {kHeaderBase + 4, 60, {}, CellEditor::EditableList, {"Read", "Write"}, -1},
        {kHeaderBase + 5, 40, {}, CellEditor::CheckState, {}, -1},
        {kHeaderBase + 6, 40, {}, CellEditor::Text, {}, -1, true},
    };
    // The rule is asked again for every cell on every call, so setting column 3 back to "A" makes
    // column 2 editable again.
    schema.readOnly = [](const Grid& grid, int row, int column) {
        return column == 2 && grid.text(row, 3) == "B";
    };
    return schema;
}

class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The strings are set before the model is built, because header texts change only on
        // retranslate.
        Load_Default_Strings();
        for (int i = 0; i < 7; ++i) {
            Lang_Strings.set(kHeaderBase + i, "Head " + std::to_string(i));
        }
        Lang_Strings.set(kHeaderBase + 20, "row hint");
        // Markup and an ampersand, so that the header test can check that the hint is escaped
        // rather than rendered.
        Lang_Strings.set(kHeaderBase + 21, "<b>bold?</b> & more");
        resetShared();
        table.load([](Grid& grid) {
            grid.setCheckColumn(1, true); // the "Y"/"N" column, as the table's owner marks it
            // Fills column 0 with each row's number, which is why at(3, 0) shows "3".
            grid.numberRows();
        });
        // The view is the model's parent, so the view deletes the model.
        model = new GridModel(testSchema(), table, history, &view);
        view.setGridModel(model);
        view.resize(600, 300);
        view.show();
    }
    void TearDown() override {
        Load_Default_Strings();
        resetShared();
    }

    QModelIndex at(int row, int column) const { return model->cellIndex(row, column); }

    // The table and history an editor core would own: five data rows, the schema's seven columns.
    OwnedGridTable table{6, 7};
    // Declared before view, so the table and history are destroyed after the view and the model it
    // deletes.
    EditHistory history;
    GridView view;
    GridModel* model = nullptr;
};

} // namespace

TEST_F(GridViewTest, ModelShowsTheGridThroughTheSchema) {
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->columnCount(), 7);
    EXPECT_EQ(model->data(at(3, 0)).toString(), "3");
    EXPECT_TRUE(model->grid().isCheckColumn(1));
    EXPECT_FALSE(model->grid().isCheckColumn(5));

    // A "Y"/"N" column shows a check box and no text; a hand-edited " y " counts as checked.
    table.load([](Grid& grid) { grid.setText(1, 1, " y "); });
    // Surrounding spaces and lower case are accepted when reading the flag.
    EXPECT_EQ(model->data(at(1, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(at(1, 1)).toString(), "");
    EXPECT_EQ(model->data(at(2, 1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model->data(at(1, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xD8, 0xB0));

    QSignalSpy edited(model, &GridModel::cellEdited);
    // Writing a check state rewrites the text as "N" or "Y" and emits cellEdited(row, column) once
    // per write; that gives two signals here, the first with (1, 1).
    EXPECT_TRUE(model->setData(at(1, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model->grid().text(1, 1), "N");
    EXPECT_TRUE(model->setData(at(1, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model->grid().text(1, 1), "Y");
    ASSERT_EQ(edited.count(), 2);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 1);
    EXPECT_EQ(edited.at(0).at(1).toInt(), 1);

    // A cell with its own check state keeps its text apart.
    table.load([](Grid& grid) {
        grid.cell(2, 5).check = false;
        grid.cell(2, 5).text = "kept";
    });
    // The cell's own check value, even when false, is what makes it checkable; text and check are
    // stored separately.
    EXPECT_TRUE(model->flags(at(2, 5)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model->setData(at(2, 5), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model->grid().cell(2, 5).check, std::optional<bool>(true));
    EXPECT_EQ(model->grid().cell(2, 5).text, "kept");
    // Row 3 has no check value, so a check state is refused.
    EXPECT_FALSE(model->setData(at(3, 5), Qt::Checked, Qt::CheckStateRole)); // no check box there
}

TEST_F(GridViewTest, ReadOnlyMarksAndRulesRefuseEdits) {
    // The row-number column accepts no edits.
    EXPECT_FALSE(model->flags(at(1, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(at(1, 0), "9"));

    // A cell's own read-only mark blocks the edit and leaves its text untouched.
    table.load([](Grid& grid) { grid.cell(2, 4).readOnly = true; });
    EXPECT_FALSE(model->flags(at(2, 4)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(at(2, 4), "Write"));
    EXPECT_EQ(model->grid().text(2, 4), "");

    EXPECT_TRUE(model->setData(at(3, 3), "B"));
    EXPECT_FALSE(model->flags(at(3, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(at(3, 2), "x"));
    EXPECT_TRUE(model->setData(at(3, 3), "A"));
    EXPECT_TRUE(model->setData(at(3, 2), "x"));
}

TEST_F(GridViewTest, HeaderTextsAndHintsArePlainText) {
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Head 2");
    // The hint of column 0 is never shown; data cells have none.
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->headerData(2, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->data(at(1, 1), Qt::ToolTipRole).isValid());
    const QString tip = model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString();
    // Escaping turns the markup into entities, so the hint shows as literal text.
    EXPECT_TRUE(tip.contains("&lt;b&gt;bold?&lt;/b&gt; &amp; more")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>"));

    QSignalSpy headers(model, &QAbstractItemModel::headerDataChanged);
    Lang_Strings.set(kHeaderBase + 2, "Neu");
    model->retranslate();
    // retranslate emits a single headerDataChanged for the whole header.
    EXPECT_EQ(headers.count(), 1);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Neu");
}

TEST_F(GridViewTest, SchemaWidthsHiddenColumnsAndEditorsCreatedOnDemand) {
    EXPECT_EQ(view.columnWidth(2), 70);
    EXPECT_TRUE(view.isColumnHidden(6));
    // No editor widgets exist until a cell is edited.
    EXPECT_TRUE(view.findChildren<QComboBox*>().isEmpty());
    EXPECT_TRUE(view.findChildren<QLineEdit*>().isEmpty());

    view.setCurrentCell(2, 3);
    view.edit(at(2, 3));
    auto* fixed = qobject_cast<QComboBox*>(view.indexWidget(at(2, 3)));
    ASSERT_NE(fixed, nullptr);
    // Typing goes into its line as typed: nothing completes or searches it.
    ASSERT_NE(fixed->lineEdit(), nullptr);
    EXPECT_EQ(fixed->completer(), nullptr);
    EXPECT_EQ(fixed->count(), 2);
    fixed->setCurrentIndex(1);
    // Commit stores the chosen item's text and removes the index widget.
    view.commitEdit();
    EXPECT_EQ(model->grid().text(2, 3), "B");
    EXPECT_EQ(view.indexWidget(at(2, 3)), nullptr);

    // New items reach the next editor of the column.
    model->setValues(3, {"X", "Y", "Z"});
    view.edit(at(1, 3));
    fixed = qobject_cast<QComboBox*>(view.indexWidget(at(1, 3)));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->count(), 3);
    view.commitEdit();
    EXPECT_EQ(model->grid().text(1, 3), ""); // nothing chosen: unchanged

    // The editable list takes a typed number.
    view.setCurrentCell(1, 4);
    view.edit(at(1, 4));
    auto* editable = qobject_cast<QComboBox*>(view.indexWidget(at(1, 4)));
    ASSERT_NE(editable, nullptr);
    EXPECT_TRUE(editable->isEditable());
    // The editable list takes text that is in none of its items.
    editable->setEditText("500");
    view.commitEdit();
    EXPECT_EQ(model->grid().text(1, 4), "500");

    // Text editors respect the column's limit.
    view.setCurrentCell(1, 2);
    view.edit(at(1, 2));
    auto* line = qobject_cast<QLineEdit*>(view.indexWidget(at(1, 2)));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->maxLength(), 6);
    view.commitEdit();
}

TEST_F(GridViewTest, EnterJumpFollowsTheOption) {
    view.setFocus();
    shared().Enable_Jump_Field_Tables = false;
    view.setCurrentCell(2, 2);
    // With the option off, Enter keeps the current cell and opens its editor.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.currentGridRow(), 2);
    EXPECT_EQ(view.currentGridColumn(), 2);
    view.commitEdit(); // Enter without the option opened the editor

    shared().Enable_Jump_Field_Tables = true;
    // With the option on, Enter moves one column right: 2 becomes 3.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.currentGridColumn(), 3);
    view.setCurrentCell(3, 6); // the last column, hidden or not
    // From column 6, the last one, even though it is hidden, Enter goes to column 1 of the next
    // row; keypad Enter behaves like Return.
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(view.currentGridRow(), 4);
    EXPECT_EQ(view.currentGridColumn(), 1);
    view.setCurrentCell(5, 6);
    // From row 5, the last row, it wraps to row 1, column 1.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.currentGridRow(), 1);
    EXPECT_EQ(view.currentGridColumn(), 1);
}

TEST_F(GridViewTest, EnterInAnOpenEditorKeepsTheTextAndMoves) {
    shared().Enable_Jump_Field_Tables = true;
    view.setCurrentCell(2, 2);
    view.edit(at(2, 2));
    auto* line = qobject_cast<QLineEdit*>(view.indexWidget(at(2, 2)));
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "1.1.9");
    // Return commits the typed text, closes the editor and moves to the next column.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(model->grid().text(2, 2), "1.1.9");
    EXPECT_EQ(view.currentGridRow(), 2);
    EXPECT_EQ(view.currentGridColumn(), 3);
    EXPECT_FALSE(view.isEditing());

    // The same from a drop-down list that takes typed text.
    view.setCurrentCell(2, 4);
    view.edit(at(2, 4));
    auto* combo = qobject_cast<QComboBox*>(view.indexWidget(at(2, 4)));
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->lineEdit(), nullptr);
    QTest::keyClicks(combo->lineEdit(), "77");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(model->grid().text(2, 4), "77");
    // Same path from the list's line edit: column 4 moves on to column 5.
    EXPECT_EQ(view.currentGridColumn(), 5);
    EXPECT_FALSE(view.isEditing());
}

TEST_F(GridViewTest, HeaderDoubleClickFitsTheColumnOnlyWithTheOption) {
    table.load([](Grid& grid) { grid.setText(3, 2, "a rather long text that needs room"); });
    QHeaderView* header = view.horizontalHeader();
    // Twenty pixels into section 2, at half the header's height.
    const QPoint middle(header->sectionViewportPosition(2) + 20, header->height() / 2);

    shared().Double_Click_Auto_Size = false;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, middle);
    // With the option off, the width stays at the schema's 70.
    EXPECT_EQ(view.columnWidth(2), 70);

    shared().Double_Click_Auto_Size = true;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, middle);
    // With the option on, the column widens to fit row 3's long text.
    EXPECT_GT(view.columnWidth(2), 150);
}

TEST_F(GridViewTest, ClickInTheRowNumberColumnSelectsTheRow) {
    QSignalSpy clicked(&view, &GridView::cellClicked);
    // A click on row 3's number selects selection row 2, makes table row 3 current and emits
    // cellClicked once with row 3.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(3, 0)).center());
    EXPECT_TRUE(view.selectionModel()->isRowSelected(2, {}));
    EXPECT_EQ(view.currentGridRow(), 3);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 3);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(at(4, 2)).center());
    // A click on a data cell drops the whole-row selection.
    EXPECT_FALSE(view.selectionModel()->isRowSelected(3, {}));
}
