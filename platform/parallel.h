#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace Parallel {

inline thread_local bool oneThreadOnly = false;

// While one exists, forSlices on this thread does all the work itself: for work that must not
// compete with another thread for the machine.
class OneThread
{
public:
    OneThread() : m_previous(std::exchange(oneThreadOnly, true)) {}
    ~OneThread() { oneThreadOnly = m_previous; }
    OneThread(const OneThread&) = delete;
    OneThread& operator=(const OneThread&) = delete;

private:
    bool m_previous;
};

// How many threads work on one large list: enough to matter, few enough to leave the
// machine to others.
inline std::size_t threadsFor(std::size_t items, std::size_t leastPerThread = 8192)
{
    if (oneThreadOnly)
        return 1;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(items / leastPerThread, 1, std::min<std::size_t>(cores, 4));
}

// Calls work(begin, end) for slices that together cover [0, count), on up to threadsFor(count)
// threads (the calling one among them), and returns once every slice is done.
template <typename Work> void forSlices(std::size_t count, Work work)
{
    const std::size_t threads = threadsFor(count);
    if (threads == 1) {
        work(std::size_t(0), count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    const std::size_t slice = (count + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(count, t * slice);
        const std::size_t end = std::min(count, begin + slice);
        helpers.emplace_back([&work, begin, end] { work(begin, end); });
    }
    work(std::size_t(0), std::min(count, slice));
    for (std::thread& helper : helpers)
        helper.join();
}

// Calls work(index) for each index of [0, count), each on a thread of its own (the calling
// one doing the first), and returns once all are done: for count chosen by threadsFor.
template <typename Work> void forEachOnItsThread(std::size_t count, Work work)
{
    std::vector<std::thread> helpers;
    helpers.reserve(count > 0 ? count - 1 : 0);
    for (std::size_t index = 1; index < count; ++index)
        helpers.emplace_back([&work, index] { work(index); });
    if (count > 0)
        work(std::size_t(0));
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace Parallel
