#include "platform/process_title.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/prctl.h>

namespace {

// The fields arg_start, arg_end, env_start and env_end of /proc/self/stat (the 48th to the
// 51st), counted after the command name, which may hold blanks and parentheses of its own.
bool argumentArea(std::uintptr_t& start, std::uintptr_t& end)
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    // After the name: the state is the third field.
    const QList<QByteArray> fields = text.mid(nameEnd + 2).trimmed().split(' ');
    constexpr qsizetype argStart = 48 - 3;
    if (fields.size() <= argStart + 3)
        return false;
    bool read[4] = {};
    const std::uintptr_t values[4] = {
        fields[argStart].toULongLong(&read[0]), fields[argStart + 1].toULongLong(&read[1]),
        fields[argStart + 2].toULongLong(&read[2]), fields[argStart + 3].toULongLong(&read[3])};
    if (!std::all_of(std::begin(read), std::end(read), [](bool ok) { return ok; }))
        return false;
    start = values[0];
    end = values[1];
    // The kernel shows a title that runs on past the arguments only into the environment
    // right after them.
    if (values[2] == values[1] && values[3] > values[2])
        end = values[3];
    return start != 0 && end > start;
}

} // namespace

ProcessTitle::ProcessTitle(const QByteArray& name, const QByteArray& commandLine)
    : m_name(name), m_commandLine(commandLine)
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    if (argumentArea(start, end)) {
        m_area = reinterpret_cast<char*>(start);
        m_areaSize = end - start;
    }
}

void ProcessTitle::apply() const
{
    if (!m_name.isEmpty())
        ::prctl(PR_SET_NAME, m_name.constData(), 0, 0, 0);
    if (!m_area || m_commandLine.isEmpty())
        return;
    const std::size_t size = std::min(std::size_t(m_commandLine.size()), m_areaSize - 1);
    std::memcpy(m_area, m_commandLine.constData(), size);
    std::memset(m_area + size, 0, m_areaSize - size);
}
