#pragma once

#include "platform/string_block.h"

#include <QString>
#include <QStringView>

// The games of the ZIP source are named after their archives: the file name up to its first
// ".", in upper case (mslug.zip lists as MSLUG, Kof98.rev2.ZIP as KOF98).
QString gameNameFromArchive(QStringView archiveName);
StringBlock gameNamesFromArchives(const StringBlock& archiveNames);

// The game list of the ZIP source: the ROM directory's archives and the game names they give.
struct GameList
{
    StringBlock archives;
    StringBlock names;

    // The archives with the names of their games.
    static GameList fromArchives(StringBlock archives);

    // A list this long is read from its kept listing and named on several threads while the
    // window is still being built: it comes after the window's first frame all the same,
    // where a shorter one would take the machine from that frame.
    static constexpr qsizetype ManyGames = 250000;
};

// The text after the last "/": "/roms/Metal Slug" gives "Metal Slug", "/" the empty name.
QString LastPathComponent(const QString& path);
