#pragma once
// The current folder moved to a fresh temporary one for a test's life: a driver talked into
// writing a file by a relative name (a DumpFile) writes it there, and files() shows it.

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

namespace qbltest::tds {

class WorkingFolder {
public:
    WorkingFolder() : m_previous(QDir::currentPath()) {
        if (m_dir.isValid())
            QDir::setCurrent(m_dir.path());
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The files written there so far, joined by ",".
    QString files() const { return QDir(m_dir.path()).entryList(QDir::Files).join(QLatin1Char(',')); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace qbltest::tds
