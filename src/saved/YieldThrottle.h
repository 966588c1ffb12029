#pragma once
// Paces the screen updates of a long loop by time, not by rows: Due() is true at the first call
// and then once at least the interval has passed since it was last true. A loop that updates its
// labels and yields to the message loop only when Due() stays responsive (Stop and Exit are
// seen within the interval) without paying for a repaint per row.

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

class YieldThrottle {
public:
    explicit YieldThrottle(int intervalMs = 50) : m_interval(intervalMs) {}
    void Restart() { m_started = false; }
    bool Due() {
        if (m_started && !m_timer.hasExpired(m_interval))
            return false;
        m_started = true;
        m_timer.start();
        return true;
    }

private:
    int m_interval;
    bool m_started = false;
    QElapsedTimer m_timer;
};

// The time since `since` as "hh:mm:ss", as the long loops show their elapsed time.
inline QString ElapsedHms(const QDateTime &since) {
    const qint64 s = since.secsTo(QDateTime::currentDateTime());
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
