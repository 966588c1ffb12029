#pragma once
// Shared by the export tests: reading files, comparing with golden files below
// tests/saved/golden (QBL_UPDATE_GOLDEN=1 rewrites them), and an RFC 4180 reader that stands in
// for a spreadsheet reading a CSV file back.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

QByteArray ReadFileBytes(const QString &path);
void WriteFileBytes(const QString &path, const QByteArray &bytes);
// Compares the file with the golden file of that name; a difference fails the calling test.
void ExpectMatchesGolden(const QString &path, const QString &goldenName);
// Parses CSV text: fields separated by ",", quoted fields with "" for a quote, records by CR LF.
QVector<QStringList> ParseCsv(const QString &text);
