#include "schemacompare/modIgnoreWhiteSpaces.h"

#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "util/modStrings.h"

#include <QLocale>

namespace {

bool IsRuleWhiteSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == 13 || u == 10 || u == 0 || u == 9 || u == 11;
}

} // namespace

QString LocaleUpper(const QString &text) { return QLocale().toUpper(text); }

QString LocaleLower(const QString &text) { return QLocale().toLower(text); }

QString ReplaceNonPrintableChars(const QString &text, const QString &replacement) {
    QString result;
    try {
        if (replacement == QLatin1String(" ")) {
            // The usual case, in one pass over a buffer of the final size at most.
            result.resize(text.size());
            QChar *out = result.data();
            qsizetype n = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                QChar c = text.at(i);
                if (IsRuleWhiteSpace(c))
                    c = QLatin1Char(' ');
                // A blank just appended after a blank goes again (not for the text's first character).
                if (c == QLatin1Char(' ') && i > 0 && n > 0 && out[n - 1] == QLatin1Char(' '))
                    continue;
                out[n++] = c;
            }
            result.truncate(n);
            return result;
        }
        result.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (IsRuleWhiteSpace(c))
                result += replacement;
            else
                result += c;
            if (i > 0 && result.size() >= 2 && result.endsWith(QLatin1Char(' ')) &&
                result.at(result.size() - 2) == QLatin1Char(' '))
                result.chop(1);
        }
    } catch (const std::exception &e) {
        MsgBox(QStringLiteral("Error: ") + QString::number(ErrNumberOf(e)) + QStringLiteral(". ") + ErrDescriptionOf(e),
               vbOKOnly, QStringLiteral("ReplaceNonPrintableChars"));
    }
    return result;
}

QString GetDelimitedWord_Extended(const QString &text, qint32 wordNumber, const QString &delimiter) {
    if (wordNumber < 1 || delimiter.isEmpty())
        return QString();
    qsizetype start = 0;
    for (qint32 k = 1; k < wordNumber; ++k) {
        const qsizetype hit = text.indexOf(delimiter, start);
        if (hit < 0)
            return QString();
        start = hit + delimiter.size();
    }
    const qsizetype end = text.indexOf(delimiter, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

namespace {

// The words of the text, each separated by one blank, with no white space at either end.
QString wordsOnly(const QString &text) { return TrimBlanks(ReplaceNonPrintableChars(text, QStringLiteral(" "))); }

} // namespace

bool CompareIgnoringWhiteSpaces(const QString &text1, const QString &text2) {
    QString a = wordsOnly(text1);
    QString b = wordsOnly(text2);
    if (!gblnCaseSensitive) {
        a = LocaleUpper(a);
        b = LocaleUpper(b);
    }
    return a == b;
}
