#pragma once

#include <QByteArray>

#include <cstddef>

// What a forked process of this program is listed as by ps, top and pgrep: its command name
// (what `ps -e` and pgrep show, 15 bytes at most) and its command line (what `ps aux` shows),
// written over the arguments this process was started with, and on over the environment
// strings that follow them, as setproctitle() does. The place is found before the fork;
// apply() in the child makes system calls and writes memory only, so it is safe after a fork
// of a process with threads.
class ProcessTitle
{
public:
    ProcessTitle() = default;
    ProcessTitle(const QByteArray& name, const QByteArray& commandLine);

    // In the forked child, which must not read its arguments or environment afterwards.
    void apply() const;

private:
    QByteArray m_name;
    QByteArray m_commandLine;
    char* m_area = nullptr; // the arguments' strings, and the environment's where they follow
    std::size_t m_areaSize = 0;
};
