#pragma once

#include "platform/file_stamp.h"

#include <QByteArray>

// Reads a regular file whole, or its first limit bytes when it is larger (whole then tells
// which); the stamp comes from the open file, so it describes the bytes read even when the
// path is replaced meanwhile. A directory, a FIFO or a device in the file's place is refused
// (EISDIR, EINVAL) without waiting on it. error holds errno when false is returned.
bool readRegularFile(const QByteArray& nativePath, QByteArray* bytes, FileStamp* stamp, int* error,
                     qsizetype limit = -1, bool* whole = nullptr);

// The same file opened for the caller to read piece by piece: the descriptor (closed by the
// caller), or -1 with error holding errno. The stamp comes from the open file.
int openRegularFile(const QByteArray& nativePath, FileStamp* stamp, int* error);

// read(2) gone on with after a signal: the bytes read, 0 at the end, -1 with errno set.
qsizetype readFromFile(int fd, char* into, qsizetype room);
// The same with pread(2), from offset on, for reads of one file from several threads.
qsizetype readFromFileAt(int fd, qint64 offset, char* into, qsizetype room);
