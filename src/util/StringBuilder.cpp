/*
 * Appends write over the spare blanks at the end of the buffer and raise the used length;
 * CutLastChar only lowers it.
 */
#include "util/StringBuilder.h"

namespace {
constexpr int kGrowStep = 50000;
}

void CConCat::SetText(const QString &text) {
    m_buffer = text;
    m_used = int(text.size());
}

void CConCat::Append(const QString &source) {
    const int length = int(source.size());
    // The buffer grows by 50000 blanks, or by the length of the source when that is longer.
    if (m_used + length >= m_buffer.size())
        m_buffer.append(QString(length < kGrowStep ? kGrowStep : length, u' '));
    m_buffer.replace(m_used, length, source);
    m_used += length;
}

void CConCat::CutLastChar(int count) {
    if (count <= 0)
        return;
    m_used = count >= m_used ? 0 : m_used - count;
}
