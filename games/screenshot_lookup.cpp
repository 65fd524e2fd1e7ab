#include "games/screenshot_lookup.h"

#include "games/game_titles.h"
#include "platform/file_system.h"

namespace {

// The names a set's screenshot may have, in the order they are looked for. No file answers to
// an empty name or one starting with ".": such a file is hidden.
QStringList screenshotNames(const QString& set)
{
    if (set.isEmpty() || set.startsWith(QLatin1Char('.')))
        return {};
    QStringList names;
    names.reserve(5);
    for (const char* extension : {".bmp", ".png", ".jpg", ".jpeg", ".gif"})
        names.append(set + QLatin1String(extension));
    return names;
}

} // namespace

QString findScreenshot(const QString& directory, const QString& game, const GameTitles& titles)
{
    // Most games have a picture of their own, found without asking the titles.
    const QString own = FileSystem::findFirstFileIgnoringCase(directory, screenshotNames(game));
    if (!own.isEmpty())
        return own;
    const QString parent = titles.parentOf(game);
    // A DAT may name a set as its own parent.
    if (parent.isEmpty() || parent.compare(game, Qt::CaseInsensitive) == 0)
        return {};
    return FileSystem::findFirstFileIgnoringCase(directory, screenshotNames(parent));
}
