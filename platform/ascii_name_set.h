#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>
#include <vector>

// Plain ASCII names, found ignoring ASCII case: every name in one block of bytes and a table
// of where each starts. A folder of a hundred thousand screenshots is kept in some 2.5 MB so,
// read in without an allocation per name, where a hash of lists of strings takes ten times
// that.
class AsciiNameSet
{
public:
    // A name holds no NUL.
    void add(QByteArrayView name);
    qsizetype size() const { return m_count; }

    // visit(QByteArrayView) for each name that equals name ignoring ASCII case, in no order.
    template <typename Visit> void forEachIgnoringCase(QByteArrayView name, Visit visit) const
    {
        if (m_table.empty())
            return;
        const size_t mask = m_table.size() - 1;
        for (size_t slot = hashOf(name) & mask; m_table[slot] != 0; slot = (slot + 1) & mask) {
            const QByteArrayView candidate = nameAt(m_table[slot] - 1);
            if (candidate.compare(name, Qt::CaseInsensitive) == 0)
                visit(candidate);
        }
    }

    // visit(QByteArrayView) for every name, in the order added.
    template <typename Visit> void forEach(Visit visit) const
    {
        for (qsizetype at = 0; at < m_names.size();) {
            const QByteArrayView name = nameAt(static_cast<quint32>(at));
            visit(name);
            at += name.size() + 1;
        }
    }

private:
    static quint32 hashOf(QByteArrayView name);
    QByteArrayView nameAt(quint32 offset) const
    {
        const char* begin = m_names.constData() + offset;
        return QByteArrayView(begin, static_cast<qsizetype>(std::strlen(begin)));
    }
    void place(quint32 offset);

    QByteArray m_names;           // each name followed by a NUL
    std::vector<quint32> m_table; // a name's offset + 1, 0 in a free slot; at most half full
    qsizetype m_count = 0;
};
