// The statement cuts of the TDS test endpoint (see TdsStatementCut.h).

#include "support/tds/TdsStatementCut.h"

namespace qbltest::tds {

void StatementCuts::arm(const StatementCut &cut) {
    Armed a;
    a.cut = cut;
    for (const QChar c : cut.containing) {
        a.needle.append(char(c.unicode() & 0xFF));
        a.needle.append(char(c.unicode() >> 8));
    }
    QMutexLocker lock(&m_mutex);
    m_armed.append(a);
}

bool StatementCuts::take(const QByteArray &request, const QString &database, int &answerBytes) {
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_armed.size(); ++i) {
        Armed &a = m_armed[i];
        if (!a.cut.database.isEmpty() && a.cut.database.compare(database, Qt::CaseInsensitive) != 0)
            continue;
        if (!a.needle.isEmpty() && !request.contains(a.needle))
            continue;
        if (++a.seen < a.cut.occurrence)
            continue;
        answerBytes = a.cut.answerBytes;
        m_armed.removeAt(i);
        ++m_fired;
        return true;
    }
    return false;
}

void StatementCuts::clear() {
    QMutexLocker lock(&m_mutex);
    m_armed.clear();
}

int StatementCuts::fired() const {
    QMutexLocker lock(&m_mutex);
    return m_fired;
}

} // namespace qbltest::tds
