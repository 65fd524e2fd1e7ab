#pragma once

#include "platform/string_block.h"

#include <QString>
#include <QStringView>

// The games of the ZIP source are named after their archives: the file name up to its first
// ".", in upper case (mslug.zip lists as MSLUG, Kof98.rev2.ZIP as KOF98).
QString gameNameFromArchive(QStringView archiveName);
StringBlock gameNamesFromArchives(const StringBlock& archiveNames);

// The text after the last "/": "/roms/Metal Slug" gives "Metal Slug", "/" the empty name.
QString LastPathComponent(const QString& path);
