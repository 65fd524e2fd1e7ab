#include "games/game_list_loader.h"

#include "games/game_list.h"
#include "games/game_list_cache.h"
#include "platform/file_system.h"
#include "platform/parallel.h"
#include "platform/string_block.h"

#include <optional>

namespace GameListLoader {

void load(const QString& directory, const QString& pattern, const QString& cacheFile,
          const std::function<void(GameList)>& deliver, const std::atomic<bool>* stop)
{
    const std::atomic<bool> never{false};
    const FileSystem::StopReadingWhen stopReading(stop ? *stop : never);
    const GameListCache cache(cacheFile);
    // The stamp comes before the listing, so that a change while the directory is read leaves
    // a stamp behind that the next start does not accept.
    const FileStamp stamp = FileSystem::directoryStamp(directory);
    const qint64 listedAt = FileStamp::nowNs();
    bool listed = false;
    StringBlock archives;
    std::optional<StringBlock> kept = cache.read(directory, pattern, stamp);
    bool changedSince = false;
    if (!kept) {
        // A listing of the directory before a change (a game added, say) is shown as well,
        // to be replaced by the directory's within the time a check takes.
        kept = cache.readEarlier(directory, pattern);
        changedSince = kept.has_value();
    }
    if (kept) {
        // One thread only: the window is being built and painted for the first time
        // meanwhile, with this list, and helpers would take the machine from it (on a busy
        // machine the first frame of a window with 100,000 games came 15 % later with four
        // threads, against 11 ms sooner ready). A list of GameList::ManyGames or more comes
        // after that frame all the same: its names are made on several threads.
        std::optional<Parallel::OneThread> oneThread;
        if (kept->size() < GameList::ManyGames)
            oneThread.emplace();
        GameList list = GameList::fromArchives(*kept);
        if (!oneThread)
            oneThread.emplace();
        deliver(std::move(list));
        // Checked as a whole first, which keeps nothing per entry: it nearly always holds.
        if (!changedSince && FileSystem::holdsExactly(directory, pattern, *kept))
            return;
        archives = FileSystem::listFilesInBlock(directory, pattern, &listed);
        if (listed && archives == *kept) {
            cache.write(directory, pattern, stamp, listedAt, archives);
            return;
        }
    } else {
        archives = FileSystem::listFilesInBlock(directory, pattern, &listed);
    }
    if (stop && stop->load())
        return;
    deliver(GameList::fromArchives(archives));
    if (listed)
        cache.write(directory, pattern, stamp, listedAt, archives);
}

} // namespace GameListLoader
