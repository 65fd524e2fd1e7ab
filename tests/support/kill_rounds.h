#pragma once

// Shared by the crash tests: the test executable runs again as a child that performs one
// write, and is killed with SIGKILL at a random moment of it; several such children run at
// once, each on a file of its own, to keep the rounds short in a sanitizer build. The child tells
// the parent when it is ready ("r"), starts the write when told ("g"), and reports the write's
// duration in microseconds when it finishes.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KillRounds {

// A file's bytes written and read back without the store under test: the old and new files
// of a round, and what a killed write left.
inline void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readPlain(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

constexpr char Ready = 'r';
constexpr char Go = 'g';

// Child side: announces readiness, waits for the go, and returns when the write may begin.
inline bool childAwaitGo()
{
    if (::write(STDOUT_FILENO, &Ready, 1) != 1)
        return false;
    char command = 0;
    return ::read(STDIN_FILENO, &command, 1) == 1 && command == Go;
}

// Child side: times write() and reports its duration.
inline int childRun(const std::function<bool()>& write)
{
    if (!childAwaitGo())
        return 2;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = write();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    std::printf("%lld\n", static_cast<long long>(took));
    std::fflush(stdout);
    return ok ? 0 : 1;
}

class Child
{
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // This executable, started with arguments (the first selects the child role).
    bool start(const QStringList& arguments)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        QList<QByteArray> storage{QFile::encodeName(QCoreApplication::applicationFilePath())};
        for (const QString& argument : arguments)
            storage.append(QFile::encodeName(argument));
        std::vector<char*> argv;
        for (QByteArray& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_to = toChild[1];
        m_from = fromChild[0];
        return m_pid > 0;
    }

    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        closePipes();
    }

    bool awaitReady()
    {
        char answer = 0;
        return readSome(&answer, 1) == 1 && answer == Ready;
    }

    bool go() { return ::write(m_to, &Go, 1) == 1; }

    void kill() { ::kill(m_pid, SIGKILL); }

    // Waits for the end; true when SIGKILL ended it, false when it ran to completion.
    bool finish(int* exitCode = nullptr, qint64* micros = nullptr)
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        QByteArray output;
        char buffer[256];
        for (ssize_t got; (got = readSome(buffer, sizeof buffer)) > 0;)
            output.append(buffer, got);
        closePipes();
        if (exitCode)
            *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (micros)
            *micros = output.trimmed().toLongLong();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    ssize_t readSome(char* into, size_t room)
    {
        for (;;) {
            const ssize_t got = ::read(m_from, into, room);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    void closePipes()
    {
        if (m_to >= 0)
            ::close(m_to);
        if (m_from >= 0)
            ::close(m_from);
        m_to = m_from = -1;
    }

    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
};

// Uninterrupted runs of the child, one per argument list, side by side; the duration of each
// in microseconds, -1 for one that failed.
inline QList<qint64> runToCompletion(const QList<QStringList>& argumentLists)
{
    std::vector<Child> children(static_cast<size_t>(argumentLists.size()));
    QList<bool> started;
    for (qsizetype i = 0; i < argumentLists.size(); ++i)
        started.append(children[static_cast<size_t>(i)].start(argumentLists[i]) &&
                       children[static_cast<size_t>(i)].awaitReady());
    for (qsizetype i = 0; i < argumentLists.size(); ++i)
        started[i] = started[i] && children[static_cast<size_t>(i)].go();
    QList<qint64> durations;
    for (qsizetype i = 0; i < argumentLists.size(); ++i) {
        int exitCode = -1;
        qint64 micros = 0;
        const bool killed = children[static_cast<size_t>(i)].finish(&exitCode, &micros);
        durations.append(started[i] && !killed && exitCode == 0 ? micros : -1);
    }
    return durations;
}

// Directories of their own for that many writes at a time, below parent.
inline QStringList workDirectories(const QString& parent, int count)
{
    QStringList directories;
    for (int i = 0; i < count; ++i) {
        const QString directory = parent + QStringLiteral("/writer%1").arg(i);
        QDir().mkpath(directory);
        directories.append(directory);
    }
    return directories;
}

inline qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

enum class Outcome
{
    Old,
    New,
    Damaged
};

struct Tally
{
    int kills = 0;         // rounds in which SIGKILL ended the child
    int completed = 0;     // rounds in which the write ended before the kill came
    int old = 0;           // the file afterwards: as before the write
    int updated = 0;       //                      as the finished write leaves it
    int damaged = 0;       //                      anything else
    int leftTemporary = 0; // rounds that left a temporary file of the write behind
};

// rounds times, in as many places at once as there are directories: prepare(directory)
// resets the file, a child started with arguments(directory) gets the go and is killed after
// a random delay in [0, 1.2 * duration]; then outcome(directory) judges the file, and the
// temporary files of the write (named by temporaryPattern) are counted and removed.
inline Tally run(int rounds, qint64 durationMicros, const QStringList& directories,
                 const std::function<QStringList(const QString&)>& arguments,
                 const std::function<void(const QString&)>& prepare,
                 const std::function<Outcome(const QString&)>& outcome,
                 const QString& temporaryPattern)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill delays: seed %u, uniform in [0, %lld] us; %lld writes at a time", seed,
          static_cast<long long>(durationMicros * 6 / 5),
          static_cast<long long>(directories.size()));
    QRandomGenerator random(seed);
    Tally tally;
    for (int done = 0; done < rounds;) {
        const int batch = qMin(rounds - done, static_cast<int>(directories.size()));
        std::vector<Child> children(static_cast<size_t>(batch));
        QList<QPair<qint64, int>> delays; // microseconds after the go, child
        for (int i = 0; i < batch; ++i) {
            prepare(directories[i]);
            delays.append(
                {static_cast<qint64>(random.bounded(static_cast<double>(durationMicros) * 1.2)),
                 i});
        }
        bool started = true;
        for (int i = 0; i < batch; ++i)
            started = children[static_cast<size_t>(i)].start(arguments(directories[i])) &&
                      children[static_cast<size_t>(i)].awaitReady() && started;
        if (!started) {
            tally.damaged += batch;
            qWarning("a child did not start");
            done += batch;
            continue;
        }
        const auto go = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i)
            children[static_cast<size_t>(i)].go();
        std::sort(delays.begin(), delays.end());
        for (const auto& [delay, i] : delays) {
            std::this_thread::sleep_until(go + std::chrono::microseconds(delay));
            children[static_cast<size_t>(i)].kill();
        }
        for (const auto& [delay, i] : delays) {
            if (children[static_cast<size_t>(i)].finish())
                ++tally.kills;
            else
                ++tally.completed;
            const QString& directory = directories[i];
            switch (outcome(directory)) {
            case Outcome::Old:
                ++tally.old;
                break;
            case Outcome::New:
                ++tally.updated;
                break;
            case Outcome::Damaged:
                ++tally.damaged;
                qWarning("round %d (delay %lld us): the file is damaged", done + i,
                         static_cast<long long>(delay));
                break;
            }
            const QStringList temporaries =
                QDir(directory).entryList({temporaryPattern}, QDir::Files | QDir::Hidden);
            if (!temporaries.isEmpty())
                ++tally.leftTemporary;
            for (const QString& name : temporaries)
                QFile::remove(directory + QLatin1Char('/') + name);
        }
        done += batch;
    }
    qInfo("kills %d, finished before the kill %d; old %d, new %d, damaged %d; rounds leaving a "
          "temporary file %d",
          tally.kills, tally.completed, tally.old, tally.updated, tally.damaged,
          tally.leftTemporary);
    return tally;
}

} // namespace KillRounds
