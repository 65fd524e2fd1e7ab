#pragma once

// A small reference of NeoGeo-like sets, as a Logiqx DAT, and the ROM folders the set check's
// tests make of it: a BIOS (neogeo, two biossets), a parent (alpha), its split clone (alphab)
// and a set with a ROM of which no good dump is known (nodump). ROMs are a few bytes, made
// from their names (TestArchives::romData), their CRCs those of the bytes.
//
// A folder is given as lines "ARCHIVE: MEMBER MEMBER ...", each MEMBER word one member:
//   ROM            the ROM as the reference wants it
//   ROM=flip       one byte of it flipped         ROM=short  one byte short of it
//   NAME<-ROM      the ROM stored under another name
//   ROM=stored     the ROM, not compressed (to damage in place)
//   ROM=long       the ROM followed by a mebibyte of zeros, directory and all
//   ROM=bomb       a mebibyte of zeros whose directory claims the ROM's size and CRC
// or the whole archive one of: !truncated (its central directory cut short), !billion (a
// Zip64 end record claiming a billion members), !dotdot (a member "../x"), !absolute
// ("/etc/x"), !encrypted (an AES-encrypted ROM), !zip64 (a member whose Zip64 size claims
// 2^40 bytes), !garbage (no archive at all).

#include "test_archives.h"
#include "test_files.h"

#include <QMap>
#include <QStringList>

namespace TestSets {

struct Rom
{
    const char* set;
    const char* name;
    int size;
    const char* extra; // further attributes of <rom>
};

inline const QList<Rom>& roms()
{
    static const QList<Rom> all{
        {"neogeo", "sp-s2.sp1", 64, "bios=\"euro\""},
        {"neogeo", "us.sp1", 64, "bios=\"us\""},
        {"neogeo", "sfix.sfix", 32, ""},
        {"neogeo", "sm1.sm1", 32, ""},
        {"neogeo", "000-lo.lo", 32, ""},
        {"alpha", "a-p1", 64, ""},
        {"alpha", "a-c1", 128, ""},
        {"alpha", "sfix.sfix", 32, "merge=\"sfix.sfix\""},
        {"alpha", "sm1.sm1", 32, "merge=\"sm1.sm1\""},
        {"alpha", "000-lo.lo", 32, "merge=\"000-lo.lo\""},
        {"alpha", "sp-s2.sp1", 64, "merge=\"sp-s2.sp1\" bios=\"euro\""},
        {"alphab", "ab-p1", 64, ""},
        {"alphab", "a-c1", 128, "merge=\"a-c1\""},
        {"alphab", "sfix.sfix", 32, "merge=\"sfix.sfix\""},
        {"nodump", "n-p1", 64, ""},
        {"nodump", "n-c1", 128, "status=\"nodump\""},
    };
    return all;
}

inline QByteArray romBytes(const QString& name)
{
    for (const Rom& rom : roms()) {
        if (name == QLatin1String(rom.name))
            return TestArchives::romData(rom.name, rom.size);
    }
    return TestArchives::romData(name.toUtf8(), 16);
}

inline QByteArray dat()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Test Sets</name>"
                      "<version>7</version></header>\n";
    const QMap<QByteArray, QByteArray> sets{
        {"neogeo", "<machine name=\"neogeo\" isbios=\"yes\"><description>BIOS</description>"
                   "<biosset name=\"euro\"/><biosset name=\"us\"/>"},
        {"alpha", "<machine name=\"alpha\" romof=\"neogeo\"><description>Alpha</description>"},
        {"alphab", "<machine name=\"alphab\" cloneof=\"alpha\" romof=\"alpha\">"
                   "<description>Alpha (set 2)</description>"},
        {"nodump", "<machine name=\"nodump\" romof=\"neogeo\"><description>No dump</description>"},
    };
    for (auto set = sets.cbegin(); set != sets.cend(); ++set) {
        text += set.value();
        for (const Rom& rom : roms()) {
            if (set.key() != rom.set)
                continue;
            const bool nodump = QByteArray(rom.extra).contains("nodump");
            text += QByteArray("<rom name=\"") + rom.name + "\" size=\"" +
                    QByteArray::number(rom.size) + "\"";
            if (!nodump)
                text += " crc=\"" +
                        QByteArray::number(
                            TestArchives::crcOf(TestArchives::romData(rom.name, rom.size)), 16)
                            .rightJustified(8, '0') +
                        "\"";
            text += QByteArray(" ") + rom.extra + "/>";
        }
        text += "</machine>\n";
    }
    return text + "</datafile>\n";
}

// The bytes of an archive as its MEMBER words say (see above).
inline QByteArray archiveBytes(const QStringList& members)
{
    using namespace TestArchives;
    const QString whole = members.value(0);
    const QByteArray good = zipBytes({{QStringLiteral("a-p1"), romBytes(QStringLiteral("a-p1"))},
                                      {QStringLiteral("a-c1"), romBytes(QStringLiteral("a-c1"))}});
    if (whole == QLatin1String("!truncated"))
        return truncatedDirectory(good);
    if (whole == QLatin1String("!billion"))
        return claimingMembers(good, 1000000000);
    if (whole == QLatin1String("!dotdot"))
        return zipBytes({{QStringLiteral("a-p1"), romBytes(QStringLiteral("a-p1"))},
                         {QStringLiteral("../x"), "x"}});
    if (whole == QLatin1String("!absolute"))
        return zipBytes({{QStringLiteral("/etc/x"), "x"}});
    if (whole == QLatin1String("!encrypted"))
        return zipBytes({{QStringLiteral("a-p1"), romBytes(QStringLiteral("a-p1")), true},
                         {QStringLiteral("a-c1"), romBytes(QStringLiteral("a-c1"))}});
    if (whole == QLatin1String("!zip64"))
        return zip64Claiming("a-p1", romBytes(QStringLiteral("a-p1")), quint64(1) << 40);
    if (whole == QLatin1String("!garbage"))
        return "this is no archive";
    QList<Entry> entries;
    QStringList bombs;
    for (const QString& member : members) {
        const qsizetype arrow = member.indexOf(QLatin1String("<-"));
        if (arrow > 0) {
            entries.append({member.left(arrow), romBytes(member.mid(arrow + 2))});
            continue;
        }
        const QString name = member.section(QLatin1Char('='), 0, 0);
        const QString how = member.section(QLatin1Char('='), 1);
        Entry entry{name, romBytes(name)};
        if (how == QLatin1String("flip"))
            entry.data[entry.data.size() / 2] = char(entry.data.at(entry.data.size() / 2) ^ 0x01);
        else if (how == QLatin1String("short"))
            entry.data.chop(1);
        else if (how == QLatin1String("stored"))
            entry.stored = true;
        else if (how == QLatin1String("long"))
            entry.data += QByteArray(1 << 20, '\0');
        else if (how == QLatin1String("bomb")) {
            entry.data = QByteArray(1 << 20, '\0');
            bombs.append(name);
        }
        entries.append(entry);
    }
    QByteArray bytes = zipBytes(entries);
    for (const QString& bomb : std::as_const(bombs)) {
        const QByteArray rom = romBytes(bomb);
        bytes = claimingSize(bytes, bomb.toUtf8(), quint32(rom.size()), crcOf(rom));
    }
    return bytes;
}

// Writes the folder's archives into folder (which ends with "/").
inline void writeFolder(const QString& folder, const QStringList& lines)
{
    for (const QString& line : lines) {
        const QString archive = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const QStringList members =
            line.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        writeFile(folder + archive, archiveBytes(members));
    }
}

// A good BIOS, as the folders of most rows have it.
inline QString goodBios()
{
    return QStringLiteral("neogeo.zip: sp-s2.sp1 us.sp1 sfix.sfix sm1.sm1 000-lo.lo");
}

} // namespace TestSets
