/*
 * Parse cuts TestString at each separator, found case-insensitively, into key/value pairs that
 * m_args keeps in text order. Item, Key and Value then read that list by position from 1, and Item
 * can also read it by key. Set the separator and the text before Parse runs; a later Parse
 * replaces the whole list.
 */
#include "util/CCommandArgs.h"

#include "platform/AppError.h"
#include "util/modNumbers.h"

namespace {
QString trimBlanks(const QString &s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}

bool isNumberType(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}
} // namespace

void CCommandArgs::Parse() {
    if (m_sDelim.isEmpty() || m_sTestString.isEmpty())
        return;
    m_args.clear();
    const QString &text = m_sTestString;
    // Any text before the first separator is never read.
    qsizetype pos = text.indexOf(m_sDelim, 0, Qt::CaseInsensitive);
    while (pos >= 0) {
        // The next search starts one character past the current separator. For example, with "/"
        // the text "/a x /b" splits into "/a x " and "/b".
        const qsizetype next = text.indexOf(m_sDelim, pos + 1, Qt::CaseInsensitive);
        const QString arg = next < 0 ? text.mid(pos) : text.mid(pos, next - pos);
        if (!arg.isEmpty()) {
            const QString body = arg.mid(m_sDelim.size());
            const qsizetype blank = body.indexOf(QLatin1Char(' '));
            // The key runs up to the first blank after the separator, and the value is the rest
            // with its blanks trimmed. "/RunSavedComp 12 " gives key "RunSavedComp" and value
            // "12".
            const QString key = trimBlanks(blank < 0 ? body : body.left(blank));
            QString value = blank < 0 ? QString() : trimBlanks(body.mid(blank + 1));
            // An option with no value, such as "/Unattended", gets its key as its value.
            if (value.isEmpty())
                value = key;
            m_args.append({key, value});
        }
        pos = next;
    }
}

QString CCommandArgs::Item(const QVariant &varIndex) const {
    try {
        std::optional<double> number;
        // A numeric variant is used as it is. A text is first tried as a strict number, so "2"
        // chooses position 2. Only a text that does not read as a number is looked up as a key.
        if (isNumberType(varIndex))
            number = varIndex.toDouble();
        else
            number = ParseStrictNumber(varIndex.toString());
        if (number) {
            const qint32 i = RoundToLong(*number);
            return i >= 1 && i <= Count() ? m_args[i - 1].second : QString();
        }
        const QString key = varIndex.toString();
        for (const auto &a : m_args)
            if (a.first.compare(key, Qt::CaseInsensitive) == 0)
                return a.second;
        return QString();
    } catch (const std::exception &e) {
        ShowHelperError(QStringLiteral("Item"), e);
        return QString();
    }
}

QString CCommandArgs::Key(qint32 intIndex) const {
    if (intIndex < 1 || intIndex > Count())
        throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return m_args[intIndex - 1].first;
}

QString CCommandArgs::Value(qint32 intIndex) const {
    if (intIndex < 1 || intIndex > Count())
        throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return m_args[intIndex - 1].second;
}
