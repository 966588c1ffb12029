// Object-row arrays and the string builder.

#include "util/StringBuilder.h"
#include "util/modArrays.h"

#include <gtest/gtest.h>

namespace {

QVector<tDbObject> Named(const QStringList &names) {
    QVector<tDbObject> r;
    for (const QString &n : names)
        r.append({n, QString(), 0, 0, QString()});
    return r;
}

} // namespace

TEST(modArrays, DuplicatesAreNeighboursOnly) {
    EXPECT_TRUE(AreDuplicatesInArr_TwoStr(Named({"A", "B", "B", "C"}), 4));
    EXPECT_FALSE(AreDuplicatesInArr_TwoStr(Named({"A", "B", "C", "B"}), 4));
    EXPECT_FALSE(AreDuplicatesInArr_TwoStr(Named({"A", "a"}), 2));      // binary comparison
    EXPECT_FALSE(AreDuplicatesInArr_TwoStr(Named({"A", "B", "B"}), 2)); // only the first count
    EXPECT_FALSE(AreDuplicatesInArr_TwoStr({}, 0));
}

TEST(modArrays, ShellSortByCount) {
    const QVector<int> counts{5, 3, 17, 8, 2, 11, 8};
    QVector<tDbObject> r;
    for (int c : counts)
        r.append({QString::number(c), QString(), 0, c, QString()});
    ShellSortArray_TwoStr_ByLongEl(r, true);
    QVector<int> got;
    for (const auto &e : r)
        got.append(e.lngCount);
    EXPECT_EQ(got, (QVector<int>{17, 11, 8, 8, 5, 3, 2}));
    ShellSortArray_TwoStr_ByLongEl(r, false);
    got.clear();
    for (const auto &e : r) {
        got.append(e.lngCount);
        EXPECT_EQ(e.strName, QString::number(e.lngCount)); // whole records move
    }
    EXPECT_EQ(got, (QVector<int>{2, 3, 5, 8, 8, 11, 17}));
}

TEST(modArrays, FindName) {
    const auto r = Named({"x", "Y", "y"});
    EXPECT_EQ(GetElIndexInArr_TwoStr(r, 3, QStringLiteral("y")), 2);
    EXPECT_EQ(GetElIndexInArr_TwoStr(r, 2, QStringLiteral("y")), -1);
    EXPECT_EQ(GetElIndexInArr_TwoStr(r, 3, QStringLiteral("z")), -1);
}

TEST(CConCat, GrowsInLargeStepsAndKeepsText) {
    CConCat c;
    EXPECT_EQ(c.Text(), QString());
    c.Append(QStringLiteral("ab"));
    EXPECT_EQ(c.Text(), QStringLiteral("ab"));
    EXPECT_EQ(c.BufferLength(), 50000);
    const QString big(60000, u'x');
    c.Append(big);
    EXPECT_EQ(c.BufferLength(), 110000);
    EXPECT_EQ(c.Text(), QStringLiteral("ab") + big);
    c.Append(QStringLiteral("cd"));
    EXPECT_EQ(c.Text().right(3), QStringLiteral("xcd"));
    c.CutLastChar(1);
    EXPECT_EQ(c.Text().right(2), QStringLiteral("xc"));
    c.SetText(QStringLiteral("new"));
    EXPECT_EQ(c.Text(), QStringLiteral("new"));
    c.Append(QStringLiteral("er"));
    EXPECT_EQ(c.Text(), QStringLiteral("newer"));
}
