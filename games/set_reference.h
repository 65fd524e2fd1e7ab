#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace SetCheck {

// How well a ROM is known: a good dump, a known bad dump ("baddump") or none at all
// ("nodump"): a set whose only differences are in ROMs without a good dump is the best
// there is.
enum class DumpStatus
{
    Good,
    BadDump,
    NoDump
};

// One ROM a set should hold: <rom name size crc merge status bios>.
struct RomFact
{
    QString name;
    qint64 size = -1; // -1: not given
    quint32 crc = 0;
    bool hasCrc = false;
    QString merge; // the ROM's name in the parent or BIOS that holds it; empty: its own
    DumpStatus status = DumpStatus::Good;
    QString bios; // the biosset the ROM belongs to (a BIOS's ROMs); empty: every biosset
};

// What a set should hold, and where it reaches for ROMs it shares.
struct SetFacts
{
    QString name;
    QString cloneOf; // the parent; empty for a parent
    QString romOf;   // the set it takes ROMs from (the parent, or the BIOS for a parent)
    bool isBios = false;
    QStringList biosSets; // a BIOS's biossets ("euro", "us", ...)
    QList<RomFact> roms;
    std::shared_ptr<const QString> reference; // "MAME 0.251's NeoGeo sets", a DAT's name
};

// The sets a check compares with, by name ignoring case; a set added later replaces one of
// the same name (a player's DAT over the built-in table).
class Reference
{
public:
    // The table that comes with the program (games/neogeo_sets.tsv), read the first time.
    static const Reference& builtIn();
    // A table as tools/make-neogeo-titles writes it (see games/neogeo_sets.tsv).
    static Reference fromTable(QByteArrayView table);
    // The built-in table, then the DATs of romDirectory and namedDat as readTitles reads
    // them, each over the ones before. Every DAT that cannot be used goes into failures.
    static Reference read(const QString& romDirectory, const QString& namedDat,
                          QStringList* failures);

    void add(SetFacts set);
    void addAll(const Reference& other);
    const SetFacts* find(QStringView name) const;
    qsizetype size() const { return m_sets.size(); }
    QList<SetFacts> sets() const { return m_sets.values(); }

private:
    QHash<QString, SetFacts> m_sets; // by the name in upper case
};

} // namespace SetCheck
