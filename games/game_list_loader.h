#pragma once

#include "games/game_list.h"

#include <QString>

#include <functional>

namespace GameListLoader {

// Reads the game list of directory for the main window's start, off the window thread and on
// that thread alone. When
// cacheFile (may be empty: no cache) holds the directory's last listing and its time stamps
// vouch for it, deliver gets that list at once; the directory is then read all the same, and
// deliver gets the list again, as the directory holds it, only if the two differ. Without a
// usable cache deliver is called once, with the directory's list. The listing is kept in
// cacheFile for the next start.
void load(const QString& directory, const QString& pattern, const QString& cacheFile,
          const std::function<void(GameList)>& deliver);

} // namespace GameListLoader
