#include "pictures/metafile_process.h"

#include "pictures/metafile_limits.h"
#include "platform/child_descriptors.h"
#include "platform/helper_program.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace MetafileProcess {
namespace {

constexpr int PollMilliseconds = 10;

// A PNG is never much larger than its raw pixels; an answer beyond this is not a picture.
qint64 largestAnswer(QSize size)
{
    return qint64(size.width()) * size.height() * 4 + 64 * 1024;
}

} // namespace

QString helperPath()
{
    return helperProgramPath(QLatin1String(MetafileLimits::HelperName));
}

Result draw(const QByteArray& metafile, QSize size, const std::atomic<bool>* cancelled)
{
    return drawWith(metafile, size, {}, cancelled);
}

Result drawWith(const QByteArray& metafile, QSize size, const QStringList& extraArguments,
                const std::atomic<bool>* cancelled)
{
    Result result;
    const int maximumSide = int(MetafileLimits::MaximumSide);
    if (size.width() < 1 || size.height() < 1 || size.width() > maximumSide ||
        size.height() > maximumSide)
        return result;

    QProcess process;
    process.setProgram(helperPath());
    process.setArguments(
        QStringList{QString::number(size.width()), QString::number(size.height())} +
        extraArguments);
    // A group of its own, so that the kill also reaches anything it might have started; none
    // of this process's descriptors but the pipes Qt gives it (the helper closes any other
    // itself too, before it reads).
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        closeOnExecAboveStandardError();
    });
    // The helper reports nothing on its error output; a sanitizer build's reports stay visible.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QDeadlineTimer deadline(MetafileLimits::WallClockMilliseconds);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(MetafileLimits::WallClockMilliseconds))
        return result;
    // Taken while the helper runs: once it has ended the id is 0, and a kill of group 0 is one
    // of the caller's own group.
    const pid_t group = pid_t(process.processId());
    process.write(metafile);
    process.closeWriteChannel();

    const qint64 limit = largestAnswer(size);
    Outcome killedFor = Outcome::Drawn;
    while (process.state() != QProcess::NotRunning) {
        if (cancelled && cancelled->load())
            killedFor = Outcome::Cancelled;
        else if (deadline.hasExpired() || process.bytesAvailable() > limit)
            killedFor = Outcome::TimedOut;
        if (killedFor != Outcome::Drawn) {
            if (group > 0)
                ::kill(-group, SIGKILL);
            process.kill();
            process.waitForFinished(-1);
            result.outcome = killedFor;
            return result;
        }
        // Reads the answer as it comes, so a full pipe never stalls the helper.
        process.waitForFinished(PollMilliseconds);
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        result.outcome = Outcome::Crashed;
        result.signal = process.exitCode(); // a crash's code is its signal
        return result;
    }
    if (process.exitCode() != 0) {
        result.outcome = Outcome::Refused;
        return result;
    }
    result.png = process.readAllStandardOutput();
    if (result.png.size() > limit) {
        result.png.clear();
        result.outcome = Outcome::TimedOut;
        return result;
    }
    result.outcome = Outcome::Drawn;
    return result;
}

} // namespace MetafileProcess
