// Recordset semantics: navigation at both ends, fields, Null, Find, Filter, Clone, Bookmark and
// Delete as the key-matched data comparison uses them.

#include "ado/Ado.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace ado;

namespace {

// Five rows the cases depend on by position: Ann and ann differ only in case, ids 2 and 5 are the
// same Bob in Rome, id 2 has a Null Born, id 3 has a Null City and a quote in its name, and id 3
// alone was born a day later.
Recordset People() {
    QVector<ColumnInfo> cols = {
        {QStringLiteral("Id"), adInteger, 4, 10, 0, false, QStringLiteral("int")},
        {QStringLiteral("Name"), adVarWChar, 50, 0, 0, true, QStringLiteral("nvarchar")},
        {QStringLiteral("City"), adVarWChar, 50, 0, 0, true, QStringLiteral("nvarchar")},
        {QStringLiteral("Born"), adDBTimeStamp, 16, 0, 0, true, QStringLiteral("datetime")},
    };
    // Rows 1, 4 and 5 share this midnight value, so a Born search from row 2 (whose Born is Null)
    // lands on id 4.
    const QDateTime d(QDate(1970, 5, 17), QTime(0, 0));
    QVector<QVector<QVariant>> rows = {
        {qint64(1), QStringLiteral("Ann"), QStringLiteral("Oslo"), d},
        {qint64(2), QStringLiteral("Bob"), QStringLiteral("Rome"), QVariant()},
        {qint64(3), QStringLiteral("O'Hara"), QVariant(), d.addDays(1)},
        {qint64(4), QStringLiteral("ann"), QStringLiteral("Oslo"), d},
        {qint64(5), QStringLiteral("Bob"), QStringLiteral("Rome"), d},
    };
    return Recordset::FromData(cols, rows);
}

// The copy refers to the same recordset, as the Close test shows, so walking leaves the caller's
// recordset at EOF as well.
QList<qint64> Walk(Recordset rs) {
    QList<qint64> ids;
    // An empty recordset is checked first because MoveFirst raises adErrNoCurrentRecord when there
    // are no rows.
    if (rs.Bof() && rs.Eof())
        return ids;
    rs.MoveFirst();
    while (!rs.Eof()) {
        ids << rs.Value(0).toLongLong();
        rs.MoveNext();
    }
    return ids;
}

// Gives the number of an Error or AppError thrown by f, or 0 when nothing was thrown; any other
// exception passes through to the test.
qint32 ErrorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const Error &e) {
        return e.number;
    } catch (const AppError &e) {
        return e.number;
    }
    return 0;
}

} // namespace

TEST(Recordset, NavigatesBothEndsAndRaisesPastThem) {
    Recordset rs = People();
    EXPECT_FALSE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 5);
    EXPECT_EQ(rs.Value(0).toLongLong(), 1);
    // The first MovePrevious past the first row only sets BOF; a second one, like any read there,
    // raises.
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(ErrorOf([&] { rs.MovePrevious(); }), adErrNoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { rs.Value(0); }), adErrNoCurrentRecord);
    rs.MoveNext(); // from BOF onto the first row
    // Field names are looked up without regard to case.
    EXPECT_EQ(rs.Value(QStringLiteral("id")).toLongLong(), 1);
    rs.MoveLast();
    EXPECT_EQ(rs.Value(0).toLongLong(), 5);
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_FALSE(rs.Bof());
    EXPECT_EQ(ErrorOf([&] { rs.MoveNext(); }), adErrNoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { rs.Value(1); }), adErrNoCurrentRecord);
    rs.MovePrevious();
    EXPECT_EQ(rs.Value(0).toLongLong(), 5);
    EXPECT_EQ(Walk(rs), (QList<qint64>{1, 2, 3, 4, 5}));
}

TEST(Recordset, EmptyRecordsetIsAtBothEnds) {
    Recordset rs = Recordset::FromData({{QStringLiteral("x"), adInteger, 4, 0, 0, true, {}}}, {});
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_EQ(rs.FieldCount(), 1);
    // On an empty recordset even MoveFirst and MoveLast raise, since no row can become current.
    for (auto move : {&Recordset::MoveFirst, &Recordset::MoveLast, &Recordset::MoveNext, &Recordset::MovePrevious})
        EXPECT_EQ(ErrorOf([&] { (rs.*move)(); }), adErrNoCurrentRecord);
}

TEST(Recordset, FieldsByPositionAndNameWithNull) {
    Recordset rs = People();
    EXPECT_EQ(rs.FieldCount(), 4);
    EXPECT_EQ(rs.Fields(1).Name(), QStringLiteral("Name"));
    EXPECT_EQ(rs.Fields(QStringLiteral("NAME")).Index(), 1);
    EXPECT_EQ(rs.Fields(QStringLiteral("born")).Type(), adDBTimeStamp);
    EXPECT_EQ(rs.Fields(1).DefinedSize(), 50);
    EXPECT_EQ(ErrorOf([&] { rs.Fields(QStringLiteral("nope")); }), adErrItemNotFound);
    // Index 4 equals FieldCount, so it is one past the end and raises the same code as an unknown
    // name.
    EXPECT_EQ(ErrorOf([&] { rs.Fields(4); }), adErrItemNotFound);
    EXPECT_EQ(ErrorOf([&] { rs.Fields(-1); }), adErrItemNotFound);
    rs.MoveNext();
    EXPECT_TRUE(rs.Fields(QStringLiteral("Born")).IsNull());
    EXPECT_TRUE(IsNull(rs.Value(3)));
    // ValueText gives an empty string for Null, so only IsNull can tell Null apart from empty
    // text.
    EXPECT_EQ(ValueText(rs.Value(3)), QString());
    // A Field reads the row current when it is asked.
    Field name = rs.Fields(1);
    rs.MoveNext();
    EXPECT_EQ(name.Value().toString(), QStringLiteral("O'Hara"));
    EXPECT_EQ(name.ActualSize(), 6);
}

TEST(Recordset, ClosedRecordsetRaises3704) {
    Recordset rs = People();
    Recordset alias = rs; // a second reference to the same recordset
    rs.Close();
    EXPECT_EQ(alias.State(), adStateClosed);
    EXPECT_EQ(ErrorOf([&] { alias.MoveFirst(); }), adErrObjectClosed);
    EXPECT_EQ(ErrorOf([&] { alias.Fields(0); }), adErrObjectClosed);
    EXPECT_EQ(ErrorOf([&] { alias.RecordCount(); }), adErrObjectClosed);
    EXPECT_EQ(ErrorOf([&] { alias.Eof(); }), adErrObjectClosed);
    // A second Close raises as well, so the recordset must be closed exactly once.
    EXPECT_EQ(ErrorOf([&] { alias.Close(); }), adErrObjectClosed);
    Recordset nothing;
    EXPECT_TRUE(nothing.IsNothing());
    EXPECT_EQ(nothing.State(), adStateClosed);
    // A default-constructed recordset is Nothing and raises kErrObjectNotSet, not the
    // closed-object error.
    EXPECT_EQ(ErrorOf([&] { nothing.MoveNext(); }), kErrObjectNotSet);
    EXPECT_EQ(Recordset::New().State(), adStateClosed);
    EXPECT_EQ(ErrorOf([&] { Recordset::New().Fields(0); }), adErrObjectClosed);
}

TEST(Recordset, FindSearchesForwardFromTheCurrentRow) {
    struct Case {
        const char *criteria;
        long skip;
        int startRow;    // rows to move forward from the first before Find
        qint64 expected; // id found, 0 for EOF
    };
    // For example {"Name = 'Bob'", 1, 1, 5}: one MoveNext puts the cursor on id 2, a skip of 1
    // starts the search at id 3, and the next Bob is id 5.
    const Case cases[] = {
        {"Name = 'Bob'", 0, 0, 2},
        {"Name = 'bob'", 0, 0, 2}, // text compares without regard to case
        {"Name = 'Bob'", 0, 2, 5}, // from the current row on
        {"Name = 'Bob'", 1, 1, 5}, // skipping the current row
        {"Name = 'Zed'", 0, 0, 0},
        {"Name = 'O''Hara'", 0, 0, 3}, // doubled quote inside the value
        {"Id = 4", 0, 0, 4},
        {"Id = '4'", 0, 0, 4}, // a quoted number still compares by value
        {"Id = '4.0'", 0, 0, 4},
        {"Id > 3", 0, 0, 4},
        {"City = Null", 0, 0, 3},
        {"City <> 'Oslo'", 0, 0, 2}, // Null never matches a comparison
        {"Born = #1970-05-18#", 0, 0, 3},
        {"Born = '1970-05-17 00:00:00'", 0, 1, 4},
        {"Name LIKE 'o*'", 0, 0, 3},
        {"[Name] = 'ann'", 0, 1, 4},
        {"Name = 'Null'", 0, 0, 0}, // the text Null is no Null
    };
    for (const Case &c : cases) {
        Recordset rs = People();
        for (int k = 0; k < c.startRow; ++k)
            rs.MoveNext();
        rs.Find(QString::fromUtf8(c.criteria), c.skip);
        // An expected id of 0 can stand for EOF because every row's Id is 1 or more.
        if (c.expected == 0) {
            EXPECT_TRUE(rs.Eof()) << c.criteria;
        } else {
            ASSERT_FALSE(rs.Eof()) << c.criteria;
            EXPECT_EQ(rs.Value(0).toLongLong(), c.expected) << c.criteria;
        }
    }
}

TEST(Recordset, FindBackwardAndBadCriteria) {
    Recordset rs = People();
    rs.MoveLast();
    // Searching backward from id 5 reaches "ann", id 4, before Ann, id 1, because text compares
    // without regard to case.
    rs.Find(QStringLiteral("Name = 'Ann'"), 0, adSearchBackward);
    EXPECT_EQ(rs.Value(0).toLongLong(), 4);
    rs.Find(QStringLiteral("Name = 'Zed'"), 0, adSearchBackward);
    // A backward search that finds nothing leaves the cursor at BOF, not EOF.
    EXPECT_TRUE(rs.Bof());
    // Find accepts a single comparison, so the AND that Filter takes is refused here, along with
    // unknown fields, a missing operator or value, an unclosed quote and non-numeric text for a
    // number.
    for (const char *bad : {"Name = 'a' AND Id = 1", "Nope = 1", "Name", "Name = 'open", "Id = abc", "= 1"})
        EXPECT_EQ(ErrorOf([&] { rs.Find(QString::fromUtf8(bad)); }), adErrInvalidArgument) << bad;
}

TEST(Recordset, FilterWithAndOrAndClear) {
    struct Case {
        const char *filter;
        QList<qint64> ids;
    };
    // In the case with Born = Null, id 5 drops out because it has a Born date; a parenthesised OR
    // holds for ids 1, 3 and 4 before the City test removes id 3.
    const Case cases[] = {
        {"Name = 'Bob' AND City = 'Rome'", {2, 5}},
        {"Name = 'ann' AND City = 'Oslo'", {1, 4}},
        {"Name = 'Bob' AND Born = Null", {2}},
        {"Name = 'Ann' OR Id = 3", {1, 3, 4}},
        {"(Name = 'Ann' OR Id = 3) AND City = 'Oslo'", {1, 4}},
        {"Name = 'x' AND Id = 1", {}},
    };
    for (const Case &c : cases) {
        Recordset rs = People();
        rs.SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(Walk(rs), c.ids) << c.filter;
        // RecordCount counts only the rows the filter lets through.
        EXPECT_EQ(rs.RecordCount(), c.ids.size()) << c.filter;
        if (c.ids.isEmpty()) {
            EXPECT_TRUE(rs.Bof() && rs.Eof()) << c.filter;
        }
    }
    Recordset rs = People();
    rs.SetFilter(QStringLiteral("Id > 3"));
    EXPECT_EQ(rs.Value(0).toLongLong(), 4); // the filter moves to the first passing row
    // An empty filter clears it, and Filter then reads back as empty.
    rs.SetFilter(QString());
    EXPECT_EQ(rs.RecordCount(), 5);
    EXPECT_EQ(rs.Filter(), QString());
}

TEST(Recordset, CloneSharesRowsWithItsOwnPositionAndBookmarks) {
    Recordset rs = People();
    rs.MoveNext();
    Recordset clone = rs.Clone();
    EXPECT_FALSE(clone.SameAs(rs));
    // The clone starts on the first row whatever the original's position.
    EXPECT_EQ(clone.Value(0).toLongLong(), 1); // a clone starts on the first row
    EXPECT_EQ(rs.Value(0).toLongLong(), 2);    // the original keeps its place
    // Both comparisons ignore case, so the clone sees ids 2 and 5 and is placed on id 2.
    clone.SetFilter(QStringLiteral("Name = 'bob' AND City = 'rome'"));
    EXPECT_EQ(rs.RecordCount(), 5); // the filter is the clone's own
    clone.MoveNext();
    // A bookmark taken in the clone places the original on the same row, id 5.
    rs.SetBookmark(clone.GetBookmark());
    EXPECT_EQ(rs.Value(0).toLongLong(), 5);
    clone.Close();
    EXPECT_EQ(rs.State(), adStateOpen); // closing the clone leaves the original open
    EXPECT_EQ(rs.Value(0).toLongLong(), 5);
    // 99 is not the bookmark of any row, so it is refused as an invalid argument.
    EXPECT_EQ(ErrorOf([&] { rs.SetBookmark(99); }), adErrInvalidArgument);
    rs.MoveLast();
    rs.MoveNext();
    // At EOF there is no current row to take a bookmark of.
    EXPECT_EQ(ErrorOf([&] { rs.GetBookmark(); }), adErrNoCurrentRecord);
}

TEST(Recordset, DeleteMarksTheRowForEveryCloneAndLaterMoves) {
    Recordset rs = People();
    rs.MoveNext(); // Bob, id 2
    rs.Delete();
    // The position stays on the deleted row until the next move; its values are gone.
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(ErrorOf([&] { rs.Value(0); }), adErrDeletedRow);
    EXPECT_EQ(ErrorOf([&] { rs.Delete(); }), adErrDeletedRow);
    // RecordCount drops at once, even though the cursor still rests on the deleted row.
    EXPECT_EQ(rs.RecordCount(), 4);
    rs.MoveNext();
    EXPECT_EQ(rs.Value(0).toLongLong(), 3);
    // Moving back from id 3 steps over the deleted id 2 to id 1.
    rs.MovePrevious();
    EXPECT_EQ(rs.Value(0).toLongLong(), 1);
    Recordset clone = rs.Clone();
    EXPECT_EQ(Walk(clone), (QList<qint64>{1, 3, 4, 5}));
    // Duplicate keys: each lookup finds the first row still there, as the key loop relies on.
    rs.MoveFirst();
    // Starting from id 1, the deleted Bob (id 2) is passed over and the search stops at id 5.
    rs.Find(QStringLiteral("Name = 'Bob'"));
    EXPECT_EQ(rs.Value(0).toLongLong(), 5);
    rs.Delete();
    rs.MoveFirst();
    rs.Find(QStringLiteral("Name = 'Bob'"));
    EXPECT_TRUE(rs.Eof());
    // A filtered clone made now does not see deleted rows either.
    Recordset f = rs.Clone();
    f.SetFilter(QStringLiteral("Name = 'Bob' AND City = 'Rome'"));
    EXPECT_TRUE(f.Bof() && f.Eof());
    // Deleting every row leaves both ends reached after the next move.
    Recordset all = People();
    // Each pass deletes the current row and moves on; once the last row is gone, MoveNext reaches
    // EOF and, with no rows left, BOF holds too.
    while (!all.Eof()) {
        all.Delete();
        all.MoveNext();
    }
    EXPECT_TRUE(all.Bof());
    EXPECT_TRUE(all.Eof());
    EXPECT_EQ(all.RecordCount(), 0);
    EXPECT_EQ(ErrorOf([&] { all.MoveFirst(); }), adErrNoCurrentRecord);
}

TEST(Recordset, MultiFindPattern) {
    // The pattern of the key comparison: clone, filter, take the bookmark, or go past the end.
    auto multiFind = [](Recordset &rs, const QString &criteria) {
        // The clone takes the filter, so the caller's own filter and position stay untouched until
        // a match is found.
        Recordset clone = rs.Clone();
        clone.SetFilter(criteria);
        // When nothing matches, the caller is moved past its last row so that it reads as EOF,
        // which is how a failed Find leaves it.
        if (clone.Bof() || clone.Eof()) {
            rs.MoveLast();
            rs.MoveNext();
            clone.Close();
            return false;
        }
        // The bookmark moves the caller onto the first matching row that is not deleted.
        rs.SetBookmark(clone.GetBookmark());
        clone.Close();
        return true;
    };
    Recordset rs = People();
    ASSERT_TRUE(multiFind(rs, QStringLiteral("Name = 'ann' AND City = 'Oslo'")));
    EXPECT_EQ(rs.Value(0).toLongLong(), 1);
    // After id 1 is deleted, the same criteria find id 4 next, then nothing once id 4 is deleted
    // too.
    rs.Delete();
    ASSERT_TRUE(multiFind(rs, QStringLiteral("Name = 'ann' AND City = 'Oslo'")));
    EXPECT_EQ(rs.Value(0).toLongLong(), 4);
    rs.Delete();
    EXPECT_FALSE(multiFind(rs, QStringLiteral("Name = 'ann' AND City = 'Oslo'")));
    EXPECT_TRUE(rs.Eof());
}

TEST(Recordset, ValueTextIsLocaleFreeAndLossless) {
    EXPECT_EQ(ValueText(QVariant(qint64(-42))), QStringLiteral("-42"));
    EXPECT_EQ(ValueText(QVariant(2.5)), QStringLiteral("2.5"));
    // A whole-valued double is written without a decimal part.
    EXPECT_EQ(ValueText(QVariant(3.0)), QStringLiteral("3"));
    EXPECT_EQ(ValueText(QVariant(0.1 + 0.2)), QStringLiteral("0.3"));
    EXPECT_EQ(ValueText(QVariant(true)), QStringLiteral("True"));
    // Bytes are written as 0x followed by two uppercase hex digits per byte.
    EXPECT_EQ(ValueText(QVariant(QByteArray("\x01\xab", 2))), QStringLiteral("0x01AB"));
    EXPECT_EQ(ValueText(QVariant(QDateTime(QDate(2006, 1, 31), QTime(13, 5, 7)))),
              QStringLiteral("2006-01-31 13:05:07"));
    // Milliseconds are written only when they are not zero, always as three digits.
    EXPECT_EQ(ValueText(QVariant(QDateTime(QDate(2006, 1, 31), QTime(13, 5, 7, 250)))),
              QStringLiteral("2006-01-31 13:05:07.250"));
    // Text is returned as it stands, so the trailing zero of "12.50" stays.
    EXPECT_EQ(ValueText(QVariant(QStringLiteral("12.50"))), QStringLiteral("12.50"));
    EXPECT_TRUE(IsNull(QVariant()));
    // A QVariant that has a type but no value also counts as Null.
    EXPECT_TRUE(IsNull(QVariant(QMetaType::fromType<int>())));
    EXPECT_FALSE(IsNull(QVariant(QString()))); // an empty text is no Null
}
