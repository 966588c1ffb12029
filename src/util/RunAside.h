#pragma once
// Work run on a thread of its own where one can be had.

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

// Runs `work` on a thread of its own (std::async) and returns its future. When no thread can be
// started (the process limit reached, no memory for a stack) the work runs here and now instead,
// and the future returned holds its result, or the exception it threw, as the thread's would.
template <typename Work> std::future<std::invoke_result_t<Work &>> RunAside(Work work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        std::packaged_task<std::invoke_result_t<Work &>()> here(std::move(work));
        std::future<std::invoke_result_t<Work &>> done = here.get_future();
        here();
        return done;
    }
}
