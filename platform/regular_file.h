#pragma once

#include "platform/file_stamp.h"

#include <QByteArray>

// Reads a regular file whole, or its first limit bytes when it is larger (whole then tells
// which); the stamp comes from the open file, so it describes the bytes read even when the
// path is replaced meanwhile. A directory, a FIFO or a device in the file's place is refused
// (EISDIR, EINVAL) without waiting on it. error holds errno when false is returned.
bool readRegularFile(const QByteArray& nativePath, QByteArray* bytes, FileStamp* stamp,
                     int* error, qsizetype limit = -1, bool* whole = nullptr);
