/*
 * Makes the first half of a play's journal line before the start and reads whole lines back
 * afterwards. recordEndOf() puts the journal path and the prefix into the launch request; the
 * watcher adds times, end and errorlevel when the program ends, and parseLine() takes the finished
 * line apart.
 */
#include "launch/play_journal.h"

#include "platform/settings_folder.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

namespace PlayJournal {

QString defaultFile()
{
    const QString folder = SettingsFolder::stateFolder(SettingsFolder::UserEnvironment::current());
    return folder.isEmpty() ? QString() : folder + QStringLiteral("plays");
}

// Ends without a blank, which the watcher adds. Percent-encoding turns a blank in set into %20, so
// the line still splits into nine fields.
QByteArray recordPrefix(const QByteArray& id, std::chrono::milliseconds watchTime,
                        const QString& set)
{
    return "play " + id + ' ' + QByteArray::number(qint64(watchTime.count())) + ' ' +
           QUrl::toPercentEncoding(set);
}

// Padding keeps the width fixed: 255 becomes "00000000000000ff".
QByteArray newPlayId()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

QByteArray recordEndOf(ProcessLauncher::Request& request, const QString& set,
                       std::chrono::milliseconds watchTime, const QString& journal)
{
    if (set.isEmpty() || journal.isEmpty())
        return {};
    const QString folder = QFileInfo(journal).absolutePath();
    // A non-empty result means the folder could not be made; request is still untouched, so the
    // game starts without being journaled.
    if (!SettingsFolder::makeFolder(folder).isEmpty())
        return {};
    const QByteArray id = newPlayId();
    request.playJournal = journal;
    request.playRecord = recordPrefix(id, watchTime, set);
    return id;
}

bool parseLine(QByteArrayView line, Play* play)
{
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    if (fields.size() != 9 || fields.at(0) != "play" || fields.at(1).isEmpty() ||
        fields.at(3).isEmpty() || (fields.at(6) != "exit" && fields.at(6) != "signal"))
        return false;
    Play read;
    read.id = fields.at(1);
    bool ok[6] = {};
    read.watchMs = fields.at(2).toLongLong(&ok[0]);
    read.startMs = fields.at(4).toLongLong(&ok[1]);
    read.endMs = fields.at(5).toLongLong(&ok[2]);
    read.signalled = fields.at(6) == "signal";
    read.code = fields.at(7).toInt(&ok[3]);
    read.errorlevel = fields.at(8).toInt(&ok[4]);
    read.set = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(3)));
    // The times come from the wall clock, which may be set back during a game; a line ending
    // before it starts is refused.
    ok[5] = !read.set.isEmpty() && read.endMs >= read.startMs && read.watchMs >= 0;
    for (const bool fine : ok) {
        if (!fine)
            return false;
    }
    *play = std::move(read);
    return true;
}

} // namespace PlayJournal
