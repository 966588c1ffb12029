#pragma once
// Splits a command-line text into options "separator key value" and answers a value by
// position or by key.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class CCommandArgs {
public:
    qint32 Count() const { return qint32(m_args.size()); }
    QString Delim() const { return m_sDelim; }
    void setDelim(const QString &sDelim) { m_sDelim = sDelim; }
    QString TestString() const { return m_sTestString; }
    void setTestString(const QString &sText) { m_sTestString = sText; }

    // A number (or a text that reads as one) chooses by position (rounded half to even,
    // 1..Count, else ""); any other text chooses the first argument with that key, case
    // ignored ("" when none).
    QString Item(const QVariant &varIndex) const;
    // Key / value of argument intIndex (1..Count); throws AppError 9 outside that range.
    QString Key(qint32 intIndex) const;
    QString Value(qint32 intIndex) const;

    // Rebuilds the argument list from TestString; with an empty separator or text the list
    // stays as it was.
    void Parse();

private:
    QString m_sDelim;
    QString m_sTestString;
    QList<QPair<QString, QString>> m_args;
};
