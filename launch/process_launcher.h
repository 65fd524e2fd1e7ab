#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The read end of the pipe on which a started program's end is reported; closed with it.
class EndReport
{
public:
    explicit EndReport(int descriptor) : m_descriptor(descriptor) {}
    ~EndReport();
    EndReport(const EndReport&) = delete;
    EndReport& operator=(const EndReport&) = delete;
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Starts another program without waiting for it. Tests replace it with a recorder.
class ProcessLauncher
{
public:
    struct Request
    {
        QString program; // an absolute path; no shell is involved, each argument arrives unchanged
        QStringList arguments;
        QString workingDirectory;
        // A directory of the front end's own that the program uses for as long as it runs,
        // removed once it has ended.
        QString removeWhenEnded;
        // A file the program may leave in that directory, saying how the program it ran ended.
        QString endNoteFile;
        // A descriptor of ours the program is to hold for as long as it runs (DOSBox's staging
        // lock), or -1. It gets no other beyond its standard input, output and error.
        int inheritedDescriptor = -1;
        // What the program is started for (the game): the process that watches it is listed
        // by ps as "vantrel-watch" and this.
        QString title = {};
        // The play journal (PlayJournal) the watcher appends the start's line to when the
        // program ends, the line beginning with playRecord; none when either is empty.
        QString playJournal = {};
        QByteArray playRecord = {};
    };

    struct Result
    {
        bool started = false;
        QString error; // why the program could not be started, when it was not
        qint64 processId = 0;
        // Where the program's end is reported, when the launcher watches it (see ProgramEnd).
        std::shared_ptr<EndReport> endReport;
    };

    virtual ~ProcessLauncher() = default;

    virtual Result startDetached(const Request& request) = 0;
};

// The real launcher. The program is started by a watcher process of its own, outside this
// program's process tree, so that it runs on when this program ends. The watcher keeps the
// last few kilobytes the program writes (it passes them on to its own output as well), and
// when the program ends it reports how, with those last lines, on the end report, then removes
// the request's directory. The watcher is named "vantrel-watch" (its command line adds the
// request's title), so that a look at the processes does not show it as the front end.
class DetachedProcessLauncher final : public ProcessLauncher
{
public:
    Result startDetached(const Request& request) override;
};
