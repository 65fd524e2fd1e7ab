/*
 * Adds names to an open-addressed table with linear probing, whose slots refer to names by their
 * offset in one block.
 */
#include "platform/ascii_name_set.h"

#include "platform/ascii_case.h"

quint32 AsciiNameSet::hashOf(QByteArrayView name)
{
    quint32 hash = 2166136261u;
    for (const char c : name) {
        // Folded first, so that names differing only in case start probing at the same slot.
        hash ^= AsciiCase::lower(static_cast<unsigned char>(c));
        hash *= 16777619u;
    }
    return hash ^ (hash >> 15);
}

void AsciiNameSet::place(quint32 offset)
{
    const size_t mask = m_table.size() - 1;
    size_t slot = hashOf(nameAt(offset)) & mask;
    while (m_table[slot] != 0)
        slot = (slot + 1) & mask;
    m_table[slot] = offset + 1;
}

void AsciiNameSet::add(QByteArrayView name)
{
    // Growing before the table passes half full keeps a free slot to end every probe: the 33rd
    // name turns 64 slots into 128.
    if (2 * static_cast<size_t>(m_count + 1) > m_table.size()) {
        std::vector<quint32> old(qMax<size_t>(64, 2 * m_table.size()), 0);
        old.swap(m_table);
        for (const quint32 entry : old) {
            if (entry != 0)
                place(entry - 1);
        }
    }
    const auto offset = static_cast<quint32>(m_names.size());
    m_names.append(name);
    m_names.append('\0');
    place(offset);
    ++m_count;
}
