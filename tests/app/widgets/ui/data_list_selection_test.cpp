/*
 * Tests the selection rules of a list without showing one: the selection holds row keys, and the
 * list's current keys are passed in when a question depends on them. Picking can start with a long
 * press or a toggle, or be entered explicitly, and the two ways end differently when the last key
 * goes. The final test joins selection and model, turning picked keys into row positions.
 */
#include <gtest/gtest.h>

#include "app/widgets/ui/data_list_model.h"
#include "app/widgets/ui/data_list_selection.h"

namespace {

using Check = DataListSelection::CheckState;

DataListSelection selectable()
{
    DataListSelection selection;
    selection.setSelectable(true);
    return selection;
}

TEST(DataListSelection, NotSelectableIgnoresLongPressAndTapsOpen)
{
    DataListSelection selection;
    selection.longPress("a");
    EXPECT_FALSE(selection.selecting());
    EXPECT_FALSE(selection.isChecked("a"));
    // The result of tap() tells whether the row should open. With no selection under way it simply
    // gives back the second argument.
    EXPECT_TRUE(selection.tap("a", true));
    EXPECT_FALSE(selection.tap("a", false));
}

TEST(DataListSelection, LongPressStartsPickingAndTapsToggleUntilLastOff)
{
    auto selection = selectable();
    selection.longPress("b");
    EXPECT_TRUE(selection.selecting());
    EXPECT_FALSE(selection.tap("a", true)) << "a tap while selecting never opens the row";
    // Keys are kept in the order they were picked, here "b" before "a".
    EXPECT_EQ(selection.selectedKeys(), QStringList({"b", "a"}));
    selection.tap("b", true);
    selection.tap("a", true);
    EXPECT_FALSE(selection.selecting());
    EXPECT_TRUE(selection.tap("a", true));
}

TEST(DataListSelection, SelectAllBoxCyclesEmptyAllAndMixedClears)
{
    auto selection = selectable();
    const QStringList keys{"a", "b", "c"};
    EXPECT_EQ(selection.selectAllState(keys), Check::unchecked);
    selection.pressSelectAll(keys);
    EXPECT_EQ(selection.selectAllState(keys), Check::checked);
    selection.toggle("b");
    EXPECT_EQ(selection.selectAllState(keys), Check::mixed);
    // With "a" and "c" still checked the box is mixed, and a press clears them instead of adding
    // "b".
    selection.pressSelectAll(keys);
    EXPECT_EQ(selection.selectAllState(keys), Check::unchecked);
    EXPECT_FALSE(selection.selecting());
}

TEST(DataListSelection, NingunoKeepsModeButClearEndsIt)
{
    auto selection = selectable();
    // Entering the mode explicitly is what lets it outlast an empty selection; picking begun by a
    // long press ends with the last key.
    selection.enterSelection();
    selection.toggleAll(true, {"a", "b"});
    selection.toggleAll(false, {"a", "b"});
    EXPECT_TRUE(selection.selecting()) << "selection mode survives an empty selection";
    selection.clear();
    EXPECT_FALSE(selection.selecting());
}

TEST(DataListSelection, RowsSharingAKeyAreCheckedTogether)
{
    auto selection = selectable();
    const QStringList keys{"a", "x", "a"};
    selection.toggle("a");
    // Rows are counted, not keys: the one key "a" matches two of the three rows, so the box is
    // mixed.
    EXPECT_EQ(selection.checkedCount(keys), 2);
    EXPECT_EQ(selection.selectAllState(keys), Check::mixed);
}

TEST(DataListSelection, NewRowsDropKeysThatLeftAndKeepMode)
{
    auto selection = selectable();
    selection.enterSelection();
    selection.toggleAll(true, {"a", "b", "c"});
    // Keys missing from the new list are dropped and the rest keep their pick order, so {"c", "a"}
    // still gives "a", "c".
    selection.retain({"c", "a"});
    EXPECT_EQ(selection.selectedKeys(), QStringList({"a", "c"}));
    selection.retain({});
    EXPECT_TRUE(selection.selectedKeys().isEmpty());
    EXPECT_TRUE(selection.selectionMode());
}

struct SelectionRow
{
    QString id;
    QString name;
};

TEST(DataListModel, BulkRowsComeInListOrderNotPickOrder)
{
    const QList<SelectionRow> rows{{"1", "uno"}, {"2", "dos"}, {"3", "tres"}};
    const auto model = DataListModel::of<SelectionRow>(
        rows, {{"Nombre", [](const SelectionRow &r) { return r.name; }, 2, false, true}},
        [](const SelectionRow &r) { return r.id; });
    auto selection = selectable();
    selection.toggle("3");
    selection.toggle("1");
    // "3" was picked first, yet the result follows the list: "1" is row 0 and "3" is row 2.
    EXPECT_EQ(model.rowsWithKeys(selection.selectedKeys()), QList<int>({0, 2}));
    EXPECT_EQ(model.cell(1, 0), "dos");
    EXPECT_EQ(model.totalFlex(), 2);
}

} // namespace
