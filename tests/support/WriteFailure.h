#pragma once
// Ways to make file writes fail for real in a test, to check that writers keep the old file
// (shared by the tests of every layer that writes files).

#include <QDir>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace qbltest {

// While it lives, every write that would grow a file of this process past `bytes` fails (EFBIG)
// as on a full disk: the process's file size limit, with the signal it raises ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// The names in a folder, hidden ones included (a writer's leftover temporary files show here).
inline QStringList FolderEntries(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace qbltest
