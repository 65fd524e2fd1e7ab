#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>

// A list of strings kept as one block of UTF-16 units and the end of each string in it. A
// QStringList of a hundred thousand names is a hundred thousand allocations, each with its
// header and rounding; this is two. Copies share the block until one of them changes, as
// Qt's containers do. Strings come out as copies (at) or as views (view) that live only as
// long as the list they came from is neither changed nor destroyed.
class StringBlock
{
public:
    StringBlock() = default;
    // Implicit, so that a QStringList goes wherever a StringBlock is taken.
    StringBlock(const QStringList& strings); // NOLINT(google-explicit-constructor)
    StringBlock(std::initializer_list<QString> strings) : StringBlock(QStringList(strings)) {}
    // The block of units whose strings end at ends, as a file or other threads filled them in
    // place; none unless the ends rise (or stay) from 0 to the units' size, the last at it.
    static std::optional<StringBlock> fromParts(QString units, QList<qsizetype> ends);

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    // The units of all strings together, and a view of them that lives as view's does.
    qsizetype units() const { return m_units.size(); }
    QStringView allUnits() const { return m_units; }
    // Where string index ends in allUnits(); index must be in range.
    qsizetype end(qsizetype index) const { return m_ends.at(index); }

    // index must be in range.
    QStringView view(qsizetype index) const
    {
        const qsizetype start = index == 0 ? 0 : m_ends.at(index - 1);
        return QStringView(m_units).mid(start, m_ends.at(index) - start);
    }
    QString at(qsizetype index) const { return view(index).toString(); }
    // The empty string for an index out of range.
    QString value(qsizetype index) const
    {
        return index >= 0 && index < size() ? at(index) : QString();
    }

    void reserve(qsizetype strings, qsizetype units);
    void append(QStringView string);
    void append(QLatin1String string);
    // Gives back what reserve or growing took beyond the strings held.
    void squeeze();

    QStringList toList() const;
    // Whether the two hold the same block, so that neither was copied from a list since.
    bool sharesBlockWith(const StringBlock& other) const;

    friend bool operator==(const StringBlock& a, const StringBlock& b)
    {
        return a.m_ends == b.m_ends && a.m_units == b.m_units;
    }
    friend bool operator!=(const StringBlock& a, const StringBlock& b) { return !(a == b); }

private:
    QString m_units;
    QList<qsizetype> m_ends;
};
