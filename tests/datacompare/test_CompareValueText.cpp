// The comparison's value text: one locale-free, lossless form per type, Null apart from every
// text, and the blank-trimming equality, also for values read through the embedded engine.

#include "CompareFixture.h"
#include "ado/Ado.h"
#include "ado/ForwardCursor.h"
#include "datacompare/CompareValueText.h"
#include "db/Gateway.h"

#include <QDateTime>
#include <QLocale>

using namespace ado;

TEST(CompareValueText, OneFormPerType) {
    const struct {
        QVariant value;
        DataTypeEnum type;
        const char *text;
    } cases[] = {
        {QVariant(qint64(-42)), adInteger, "-42"},
        {QVariant(qint64(9007199254740993LL)), adBigInt, "9007199254740993"},
        {QVariant(true), adBoolean, "True"},
        {QVariant(QStringLiteral("12345678901234567.891")), adNumeric, "12345678901234567.891"},
        {QVariant(QStringLiteral(".50")), adCurrency, "0.50"},
        {QVariant(QStringLiteral("-,5")), adNumeric, "-0.5"},
        {QVariant(0.1), adDouble, "0.1"},
        {QVariant(1e300), adDouble, "1e+300"},
        {QVariant(double(0.1f)), adSingle, "0.1"},
        {QVariant(QDateTime(QDate(2006, 1, 31), QTime(13, 5, 7))), adDBTimeStamp, "2006-01-31 13:05:07.000"},
        {QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 997))), adDBTimeStamp, "1999-12-31 23:59:59.997"},
        {QVariant(QByteArray("\x01\xff", 2)), adVarBinary, "0x01FF"},
        {QVariant(QByteArray()), adVarBinary, "0x"},
        {QVariant(QStringLiteral(" a b ")), adVarWChar, " a b "},
    };
    QLocale::setDefault(QLocale(QLocale::German));
    for (const auto &c : cases)
        EXPECT_EQ(CanonicalValueText(c.value, c.type), QString::fromUtf8(c.text)) << c.text;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const double d = 0.1 + 0.2;
    EXPECT_EQ(CanonicalValueText(d, adDouble).toDouble(), d) << "floats read back to the same value";
}

TEST(CompareValueText, NullIsApartAndBlanksAroundDoNotCount) {
    const CompareCell null = ToCompareCell(QVariant(), adVarWChar);
    const CompareCell nullText = ToCompareCell(QStringLiteral("Null"), adVarWChar);
    EXPECT_TRUE(null.isNull);
    EXPECT_EQ(null.gridText(), QStringLiteral("Null"));
    EXPECT_FALSE(CellsEqual(null, nullText));
    EXPECT_TRUE(CellsEqual(null, CompareCell{}));
    EXPECT_FALSE(CellsEqual(null, CompareCell{false, QString()}));
    EXPECT_TRUE(CellsEqual(CompareCell{false, QStringLiteral("  a ")}, CompareCell{false, QStringLiteral("a")}));
    EXPECT_FALSE(CellsEqual(CompareCell{false, QStringLiteral("a")}, CompareCell{false, QStringLiteral("A")}));
    EXPECT_FALSE(CellsEqual(CompareCell{false, QStringLiteral("\ta")}, CompareCell{false, QStringLiteral("a")}));
    EXPECT_TRUE(CellsEqual(CompareCell{false, QStringLiteral("   ")}, CompareCell{false, QString()}));
}

class EngineValues : public dctest::CompareTest {};

TEST_F(EngineValues, DecimalAndMoneyStayExactThroughTheEngineAndTheComparison) {
    const QString create = QStringLiteral("CREATE TABLE D (d decimal(20,3) NULL, m money NULL)\n");
    exec(QStringLiteral("Src"),
         create + QStringLiteral("INSERT INTO D VALUES (12345678901234567.891, 922337203685477.5807)\n"));
    exec(QStringLiteral("Tgt"),
         create + QStringLiteral("INSERT INTO D VALUES (12345678901234567.892, 922337203685477.5807)\n"));
    ado::Connection cn = ado::Connection::New();
    cn.Open(BuildAdoConnectionString(gudtCurServer[0], QStringLiteral("Src"), true));
    ado::ForwardCursor cur;
    cur.Open(QStringLiteral("SELECT d, m FROM D"), cn);
    ASSERT_TRUE(cur.MoveNext());
    EXPECT_EQ(CanonicalValueText(cur.Row()[0], cur.Columns()[0].type), QStringLiteral("12345678901234567.891"));
    EXPECT_EQ(CanonicalValueText(cur.Row()[1], cur.Columns()[1].type), QStringLiteral("922337203685477.5807"));
    cur.Close();

    dctest::RecordingHost host;
    dctest::RecordingSink sink;
    const CompareOutcome out = CompareRecords(request(QStringLiteral("D"), QStringLiteral("D")), host, &sink);
    EXPECT_EQ(out.diffCount, 1) << "values that differ in the 20th digit differ";
    EXPECT_EQ(sink.rows, (QStringList{"1|12345678901234567.891*|922337203685477.5807|C",
                                      "1|12345678901234567.892*|922337203685477.5807|Y"}));
}
