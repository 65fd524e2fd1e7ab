#include "games/game_list_loader.h"

#include "games/game_list.h"
#include "games/game_list_cache.h"
#include "platform/file_system.h"
#include "platform/parallel.h"
#include "platform/string_block.h"

namespace GameListLoader {

void load(const QString& directory, const QString& pattern, const QString& cacheFile,
          const std::function<void(GameList)>& deliver)
{
    // One thread only: the window is being built and painted for the first time meanwhile,
    // and helpers would take the machine from it (on a busy machine the first frame of a
    // window with 100,000 games came 15 % later with four threads, against 11 ms sooner
    // ready).
    const Parallel::OneThread oneThread;
    const GameListCache cache(cacheFile);
    // The stamp comes before the listing, so that a change while the directory is read leaves
    // a stamp behind that the next start does not accept.
    const FileStamp stamp = FileSystem::directoryStamp(directory);
    const qint64 listedAt = FileStamp::nowNs();
    if (std::optional<StringBlock> kept = cache.read(directory, pattern, stamp)) {
        deliver(GameList::fromArchives(*kept));
        if (FileSystem::holdsExactly(directory, pattern, *kept))
            return;
    }
    bool listed = false;
    const StringBlock archives = FileSystem::listFiles(directory, pattern, &listed);
    deliver(GameList::fromArchives(archives));
    if (listed)
        cache.write(directory, pattern, stamp, listedAt, archives);
}

} // namespace GameListLoader
