// A library preloaded (LD_PRELOAD) into a program under test to make it run short of threads or of
// memory at a chosen point, the same way in every build (the sanitizers reserve more address space
// than any RLIMIT_AS leaves, and root is never held to RLIMIT_NPROC):
//
//   QBL_SHORTAGE_THREADS=FROM[:TO]  the thread starts (pthread_create) numbered FROM to TO
//                                   (counted from 1; without TO, every one from FROM on) fail
//                                   with EAGAIN, as when the process limit or the memory for a
//                                   stack has run out; the others go through.
//   QBL_SHORTAGE_NEWS=FROM[:TO]     likewise the allocations by operator new and new[]: each
//                                   fails as the C++ library's does when memory has run out (the
//                                   new handler the program installed is called, as often as it
//                                   returns, else std::bad_alloc is thrown).
//   QBL_SHORTAGE_REPORT=FILE        the library appends "refused thread K" for each start it fails,
//                                   "refused new K" for the first allocation it fails, and, when
//                                   the program exits through exit(), "threads T news M": how many
//                                   of each the program asked for.
//
// Without a variable nothing is refused. Everything here runs without allocating.

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace {

// The numbers of the calls to refuse: from `first` to `last`; none when `first` is 0.
struct Refused {
    long first = 0;
    long last = 0;

    explicit Refused(const char *variable) {
        const char *value = std::getenv(variable);
        if (!value || !*value)
            return;
        char *end = nullptr;
        first = std::strtol(value, &end, 10);
        last = *end == ':' ? std::strtol(end + 1, nullptr, 10) : LONG_MAX;
    }
    bool contains(long call) const { return first > 0 && call >= first && call <= last; }
};

std::atomic<long> g_threads{0};
std::atomic<long> g_news{0};
std::atomic<bool> g_newRefused{false};

void Report(const char *what, long count) {
    const char *path = std::getenv("QBL_SHORTAGE_REPORT");
    if (!path || !*path)
        return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %ld\n", what, count);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line, size_t(n));
    ::close(fd);
}

// Whether the allocation now asked for is refused.
bool RefuseNew() {
    static const Refused refused("QBL_SHORTAGE_NEWS");
    const long count = ++g_news;
    if (!refused.contains(count))
        return false;
    if (!g_newRefused.exchange(true))
        Report("refused new", count);
    return true;
}

template <typename Fn> Fn Next(const char *symbol) { return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, symbol)); }

__attribute__((destructor)) void ReportTotals() {
    char what[64];
    std::snprintf(what, sizeof what, "threads %ld news", g_threads.load());
    Report(what, g_news.load());
}

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument) {
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create next = Next<Create>("pthread_create");
    static const Refused refused("QBL_SHORTAGE_THREADS");
    const long count = ++g_threads;
    if (refused.contains(count)) {
        Report("refused thread", count);
        return EAGAIN;
    }
    return next(thread, attributes, start, argument);
}

namespace {

// The allocation of `size` bytes by `next` (the operator new the library stands in front of), or the
// failure of one.
void *Allocate(std::size_t size, void *(*next)(std::size_t)) {
    if (RefuseNew()) {
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler(); // a handler that returns has freed memory: the allocation is tried once more
    }
    return next(size);
}

} // namespace

void *operator new(std::size_t size) {
    static const auto next = Next<void *(*)(std::size_t)>("_Znwm");
    return Allocate(size, next);
}

void *operator new[](std::size_t size) {
    static const auto next = Next<void *(*)(std::size_t)>("_Znam");
    return Allocate(size, next);
}
