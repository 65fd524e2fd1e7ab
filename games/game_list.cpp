#include "games/game_list.h"

#include <QVarLengthArray>

namespace {

// Appends the game name of archiveName to names. Archive names are nearly always ASCII: those
// are upper-cased by hand, in the same pass that looks for the first ".", which on a list of a
// hundred thousand games is several times quicker than the Unicode case mapping.
void appendGameName(StringBlock& names, QStringView archiveName)
{
    QVarLengthArray<QChar, 64> name;
    for (const QChar c : archiveName) {
        const char16_t unit = c.unicode();
        if (unit == u'.')
            break;
        if (unit >= 0x80) {
            const qsizetype dot = archiveName.indexOf(QLatin1Char('.'));
            names.append(archiveName.left(dot < 0 ? archiveName.size() : dot).toString().toUpper());
            return;
        }
        name.append(QChar(unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit));
    }
    names.append(QStringView(name.constData(), name.size()));
}

} // namespace

QString gameNameFromArchive(QStringView archiveName)
{
    StringBlock name;
    appendGameName(name, archiveName);
    return name.at(0);
}

StringBlock gameNamesFromArchives(const StringBlock& archiveNames)
{
    // Room for each archive's name up to its first ".": the names' length but for a rare case
    // mapping (ß to SS), so that the block is made once and not copied again.
    qsizetype units = 0;
    for (qsizetype i = 0; i < archiveNames.size(); ++i) {
        const QStringView archive = archiveNames.view(i);
        const qsizetype dot = archive.indexOf(QLatin1Char('.'));
        units += dot < 0 ? archive.size() : dot;
    }
    StringBlock names;
    names.reserve(archiveNames.size(), units);
    for (qsizetype i = 0; i < archiveNames.size(); ++i)
        appendGameName(names, archiveNames.view(i));
    names.squeeze();
    return names;
}

GameList GameList::fromArchives(StringBlock archives)
{
    StringBlock names = gameNamesFromArchives(archives);
    return {std::move(archives), std::move(names)};
}

QString LastPathComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
