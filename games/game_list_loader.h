#pragma once

#include "platform/string_block.h"

#include <QString>

#include <atomic>
#include <functional>

// The game list of the ZIP source: the ROM directory's archives and the game names they give.
struct GameList
{
    StringBlock archives;
    StringBlock names;

    // The archives with the names of their games.
    static GameList fromArchives(StringBlock archives);
};

namespace GameListLoader {

// Reads the game list of directory for the main window's start, off the window thread. When
// cacheFile (may be empty: no cache) holds a listing of the directory, deliver gets that list
// at once; the directory is then read all the same, and deliver gets the list again, as the
// directory holds it, only if the two differ. A listing whose time stamps no longer vouch for
// it (a game was added since, say) is nearly always replaced so; one whose stamps vouch for it
// is checked as a whole first. Without a kept listing deliver is called once, with the
// directory's list. The listing is kept in cacheFile for the next start. Once stop is set
// (when given), the directory is read no further and nothing more is delivered.
void load(const QString& directory, const QString& pattern, const QString& cacheFile,
          const std::function<void(GameList)>& deliver, const std::atomic<bool>* stop = nullptr);

} // namespace GameListLoader
