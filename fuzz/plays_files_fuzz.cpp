// libFuzzer target over the favourites file, the play history file and the play journal's
// lines. Whatever the bytes, a file that parses writes out as one that parses to the same
// favourites or history, and a journal line that parses is made again, field by field, as a
// watcher makes it, to a line that parses to the same play.
#include "fuzz/fuzz_check.h"
#include "games/favourites.h"
#include "games/play_history.h"
#include "launch/play_journal.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    Favourites favourites;
    if (Favourites::parse(bytes, &favourites)) {
        Favourites again;
        FUZZ_REQUIRE(Favourites::parse(favourites.contents(), &again));
        FUZZ_REQUIRE(again.size() == favourites.size());
        for (const QString& set : favourites.sets())
            FUZZ_REQUIRE(again.contains(set));
    }

    PlayHistory history;
    if (PlayHistory::parse(bytes, &history)) {
        PlayHistory again;
        FUZZ_REQUIRE(PlayHistory::parse(history.contents(), &again));
        FUZZ_REQUIRE(again.size() == history.size());
        for (const PlayHistory::Entry& entry : history.recent(int(history.size()))) {
            const PlayHistory::Entry* read = again.find(entry.set);
            FUZZ_REQUIRE(read && read->set == entry.set && read->plays == entry.plays &&
                         read->playedMs == entry.playedMs &&
                         read->lastStartMs == entry.lastStartMs);
        }
    }

    for (const QByteArray& line : bytes.split('\n')) {
        PlayJournal::Play play;
        if (!PlayJournal::parseLine(line, &play))
            continue;
        const QByteArray made =
            PlayJournal::recordPrefix(play.id, std::chrono::milliseconds(play.watchMs), play.set) +
            ' ' + QByteArray::number(play.startMs) + ' ' + QByteArray::number(play.endMs) +
            (play.signalled ? " signal " : " exit ") + QByteArray::number(play.code) + ' ' +
            QByteArray::number(play.errorlevel);
        PlayJournal::Play again;
        FUZZ_REQUIRE(PlayJournal::parseLine(made, &again));
        FUZZ_REQUIRE(again.id == play.id && again.set == play.set &&
                     again.startMs == play.startMs && again.endMs == play.endMs &&
                     again.watchMs == play.watchMs && again.signalled == play.signalled &&
                     again.code == play.code && again.errorlevel == play.errorlevel);
    }
    return 0;
}
