#include "games/game_list.h"

QString gameNameFromArchive(const QString& archiveName)
{
    const qsizetype dot = archiveName.indexOf(QLatin1Char('.'));
    return (dot < 0 ? archiveName : archiveName.left(dot)).toUpper();
}

QStringList gameNamesFromArchives(const QStringList& archiveNames)
{
    QStringList names;
    names.reserve(archiveNames.size());
    for (const QString& archive : archiveNames)
        names.append(gameNameFromArchive(archive));
    return names;
}

QString LastPathComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
