#include "pictures/wmf_sandbox.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_SANDBOX_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_SANDBOX_SANITIZER 1
#endif
#endif

namespace WmfSandbox {
namespace {

// Let through whatever the arguments. Each is needed by reading standard input, the drawing
// (libwmf, gd, FreeType, libpng, zlib: memory, the fonts' files), writing standard output, or
// the C library's own start and end. Grouped by what they serve, not one a line.
// clang-format off
constexpr int Allowed[] = {
    SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek),
    SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat),
    SCMP_SYS(statx), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2),
    SCMP_SYS(readlink), SCMP_SYS(getcwd), SCMP_SYS(getdents64),
    SCMP_SYS(fcntl), SCMP_SYS(sysinfo), SCMP_SYS(getrandom),
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getuid), SCMP_SYS(geteuid),
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(exit), SCMP_SYS(exit_group),
#ifdef VANTREL_SANDBOX_SANITIZER
    // AddressSanitizer's runtime: its allocator and its report.
    SCMP_SYS(sched_yield), SCMP_SYS(prctl), SCMP_SYS(getrlimit), SCMP_SYS(prlimit64),
    SCMP_SYS(getppid), SCMP_SYS(sched_getaffinity),
#endif
};
// clang-format on

// Files open for reading only: no writing, creating, emptying or appending, and no
// anonymous file to write into either (O_TMPFILE without the O_DIRECTORY it includes, which
// a read-only look into a folder may carry).
constexpr scmp_datum_t WritingFlags =
    O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);

// A rule on one argument. (libseccomp's own SCMP_A0... macros are C compound literals.)
bool allowWhen(scmp_filter_ctx filter, int call, unsigned argument, scmp_compare compare,
               scmp_datum_t first, scmp_datum_t second = 0)
{
    const scmp_arg_cmp condition{argument, compare, first, second};
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, 1, &condition) == 0;
}

bool allowReadOnlyOpens(scmp_filter_ctx filter)
{
    return allowWhen(filter, SCMP_SYS(openat), 2, SCMP_CMP_MASKED_EQ, WritingFlags, 0) &&
           allowWhen(filter, SCMP_SYS(open), 1, SCMP_CMP_MASKED_EQ, WritingFlags, 0);
}

// Writes go to standard output (the picture) and standard error (a sanitizer's report) only.
bool allowStandardWrites(scmp_filter_ctx filter)
{
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        for (const int call : {SCMP_SYS(write), SCMP_SYS(writev)}) {
            if (!allowWhen(filter, call, 0, SCMP_CMP_EQ, scmp_datum_t(fd)))
                return false;
        }
    }
    return true;
}

// abort() and a sanitizer raise their signal on the helper itself; no other process.
bool allowSignalsToItself(scmp_filter_ctx filter)
{
    const scmp_datum_t self = scmp_datum_t(::getpid());
    return allowWhen(filter, SCMP_SYS(tgkill), 0, SCMP_CMP_EQ, self) &&
           allowWhen(filter, SCMP_SYS(kill), 0, SCMP_CMP_EQ, self);
}

class Filter
{
public:
    Filter() : m_context(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
    ~Filter()
    {
        if (m_context)
            seccomp_release(m_context);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    scmp_filter_ctx get() const { return m_context; }

private:
    scmp_filter_ctx m_context;
};

} // namespace

bool enter()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    Filter filter;
    if (!filter.get())
        return false;
    for (const int call : Allowed) {
        if (seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0) != 0)
            return false;
    }
    return allowReadOnlyOpens(filter.get()) && allowStandardWrites(filter.get()) &&
           allowSignalsToItself(filter.get()) && seccomp_load(filter.get()) == 0;
}

bool attempt(const char* name)
{
    if (std::strcmp(name, "write") == 0) {
        const int fd = ::open("/tmp/vantrel-wmf-sandbox-escape", O_WRONLY | O_CREAT, 0600);
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    if (std::strcmp(name, "socket") == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    if (std::strcmp(name, "fork") == 0) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return true;
    }
    if (std::strcmp(name, "exec") == 0) {
        char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv(arguments[0], arguments);
        return true;
    }
    return false;
}

} // namespace WmfSandbox
