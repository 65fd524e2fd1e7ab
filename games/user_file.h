#pragma once

#include <QByteArray>
#include <QString>

// The program's own files of the player's (the favourites, the play history), which anything
// may stand in place of: a FIFO, a device, a link out of the file's folder or a file larger
// than any the program writes reads as no file, with the reason, and without ever being
// opened, so that a start never waits on it.
namespace UserFile {

struct Read
{
    bool found = false;   // something stands at the path
    QByteArray bytes;     // the file's contents, when it could be read
    QString problem = {}; // why what stands there is not read, in words for the user
};

Read read(const QString& path, qsizetype limit);

// Moves what stands at path (a link itself, not what it names) aside, to
// "<path>.unreadable-<date and time>", so that the next write makes a new file and the old one
// stays for the player to look at. The new name, or empty when it could not be moved.
QString setAside(const QString& path);

// The message of a file read as empty: "<path> could not be read (<problem>): it was moved to
// <aside>; <consequence>."
QString unreadableMessage(const QString& path, const QString& problem, const QString& aside,
                          const QString& consequence);

} // namespace UserFile
