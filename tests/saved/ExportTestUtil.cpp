/*
 * Supports file-based export tests with raw file reads and writes, a golden-file comparison, and a
 * CSV reader that turns exported text back into records. ExpectMatchesGolden reads the produced
 * file through ReadFileBytes. In update mode it first copies that file over the golden file
 * through WriteFileBytes, then reads the golden file back.
 */
#include "ExportTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

QByteArray ReadFileBytes(const QString &path) {
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteFileBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // A failed open fails the test and returns from this helper only, before anything is written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void ExpectMatchesGolden(const QString &path, const QString &goldenName) {
    const QString golden = QStringLiteral(QBL_SOURCE_DIR "/tests/saved/golden/") + goldenName;
    const QByteArray actual = ReadFileBytes(path);
    // With QBL_UPDATE_GOLDEN set, the actual bytes become the golden file first, so the comparison
    // below passes unless the output was empty.
    if (qEnvironmentVariableIsSet("QBL_UPDATE_GOLDEN"))
        WriteFileBytes(golden, actual);
    const QByteArray expected = ReadFileBytes(golden);
    ASSERT_FALSE(expected.isEmpty()) << "missing golden file " << golden.toStdString();
    // Comparing as std::string makes gtest print both texts on a mismatch.
    EXPECT_EQ(QString::fromUtf8(actual).toStdString(), QString::fromUtf8(expected).toStdString())
        << goldenName.toStdString();
}

QVector<QStringList> ParseCsv(const QString &text) {
    QVector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote yields one quote, so "a""b" gives a"b.
            if (ch == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += ch;
                ++i;
            } else if (ch == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    // Text ending in CR LF leaves nothing pending, so no empty record is added; "a,b\r\nc" gives
    // [a,b] and [c].
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}
