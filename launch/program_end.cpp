#include "launch/program_end.h"

#include <QList>

#include <cstring>

namespace {

// A line of output longer than this is cut: a box shows a few lines, not a dump.
constexpr int lineLimit = 160;

} // namespace

QString ProgramEnd::description(const QString& runner) const
{
    if (signalled) {
        return QStringLiteral("%1 was ended by signal %2 (%3)")
            .arg(runner)
            .arg(code)
            .arg(QString::fromLocal8Bit(::strsignal(code)));
    }
    if (code != 0)
        return QStringLiteral("%1 exited with status %2").arg(runner).arg(code);
    return QStringLiteral("it ended with errorlevel %1 in %2").arg(errorlevel).arg(runner);
}

ProgramEnd parseProgramEnd(const QByteArray& report, int lineCount)
{
    ProgramEnd end;
    const qsizetype outputStart = report.indexOf("\noutput\n");
    if (outputStart < 0)
        return end;
    const QList<QByteArray> head = report.left(outputStart).split('\n');
    const QList<QByteArray> status = head.value(0).split(' ');
    if (status.size() != 2 || (status.at(0) != "exit" && status.at(0) != "signal"))
        return end;
    bool ok = false;
    end.code = status.at(1).toInt(&ok);
    if (!ok)
        return end;
    end.signalled = status.at(0) == "signal";
    for (const QByteArray& line : head.mid(1)) {
        if (line.startsWith("note "))
            end.errorlevel = line.mid(5).trimmed().toInt();
    }
    end.valid = true;
    // The runner ended well and its DOS program did not: the runner's output is its own log,
    // which says nothing of the program (DOSBox logs the batch lines that pass the errorlevel on).
    if (!end.signalled && end.code == 0 && end.errorlevel != 0)
        return end;

    const QList<QByteArray> lines = report.mid(outputStart + 8).split('\n');
    for (qsizetype i = lines.size() - 1; i >= 0 && end.lastLines.size() < lineCount; --i) {
        QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() > lineLimit)
            line = line.left(lineLimit) + QStringLiteral("…");
        end.lastLines.prepend(line);
    }
    return end;
}
