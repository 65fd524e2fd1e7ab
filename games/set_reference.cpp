/*
 * Turns a tab-separated table into set facts and finds them by name. fromTable() goes through the
 * lines once, gathering rom lines into the set line before them, and hands each completed set to
 * add(). Storing and finding fold the name through the same key(), which is what makes the case of
 * a name irrelevant.
 */
#include "games/set_reference.h"

#include "games/logiqx_dat.h"

#include <QFile>

namespace SetCheck {
namespace {

QString key(QStringView name)
{
    return name.toString().toUpper();
}

DumpStatus statusOf(QByteArrayView text)
{
    // The match is exact, and any other text, an empty one included, counts as a good dump.
    if (text == "nodump")
        return DumpStatus::NoDump;
    if (text == "baddump")
        return DumpStatus::BadDump;
    return DumpStatus::Good;
}

} // namespace

const Reference& Reference::builtIn()
{
    // Built on the first call and kept from then on, so a table that cannot be opened stays an
    // empty reference for the whole run.
    static const Reference sets = [] {
        QFile file(QStringLiteral(":/vantrel/neogeo_sets.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return Reference();
        return fromTable(file.readAll());
    }();
    return sets;
}

Reference Reference::fromTable(QByteArrayView table)
{
    Reference reference;
    // The sets of one table share this string. A reference line writes into it, so its text also
    // reaches sets read before that line.
    auto name = std::make_shared<QString>(QStringLiteral("the built-in sets"));
    SetFacts set;
    // A set is complete only when the next set line or the end of the table comes, so both call
    // this. The reset keeps the ROMs of one set out of the next.
    const auto finish = [&] {
        if (!set.name.isEmpty())
            reference.add(std::move(set));
        set = {};
    };
    qsizetype start = 0;
    while (start < table.size()) {
        qsizetype end = table.indexOf('\n', start);
        if (end < 0)
            end = table.size();
        const QByteArrayView line = table.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.toByteArray().split('\t');
        // value() gives an empty field for a column the line does not have, so short lines need no
        // check of their own.
        const auto field = [&](qsizetype index) { return QString::fromUtf8(fields.value(index)); };
        if (fields.first() == "reference") {
            *name = field(1);
        } else if (fields.first() == "set") {
            finish();
            set.name = field(1);
            set.cloneOf = field(2);
            set.romOf = field(3);
            set.isBios = fields.value(4) == "bios";
            if (!fields.value(5).isEmpty())
                set.biosSets = field(5).split(QLatin1Char(','));
            set.reference = name;
        } else if (fields.first() == "rom" && !set.name.isEmpty()) {
            RomFact rom;
            rom.name = field(1);
            bool ok = false;
            rom.size = fields.value(2).toLongLong(&ok);
            if (!ok)
                rom.size = -1;
            // Read as hexadecimal, so "000000ff" gives 255. An empty or malformed field clears
            // hasCrc, which tells it from a real CRC of 0.
            rom.crc = fields.value(3).toUInt(&rom.hasCrc, 16);
            rom.merge = field(4);
            rom.status = statusOf(fields.value(5));
            rom.bios = field(6);
            set.roms.append(std::move(rom));
        }
    }
    finish();
    return reference;
}

Reference Reference::read(const QString& romDirectory, const QString& namedDat,
                          QStringList* failures)
{
    return LogiqxDat::readSets(romDirectory, namedDat, failures);
}

void Reference::add(SetFacts set)
{
    // Taken before the move below, which may leave set without its name.
    const QString name = key(set.name);
    m_sets.insert(name, std::move(set));
}

void Reference::addAll(const Reference& other)
{
    for (auto it = other.m_sets.cbegin(); it != other.m_sets.cend(); ++it)
        m_sets.insert(it.key(), it.value());
}

const SetFacts* Reference::find(QStringView name) const
{
    const auto it = m_sets.constFind(key(name));
    return it == m_sets.cend() ? nullptr : &it.value();
}

} // namespace SetCheck
