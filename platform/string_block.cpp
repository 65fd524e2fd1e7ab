/*
 * Stores strings back to back, with each append adding the units first and then the new total as
 * that string's end. "ab", "" and "c" become the units "abc" with ends 2, 2 and 3, so an empty
 * string repeats the end before it.
 */
#include "platform/string_block.h"

StringBlock::StringBlock(const QStringList& strings)
{
    // Summing first lets both containers be allocated once.
    qsizetype units = 0;
    for (const QString& string : strings)
        units += string.size();
    reserve(strings.size(), units);
    for (const QString& string : strings)
        append(string);
}

std::optional<StringBlock> StringBlock::fromParts(QString units, QList<qsizetype> ends)
{
    qsizetype previous = 0;
    for (const qsizetype end : ends) {
        if (end < previous)
            return std::nullopt;
        previous = end;
    }
    // Without any ends previous is still 0, so only empty units pass.
    if (previous != units.size())
        return std::nullopt;
    StringBlock block;
    block.m_units = std::move(units);
    block.m_ends = std::move(ends);
    return block;
}

void StringBlock::reserve(qsizetype strings, qsizetype units)
{
    m_ends.reserve(strings);
    m_units.reserve(units);
}

void StringBlock::append(QStringView string)
{
    m_units.append(string);
    m_ends.append(m_units.size());
}

void StringBlock::append(QLatin1String string)
{
    m_units.append(string);
    m_ends.append(m_units.size());
}

void StringBlock::squeeze()
{
    m_units.squeeze();
    m_ends.squeeze();
}

QStringList StringBlock::toList() const
{
    QStringList strings;
    strings.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        strings.append(at(i));
    return strings;
}

bool StringBlock::sharesBlockWith(const StringBlock& other) const
{
    // Compares addresses, not contents: equal strings built separately give false.
    return m_units.constData() == other.m_units.constData() &&
           m_ends.constData() == other.m_ends.constData();
}
