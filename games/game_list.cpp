#include "games/game_list.h"

QString gameNameFromArchive(const QString& archiveName)
{
    const qsizetype dot = archiveName.indexOf(QLatin1Char('.'));
    const QStringView stem = QStringView(archiveName).left(dot < 0 ? archiveName.size() : dot);
    // Archive names are nearly always ASCII: upper-case those by hand, which on a list of a
    // hundred thousand games is several times quicker than the Unicode case mapping.
    QString name(stem.size(), Qt::Uninitialized);
    QChar* out = name.data();
    for (const QChar c : stem) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80)
            return stem.toString().toUpper();
        *out++ = QChar(unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit);
    }
    return name;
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
