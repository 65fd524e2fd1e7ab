/*
 * One close_range call marks the whole range where the kernel knows the flag; otherwise a loop
 * marks each open descriptor with fcntl.
 */
#include "platform/child_descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <linux/close_range.h>

void closeOnExecAboveStandardError()
{
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel older than 5.11: each descriptor the limit allows, one by one.
    rlimit limit{};
    // The soft limit is one past the highest number a new descriptor can get: 1024 means trying 3
    // to 1023.
    const rlim_t highest =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur
                                                                                   : rlim_t(65536);
    for (rlim_t descriptor = STDERR_FILENO + 1; descriptor < highest && descriptor < 1048576;
         ++descriptor) {
        // Fails for a number that is not open, which is then skipped.
        const int flags = ::fcntl(int(descriptor), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(int(descriptor), F_SETFD, flags | FD_CLOEXEC);
    }
}
