// The list control: rows, cells, selection and its events, check boxes and the tag.

#include "controls/PvListBox.h"

#include <gtest/gtest.h>

namespace {

void Fill(PvListBox &list, const QStringList &names) {
    for (const QString &n : names)
        list.AddItem(n);
}

// Records the rows a list reports through SelectChange and ItemCheck.
struct Events {
    QList<int> selected;
    QList<QPair<int, bool>> checked;
    explicit Events(PvListBox &list) {
        QObject::connect(&list, &PvListBox::SelectChange, [this](int row) { selected << row; });
        QObject::connect(&list, &PvListBox::ItemCheck, [this](int row, bool on) { checked << qMakePair(row, on); });
    }
};

} // namespace

TEST(PvListBox, RowsColumnsAndCellsCountFromZero) {
    PvListBox list;
    list.AddColumn(QStringLiteral("Name"));
    list.AddColumn(QStringLiteral("Ref. Date"));
    list.AddColumn(QStringLiteral("Id"));
    EXPECT_EQ(list.AddItem(QStringLiteral("Orders")), 0);
    EXPECT_EQ(list.AddItem(QStringLiteral("Products")), 1);
    list.SetCellText(1, 2, QStringLiteral("17"));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.CellText(0, 0), QStringLiteral("Orders"));
    EXPECT_EQ(list.ItemText(1), QStringLiteral("Products")); // no separator behind the text
    EXPECT_EQ(list.CellText(1, 2), QStringLiteral("17"));
    EXPECT_EQ(list.CellText(5, 0), QString());
    EXPECT_EQ(list.CellText(0, 9), QString());
    list.RemoveItem(0);
    EXPECT_EQ(list.ItemText(0), QStringLiteral("Products"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ColumnCount(), 0);
}

TEST(PvListBox, ProgramSelectionRaisesSelectChange) {
    PvListBox list;
    Fill(list, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Events ev(list);
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(list.Text(), QString());
    list.SetSelectedIndex(2);
    EXPECT_EQ(ev.selected, QList<int>{2});
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_EQ(list.Text(), QStringLiteral("c"));
    EXPECT_EQ(list.SelectedCount(), 1);
    // Setting the index again selects only that row.
    list.SetSelected(0, true);
    EXPECT_EQ(ev.selected, (QList<int>{2, 0}));
    EXPECT_EQ(list.SelectedCount(), 2);
    list.SetSelectedIndex(1);
    EXPECT_EQ(list.SelectedCount(), 1);
    EXPECT_TRUE(list.IsSelected(1));
    list.SetSelected(1, false);
    EXPECT_EQ(list.SelectedIndex(), -1);
}

TEST(PvListBox, AddingRowsRaisesNoSelectChange) {
    PvListBox list;
    Events ev(list);
    Fill(list, {QStringLiteral("a"), QStringLiteral("b")});
    list.ClearRows();
    EXPECT_TRUE(ev.selected.isEmpty());
}

TEST(PvListBox, CheckStateAndItsEvent) {
    PvListBox list;
    list.SetCheckBoxes(true);
    Fill(list, {QStringLiteral("a"), QStringLiteral("b")});
    Events ev(list);
    EXPECT_FALSE(list.IsChecked(0));
    list.SetChecked(1, true);
    EXPECT_TRUE(list.IsChecked(1));
    ASSERT_EQ(ev.checked.size(), 1);
    EXPECT_EQ(ev.checked[0], qMakePair(1, true));
    list.SetChecked(1, true); // no change, no event
    EXPECT_EQ(ev.checked.size(), 1);
    list.SetCellText(1, 0, QStringLiteral("renamed")); // a text change is no check event
    EXPECT_EQ(ev.checked.size(), 1);
    list.SetChecked(1, false);
    ASSERT_EQ(ev.checked.size(), 2);
    EXPECT_EQ(ev.checked[1], qMakePair(1, false));
}

TEST(PvListBox, TagIsTheDynamicProperty) {
    PvListBox list;
    EXPECT_EQ(list.Tag(), QString());
    list.SetTag(QStringLiteral("OFF"));
    EXPECT_EQ(list.property("Tag").toString(), QStringLiteral("OFF"));
    list.setProperty("Tag", QString());
    EXPECT_EQ(list.Tag(), QString());
}

TEST(PvListBox, ProgramSelectionInASingleSelectionListReplacesTheSelection) {
    PvListBox list;
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    Fill(list, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Events ev(list);
    list.SetSelectedIndex(0);
    list.SetSelected(2, true);
    EXPECT_EQ(ev.selected, (QList<int>{0, 2}));
    EXPECT_EQ(list.SelectedCount(), 1);
    EXPECT_FALSE(list.IsSelected(0));
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_EQ(list.Text(), QStringLiteral("c"));
    EXPECT_EQ(list.currentItem(), list.topLevelItem(2));
    // Taking the row out leaves nothing selected.
    list.SetSelected(2, false);
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(list.Text(), QString());
}
