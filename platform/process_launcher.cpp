#include "platform/process_launcher.h"

#include <QProcess>

ProcessLauncher::Result DetachedProcessLauncher::startDetached(const QString& program,
                                                               const QStringList& arguments,
                                                               const QString& workingDirectory)
{
    // The member form of startDetached() reports why a start failed; the static one does not.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    Result result;
    // Descriptors without close-on-exec reach the program: a lock it must hold travels so.
    result.started = process.startDetached(&result.processId);
    if (!result.started)
        result.error = process.errorString();
    return result;
}
