#pragma once

#include "test_files.h"

#include <QString>

#include <csignal>
#include <sys/types.h>

// Whether the process pid has ended. A detached process is nobody's child in the tests: once
// gone, it has been reaped, or it lingers as a zombie.
inline bool processEnded(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    const QByteArray status = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype paren = status.lastIndexOf(')');
    return paren > 0 && status.mid(paren + 2, 1) == "Z";
}
