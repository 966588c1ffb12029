#pragma once
// A string builder: a buffer grown in large steps of blanks and a used length; the built text is
// the first used-length characters of the buffer.

#include <QString>

class CConCat {
public:
    QString Text() const { return m_buffer.left(m_used); }
    void SetText(const QString &text);
    void Append(const QString &source);
    // Removes the last count characters of the built text (nothing when it is empty).
    void CutLastChar(int count = 1);

    int BufferLength() const { return int(m_buffer.size()); }
    int UsedLength() const { return m_used; }

private:
    QString m_buffer;
    int m_used = 0;
};
