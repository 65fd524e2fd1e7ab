#include "games/game_list.h"

#include "platform/parallel.h"

#include <QList>

namespace {

// An archive's name up to its first ".", and whether that is plain ASCII.
QStringView gamePart(QStringView archiveName, bool* ascii)
{
    *ascii = true;
    for (qsizetype i = 0; i < archiveName.size(); ++i) {
        const char16_t unit = archiveName[i].unicode();
        if (unit == u'.')
            return archiveName.left(i);
        if (unit >= 0x80)
            *ascii = false;
    }
    return archiveName;
}

// The game name of an archive whose name is not plain ASCII, as Unicode maps its case.
QString unicodeGameName(QStringView part)
{
    return part.toString().toUpper();
}

// Writes the game name of a plain ASCII part at into: upper-cased by hand, which on a list of
// a hundred thousand games is several times quicker than the Unicode case mapping.
void writeAsciiGameName(QStringView part, QChar* into)
{
    for (const QChar c : part) {
        const char16_t unit = c.unicode();
        *into++ = QChar(unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit);
    }
}

} // namespace

QString gameNameFromArchive(QStringView archiveName)
{
    bool ascii = true;
    const QStringView part = gamePart(archiveName, &ascii);
    if (!ascii)
        return unicodeGameName(part);
    QString name(part.size(), Qt::Uninitialized);
    writeAsciiGameName(part, name.data());
    return name;
}

StringBlock gameNamesFromArchives(const StringBlock& archiveNames)
{
    // On several threads, in two passes: each name's length (the part's but for a rare case
    // mapping, ß to SS), their sum giving where each name ends, then every name written in
    // its place in one block.
    const size_t count = size_t(archiveNames.size());
    QList<qsizetype> ends(qsizetype(count), 0);
    qsizetype* const lengths = ends.data();
    Parallel::forSlices(count, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            bool ascii = true;
            const QStringView part = gamePart(archiveNames.view(qsizetype(i)), &ascii);
            lengths[i] = ascii ? part.size() : unicodeGameName(part).size();
        }
    });
    qsizetype units = 0;
    for (qsizetype& end : ends)
        end = units += end;
    QString text(units, Qt::Uninitialized);
    QChar* const into = text.data();
    Parallel::forSlices(count, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            bool ascii = true;
            const QStringView part = gamePart(archiveNames.view(qsizetype(i)), &ascii);
            QChar* const start = into + (i == 0 ? 0 : lengths[i - 1]);
            if (ascii) {
                writeAsciiGameName(part, start);
            } else {
                const QString name = unicodeGameName(part);
                std::copy(name.begin(), name.end(), start);
            }
        }
    });
    return *StringBlock::fromParts(std::move(text), std::move(ends));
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
