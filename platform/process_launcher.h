#pragma once

#include <QString>
#include <QStringList>

// Starts another program without waiting for it. Tests replace it with a recorder.
class ProcessLauncher
{
public:
    struct Result
    {
        bool started = false;
        QString error; // why the program could not be started, when it was not
        qint64 processId = 0;
    };

    virtual ~ProcessLauncher() = default;

    // program is an absolute path; no shell is involved, each argument arrives unchanged.
    virtual Result startDetached(const QString& program, const QStringList& arguments,
                                 const QString& workingDirectory) = 0;
};

// The real launcher, over QProcess.
class DetachedProcessLauncher final : public ProcessLauncher
{
public:
    Result startDetached(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory) override;
};
