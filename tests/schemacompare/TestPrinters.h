/*
 * Gives googletest printers for QString and QStringList that quote each string and spell out
 * carriage returns and line feeds.
 */
#pragma once
// Readable failure messages for Qt strings.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    QString v = s;
    // Markers keep line-ending mismatches visible; for example "a\r\nb" prints as "a<CR><LF>b".
    v.replace(QLatin1Char('\r'), QStringLiteral("<CR>")).replace(QLatin1Char('\n'), QStringLiteral("<LF>"));
    *os << '"' << v.toStdString() << '"';
}

inline void PrintTo(const QStringList &l, std::ostream *os) {
    *os << '[';
    // Each item is quoted and followed by a space, so {"a", ""} prints as ["a" "" ].
    for (const QString &s : l) {
        PrintTo(s, os);
        *os << ' ';
    }
    *os << ']';
}
