#include "launch/process_launcher.h"

#include "platform/child_descriptors.h"
#include "platform/process_title.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The watcher is a fork of this program that never runs anything but what follows: the program
// may have other threads, so the fork uses system calls only (no allocation, no lock, no Qt),
// everything it needs being made before the fork.

namespace {

// What the watcher keeps of the program's output.
constexpr size_t outputKept = 4096;

void writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

void writeText(int descriptor, const char* text)
{
    writeAll(descriptor, text, std::strlen(text));
}

void writeNumber(int descriptor, long value)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - (unsigned long)value : (unsigned long)value;
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative)
        *--at = '-';
    writeAll(descriptor, at, size_t(end - at));
}

// The entries of a directory as the kernel gives them (struct linux_dirent64).
struct DirectoryEntry
{
    quint64 inode;
    qint64 offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Removes what the directory open as descriptor holds, without following a link. Passes are
// repeated until one removes nothing: the listing may miss entries removed under it.
void removeContents(int directory)
{
    alignas(8) char buffer[2048];
    bool removed = true;
    while (removed) {
        removed = false;
        ::lseek(directory, 0, SEEK_SET);
        for (;;) {
            const long size = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
            if (size <= 0)
                break;
            for (long at = 0; at < size;) {
                const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
                at += entry->length;
                const char* name = entry->name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                if (::unlinkat(directory, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR)
                    continue;
                const int inner =
                    ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0)
                    continue;
                removeContents(inner);
                ::close(inner);
                if (::unlinkat(directory, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
    }
}

void removeTree(const char* path)
{
    const int directory = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return;
    removeContents(directory);
    ::close(directory);
    ::rmdir(path);
}

// The last outputKept bytes of the program's output, as a ring.
struct OutputRing
{
    char* bytes;
    size_t start = 0;
    size_t length = 0;

    void append(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            bytes[(start + length) % outputKept] = data[i];
            if (length < outputKept)
                ++length;
            else
                start = (start + 1) % outputKept;
        }
    }
    void writeTo(int descriptor) const
    {
        const size_t first = std::min(length, outputKept - start);
        writeAll(descriptor, bytes + start, first);
        writeAll(descriptor, bytes, length - first);
    }
};

struct Plan
{
    QByteArray program;
    std::vector<QByteArray> argumentBytes;
    std::vector<char*> arguments;
    QByteArray workingDirectory;
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> environment;
    QByteArray removeWhenEnded;
    QByteArray endNoteFile;
    int inheritedDescriptor = -1;
    ProcessTitle watcherTitle;
    std::vector<char> output = std::vector<char>(outputKept);
    QByteArray playJournal;
    QByteArray playRecord;
    std::vector<char> playLine; // room for the journal's line, made after the fork
};

// A line being made in room given beforehand; what does not fit is left out, and the line then
// not written.
struct LineBuilder
{
    char* at;
    char* end;
    bool fits = true;

    void add(const char* text, size_t size)
    {
        if (size > size_t(end - at)) {
            fits = false;
            return;
        }
        std::memcpy(at, text, size);
        at += size;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add(long long value)
    {
        char digits[24];
        char* last = digits + sizeof digits;
        char* first = last;
        const bool negative = value < 0;
        unsigned long long magnitude =
            negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
        do {
            *--first = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (negative)
            *--first = '-';
        add(first, size_t(last - first));
    }
};

long long millisecondsNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Appends the start's line to the play journal: one write under the journal's lock, to a
// regular file only (a FIFO or a device in its place is left alone, a link not followed).
void recordPlay(Plan& plan, long long startMs, long long endMs, int status, long errorlevel)
{
    if (plan.playJournal.isEmpty() || plan.playRecord.isEmpty())
        return;
    LineBuilder line{plan.playLine.data(), plan.playLine.data() + plan.playLine.size()};
    line.add(plan.playRecord.constData(), size_t(plan.playRecord.size()));
    line.add(" ");
    line.add(startMs);
    line.add(" ");
    line.add(endMs);
    line.add(WIFSIGNALED(status) ? " signal " : " exit ");
    line.add((long long)(WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status)));
    line.add(" ");
    line.add((long long)errorlevel);
    line.add("\n");
    if (!line.fits)
        return;
    const int journal =
        ::open(plan.playJournal.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (journal < 0)
        return;
    struct stat kind;
    if (::fstat(journal, &kind) == 0 && S_ISREG(kind.st_mode)) {
        // A fold holds the lock for a moment; one that never lets go (a stopped program) must
        // not keep the end from being reported: after two seconds the line goes in unlocked,
        // which an append does whole all the same.
        for (int attempt = 0; attempt < 100 && ::flock(journal, LOCK_EX | LOCK_NB) != 0;
             ++attempt) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            const timespec pause{0, 20 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        const char* start = plan.playLine.data();
        writeAll(journal, start, size_t(line.at - start));
    }
    ::close(journal);
}

// The errorlevel a note gives ("3", "-1"); 0 for anything else.
long noteErrorlevel(const char* text, size_t length)
{
    long value = 0;
    size_t at = 0;
    const bool negative = length > 0 && text[0] == '-';
    if (negative)
        ++at;
    if (at == length)
        return 0;
    for (; at < length; ++at) {
        if (text[at] < '0' || text[at] > '9' || value > 100000000L)
            return 0;
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// The start pipe carries the program's process id from the watcher ('P') and, when the program
// could not be run, the error number from the child that tried ('E' for exec, 'C' for chdir).
void sendTagged(int descriptor, char tag, long value)
{
    char record[1 + sizeof(long)];
    record[0] = tag;
    std::memcpy(record + 1, &value, sizeof value);
    writeAll(descriptor, record, sizeof record);
}

// Closes every descriptor above standard error but low and high.
void keepOnly(int low, int high)
{
    const auto closeRange = [](int first, int last) {
        if (first > last)
            return;
        if (::close_range(unsigned(first), unsigned(last), 0) == 0)
            return;
        for (int descriptor = first; descriptor <= last && descriptor < 65536; ++descriptor)
            ::close(descriptor);
    };
    closeRange(STDERR_FILENO + 1, low - 1);
    closeRange(low + 1, high - 1);
    closeRange(high + 1, INT_MAX);
}

[[noreturn]] void runProgram(const Plan& plan, int outputWrite, int startWrite)
{
    ::signal(SIGPIPE, SIG_DFL);
    // A group of its own: ending the program ends what it started, and not its watcher.
    ::setpgid(0, 0);
    ::dup2(outputWrite, STDOUT_FILENO);
    ::dup2(outputWrite, STDERR_FILENO);
    // The program's descriptors: its standard three and the one it is to inherit, whatever
    // else this process holds (a descriptor it was started with, one another thread opened).
    closeOnExecAboveStandardError();
    if (plan.inheritedDescriptor > STDERR_FILENO)
        ::fcntl(plan.inheritedDescriptor, F_SETFD, 0);
    if (!plan.workingDirectory.isEmpty() && ::chdir(plan.workingDirectory.constData()) != 0) {
        sendTagged(startWrite, 'C', errno);
        ::_exit(127);
    }
    ::execve(plan.program.constData(), plan.arguments.data(), plan.environment.data());
    sendTagged(startWrite, 'E', errno);
    ::_exit(127);
}

[[noreturn]] void watch(Plan& plan, int outputRead, int outputWrite, int startWrite,
                        int reportWrite)
{
    const long long startMs = millisecondsNow();
    const pid_t program = ::_Fork();
    if (program == 0)
        runProgram(plan, outputWrite, startWrite);
    ::close(outputWrite);
    if (program < 0) {
        sendTagged(startWrite, 'E', errno);
        ::_exit(1);
    }
    sendTagged(startWrite, 'P', program);
    ::close(startWrite);
    plan.watcherTitle.apply();
    // What the program inherited (a staging's lock above all) is the program's to hold: the
    // watcher keeps only its two pipes.
    keepOnly(std::min(outputRead, reportWrite), std::max(outputRead, reportWrite));

    // The output pipe may stay open after the program has ended (a server it started holds it),
    // so the program's end is watched for beside it: by its pidfd where the kernel has them,
    // otherwise between reads.
    OutputRing ring{plan.output.data()};
    char chunk[512];
    bool outputOpen = true;
    int status = 0;
    const int programEnd = int(::syscall(SYS_pidfd_open, program, 0));
    for (;;) {
        if (outputOpen) {
            pollfd watched[2] = {{outputRead, POLLIN, 0}, {programEnd, POLLIN, 0}};
            if (::poll(watched, programEnd >= 0 ? 2 : 1, programEnd >= 0 ? -1 : 200) > 0 &&
                watched[0].revents != 0) {
                const ssize_t size = ::read(outputRead, chunk, sizeof chunk);
                if (size > 0) {
                    ring.append(chunk, size_t(size));
                    writeAll(STDOUT_FILENO, chunk, size_t(size));
                } else if (size == 0 || errno != EINTR) {
                    outputOpen = false;
                }
            }
            if (::waitpid(program, &status, WNOHANG) == program)
                break;
        } else if (::waitpid(program, &status, 0) == program || errno != EINTR) {
            break;
        }
    }
    // What is left in the pipe, without waiting for a writer that outlives the program.
    ::fcntl(outputRead, F_SETFL, O_NONBLOCK);
    for (ssize_t size; outputOpen && (size = ::read(outputRead, chunk, sizeof chunk)) > 0;) {
        ring.append(chunk, size_t(size));
        writeAll(STDOUT_FILENO, chunk, size_t(size));
    }

    const long long endMs = millisecondsNow();
    // The runner's note is read before anything is reported, the journal written before the
    // report: whoever hears of the end finds the play in the journal.
    char note[64];
    ssize_t noteSize = -1;
    if (!plan.endNoteFile.isEmpty()) {
        const int noteFile =
            ::open(plan.endNoteFile.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (noteFile >= 0) {
            noteSize = ::read(noteFile, note, sizeof note);
            ::close(noteFile);
        }
    }
    size_t noteLength = 0;
    while (noteSize > 0 && noteLength < size_t(noteSize) && note[noteLength] != '\r' &&
           note[noteLength] != '\n')
        ++noteLength;
    recordPlay(plan, startMs, endMs, status, noteErrorlevel(note, noteLength));

    if (WIFSIGNALED(status)) {
        writeText(reportWrite, "signal ");
        writeNumber(reportWrite, WTERMSIG(status));
    } else {
        writeText(reportWrite, "exit ");
        writeNumber(reportWrite, WEXITSTATUS(status));
    }
    writeText(reportWrite, "\n");
    if (noteSize >= 0) {
        writeText(reportWrite, "note ");
        writeAll(reportWrite, note, noteLength);
        writeText(reportWrite, "\n");
    }
    writeText(reportWrite, "output\n");
    ring.writeTo(reportWrite);
    // The report ends once the directory is gone: whoever waits for the end finds nothing left.
    if (!plan.removeWhenEnded.isEmpty())
        removeTree(plan.removeWhenEnded.constData());
    ::close(reportWrite);
    ::_exit(0);
}

void closeBoth(int pipe[2])
{
    ::close(pipe[0]);
    ::close(pipe[1]);
}

} // namespace

EndReport::~EndReport()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

ProcessLauncher::Result DetachedProcessLauncher::startDetached(const Request& request)
{
    Result result;
    Plan plan;
    plan.program = QFile::encodeName(request.program);
    for (const QString& argument : QStringList{request.program} + request.arguments)
        plan.argumentBytes.push_back(QFile::encodeName(argument));
    for (QByteArray& argument : plan.argumentBytes)
        plan.arguments.push_back(argument.data());
    plan.arguments.push_back(nullptr);
    plan.workingDirectory = QFile::encodeName(request.workingDirectory);
    // PWD names the working directory by the path it was entered by, as a shell sets it: Wine
    // takes a link's path from it where the directory's own path is one it cannot open.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "PWD=", 4) != 0)
            plan.environmentBytes.emplace_back(*variable);
    }
    if (!plan.workingDirectory.isEmpty()) {
        plan.environmentBytes.push_back(
            "PWD=" +
            QFile::encodeName(QDir::cleanPath(QDir(request.workingDirectory).absolutePath())));
    }
    for (QByteArray& variable : plan.environmentBytes)
        plan.environment.push_back(variable.data());
    plan.environment.push_back(nullptr);
    plan.removeWhenEnded = QFile::encodeName(request.removeWhenEnded);
    plan.endNoteFile = QFile::encodeName(request.endNoteFile);
    plan.inheritedDescriptor = request.inheritedDescriptor;
    const QByteArray watcherName = QByteArrayLiteral("vantrel-watch");
    plan.watcherTitle = ProcessTitle(watcherName, request.title.isEmpty()
                                                      ? watcherName
                                                      : watcherName + ' ' + request.title.toUtf8());
    plan.playJournal = QFile::encodeName(request.playJournal);
    plan.playRecord = request.playRecord;
    plan.playLine.resize(size_t(request.playRecord.size()) + 128);

    // Every end is closed on exec: the program gets none but its output, on stdout and stderr.
    // Descriptors of this process's without close-on-exec are marked in the program's child.
    int output[2], start[2], report[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        result.error = QStringLiteral("pipe: ") + systemErrorText(errno);
        return result;
    }
    if (::pipe2(start, O_CLOEXEC) != 0) {
        result.error = QStringLiteral("pipe: ") + systemErrorText(errno);
        closeBoth(output);
        return result;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = QStringLiteral("pipe: ") + systemErrorText(errno);
        closeBoth(output);
        closeBoth(start);
        return result;
    }

    // The first child starts the watcher in a session of its own and ends at once, so that the
    // watcher belongs to no process of ours.
    const pid_t first = ::fork();
    if (first == 0) {
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGCHLD, SIG_DFL);
        // A program that waits for its game notes these signals; its watcher ends on them (an
        // ignored one stays ignored, as it would through exec).
        for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current = {};
            if (::sigaction(stop, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                ::signal(stop, SIG_DFL);
        }
        // The watcher writes on after this program has gone, to nobody.
        ::signal(SIGPIPE, SIG_IGN);
        ::close(start[0]);
        ::close(report[0]);
        const pid_t watcher = ::_Fork();
        if (watcher == 0)
            watch(plan, output[0], output[1], start[1], report[1]);
        if (watcher < 0)
            sendTagged(start[1], 'E', errno);
        ::_exit(0);
    }
    ::close(output[0]);
    ::close(output[1]);
    ::close(start[1]);
    ::close(report[1]);
    if (first < 0) {
        result.error = QStringLiteral("fork: ") + systemErrorText(errno);
        ::close(start[0]);
        ::close(report[0]);
        return result;
    }
    while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
    }

    // Read until every writer has closed: the watcher once it has started the program, the
    // program's child on exec.
    long processId = 0;
    int error = 0;
    char tag = 0;
    char record[1 + sizeof(long)];
    size_t filled = 0;
    for (;;) {
        const ssize_t size = ::read(start[0], record + filled, sizeof record - filled);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        filled += size_t(size);
        if (filled < sizeof record)
            continue;
        long value;
        std::memcpy(&value, record + 1, sizeof value);
        if (record[0] == 'P') {
            processId = value;
        } else {
            tag = record[0];
            error = int(value);
        }
        filled = 0;
    }
    ::close(start[0]);
    auto endReport = std::make_shared<EndReport>(report[0]);
    if (error != 0 || processId == 0) {
        result.error = (tag == 'C' ? QStringLiteral("chdir: ") : QStringLiteral("execv: ")) +
                       systemErrorText(error != 0 ? error : EAGAIN);
        return result;
    }
    result.started = true;
    result.processId = processId;
    result.endReport = endReport;
    return result;
}
