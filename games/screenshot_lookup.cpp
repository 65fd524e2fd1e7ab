#include "games/screenshot_lookup.h"

#include "games/game_titles.h"
#include "platform/file_system.h"

QStringList screenshotNames(const QString& game, const QString& parent)
{
    static const char* const extensions[] = {".bmp", ".png", ".jpg", ".jpeg", ".gif"};
    QStringList names;
    for (const QString* set : {&game, &parent}) {
        // No file answers to an empty name or one starting with ".": such a file is hidden.
        if (set->isEmpty() || set->startsWith(QLatin1Char('.')))
            continue;
        for (const char* extension : extensions)
            names.append(*set + QLatin1String(extension));
    }
    return names;
}

QString findScreenshot(const QString& directory, const QString& game, const GameTitles& titles)
{
    QString parent = titles.parentOf(game);
    // A DAT may name a set as its own parent.
    if (parent.compare(game, Qt::CaseInsensitive) == 0)
        parent.clear();
    return FileSystem::findFirstFileIgnoringCase(directory, screenshotNames(game, parent));
}
