#include "games/game_list.h"

#include "platform/parallel.h"

QString gameNameFromArchive(const QString& archiveName)
{
    // Archive names are nearly always ASCII: upper-case those by hand, in the same pass that
    // looks for the first ".", which on a list of a hundred thousand games is several times
    // quicker than the Unicode case mapping.
    QString name(archiveName.size(), Qt::Uninitialized);
    QChar* out = name.data();
    const QChar* const begin = out;
    for (const QChar c : archiveName) {
        const char16_t unit = c.unicode();
        if (unit == u'.')
            break;
        if (unit >= 0x80) {
            const qsizetype dot = archiveName.indexOf(QLatin1Char('.'));
            return archiveName.left(dot < 0 ? archiveName.size() : dot).toUpper();
        }
        *out++ = QChar(unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit);
    }
    name.truncate(out - begin);
    return name;
}

QStringList gameNamesFromArchives(const QStringList& archiveNames)
{
    // Most of the time is the allocation of each name: a large list is named on several
    // threads, each writing its own slice.
    QStringList names(archiveNames.size());
    QString* out = names.data();
    Parallel::forSlices(static_cast<size_t>(archiveNames.size()), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            out[i] = gameNameFromArchive(archiveNames.at(static_cast<qsizetype>(i)));
    });
    return names;
}

QString LastPathComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
