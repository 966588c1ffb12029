// A shared library that only records being loaded: its constructor writes the file
// "odbc-library-loaded" in the current folder. Tests name it where a driver library could be
// named, so that a file appearing in their working folder shows it was loaded. It has no ODBC
// functions: a driver manager that loads it fails right after.

#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void RecordLoad() {
    const int fd = ::open("odbc-library-loaded", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

} // namespace
