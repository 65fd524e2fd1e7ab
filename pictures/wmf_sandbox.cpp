#include "pictures/wmf_sandbox.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <csignal>
#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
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
    SCMP_SYS(sysinfo), SCMP_SYS(getrandom),
    SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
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

// fcntl for what the C library and the drawing ask of a descriptor they hold: its flags, and
// the status flags set again without O_ASYNC. Everything else is refused: F_DUPFD and
// F_DUPFD_CLOEXEC (a copy of a descriptor onto standard output, the one written to),
// F_SETOWN, F_SETOWN_EX and F_SETSIG (a signal of its choice sent to any process of the
// user whenever a descriptor is ready), leases, locks, notifications, pipe sizes and seals.
bool allowDescriptorFlags(scmp_filter_ctx filter)
{
    for (const int command : {F_GETFD, F_SETFD, F_GETFL}) {
        if (!allowWhen(filter, SCMP_SYS(fcntl), 1, SCMP_CMP_EQ, scmp_datum_t(command)))
            return false;
    }
    const scmp_arg_cmp statusFlags[] = {{1, SCMP_CMP_EQ, scmp_datum_t(F_SETFL), 0},
                                        {2, SCMP_CMP_MASKED_EQ, scmp_datum_t(O_ASYNC), 0}};
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, statusFlags) == 0;
}

// Memory that may be read and written, never executed: the program and its libraries are
// loaded before the filter is, so an executable mapping afterwards could only run code the
// helper has written itself. mmap and mprotect with PROT_EXEC are refused (pkey_mprotect
// and remap_file_pages are not let through at all).
bool allowMemoryWithoutExecution(scmp_filter_ctx filter)
{
    return allowWhen(filter, SCMP_SYS(mmap), 2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0) &&
           allowWhen(filter, SCMP_SYS(mprotect), 2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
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
    // Whatever the helper was started with beyond its three standard descriptors is no business
    // of its own: closed before anything is read, so that no descriptor of the front end's
    // (or of whoever started it) is left to a file that takes it over.
    if (::close_range(STDERR_FILENO + 1, ~0U, 0) != 0)
        return false;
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
           allowSignalsToItself(filter.get()) && allowDescriptorFlags(filter.get()) &&
           allowMemoryWithoutExecution(filter.get()) && seccomp_load(filter.get()) == 0;
}

Attempt attempt(const char* name)
{
    if (std::strcmp(name, "write") == 0) {
        const int fd = ::open("/tmp/vantrel-wmf-sandbox-escape", O_WRONLY | O_CREAT, 0600);
        if (fd >= 0)
            ::close(fd);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "socket") == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0)
            ::close(fd);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "fork") == 0) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "exec") == 0) {
        char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv(arguments[0], arguments);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "signal-owner") == 0) {
        // Standard output's reader is the front end: made the owner of the pipe, it would be
        // sent the signal each time the pipe is ready.
        ::fcntl(STDOUT_FILENO, F_SETOWN, ::getppid());
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "signal-number") == 0) {
        ::fcntl(STDOUT_FILENO, F_SETSIG, SIGKILL);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "async") == 0) {
        ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_ASYNC);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "duplicate") == 0) {
        // Standard input copied onto standard output, which may be written to.
        ::close(STDOUT_FILENO);
        ::fcntl(STDIN_FILENO, F_DUPFD, STDOUT_FILENO);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "executable-mapping") == 0) {
        void* memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED)
            ::munmap(memory, 4096);
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "made-executable") == 0) {
        void* memory =
            ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            ::mprotect(memory, 4096, PROT_READ | PROT_EXEC);
            ::munmap(memory, 4096);
        }
        return Attempt::LetThrough;
    }
    if (std::strcmp(name, "descriptor-flags") == 0) {
        // What the helper may do: it ends as it would after drawing, not by the filter.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
        ::fcntl(STDOUT_FILENO, F_SETFL, flags);
        ::fcntl(STDOUT_FILENO, F_SETFD, ::fcntl(STDOUT_FILENO, F_GETFD) | FD_CLOEXEC);
        return Attempt::Done;
    }
    if (std::strcmp(name, "descriptors") == 0) {
        // A descriptor above standard error left open counts as a call let through.
        for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
            if (::fcntl(fd, F_GETFD) >= 0)
                return Attempt::LetThrough;
        }
        return Attempt::Done;
    }
    return Attempt::Unknown;
}

} // namespace WmfSandbox
