#pragma once

#include <QString>
#include <QStringList>

// The games of the ZIP source are named after their archives: the file name up to its first
// ".", in upper case (mslug.zip lists as MSLUG, Kof98.rev2.ZIP as KOF98).
QString gameNameFromArchive(const QString& archiveName);
QStringList gameNamesFromArchives(const QStringList& archiveNames);

// The text after the last "/": "/roms/Metal Slug" gives "Metal Slug", "/" the empty name.
QString LastPathComponent(const QString& path);
