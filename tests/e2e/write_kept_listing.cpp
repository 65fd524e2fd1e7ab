// write_kept_listing FILE DIRECTORY PATTERN [NAME...]: writes FILE as the program keeps the
// listing of DIRECTORY by PATTERN, holding the NAMEs in the order given, valid checksum and
// directory stamp included: what a hostile kept listing looks like when it is made with care.
#include "games/game_list_cache.h"
#include "platform/file_system.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("usage: write_kept_listing FILE DIRECTORY PATTERN [NAME...]\n", stderr);
        return 2;
    }
    const FileStamp stamp = FileSystem::directoryStamp(arguments.at(2));
    // Listed long after the directory last changed, so that the stamp vouches for it.
    const qint64 listedAt = std::max(stamp.modified, stamp.changed) + FileStamp::TrustedAfterNs;
    const bool written =
        GameListCache(arguments.at(1))
            .write(arguments.at(2), arguments.at(3), stamp, listedAt, arguments.mid(4));
    return written ? 0 : 1;
}
