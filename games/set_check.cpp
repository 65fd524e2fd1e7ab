/*
 * Judges whether a set's archives hold the ROMs that a reference lists for it, and words the
 * result for the user. checkSet does the work: it finds the set's facts, the archives of the set,
 * its parent and its BIOS, and looks for each ROM in them in that order. What is missing is put
 * down to the set, the parent or the BIOS, and that decides the verdict. Directories holds the
 * archive listings and has to be filled before; the reports then go through startFinding,
 * reportText and countsText.
 */
#include "games/set_check.h"

#include "games/game_list.h"

namespace SetCheck {
namespace {

QString setKey(QStringView set)
{
    return set.toString().toUpper();
}

QString hex(quint32 crc)
{
    // Padded to eight digits, so 0x1a2b reads "00001a2b".
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

QString plural(qsizetype count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// Where a ROM was looked for: the set's own archive, its parent's, the BIOS's.
struct Place
{
    const Directory* directory = nullptr;
    QString archive;
};

bool matches(const Member& member, const RomFact& rom)
{
    // A negative size or a missing CRC in the reference is unknown and matches anything. With both
    // unknown every member would match, which is why look handles that case before it calls this.
    return (rom.size < 0 || member.size == rom.size) && (!rom.hasCrc || member.crc == rom.crc);
}

// How a ROM was found in the places, in their order: by size and CRC (under any name), or
// under its name (or its merge name) with another length or checksum.
struct Found
{
    const Member* exact = nullptr;
    const Member* byName = nullptr;
};

Found look(const RomFact& rom, const QList<Place>& places)
{
    // The pointers in the result lead into the members of the places' directories, which have to
    // outlive it.
    Found found;
    if (rom.size < 0 && !rom.hasCrc) {
        // Nothing but a name to go by.
        for (const Place& place : places) {
            for (const Member& member : place.directory->members) {
                if (member.name.compare(rom.name, Qt::CaseInsensitive) == 0 ||
                    (!rom.merge.isEmpty() &&
                     member.name.compare(rom.merge, Qt::CaseInsensitive) == 0)) {
                    // Counts as exact although only the name agrees: with no size or CRC in the
                    // reference there is nothing that could contradict it.
                    found.exact = &member;
                    return found;
                }
            }
        }
        return found;
    }
    // All places are searched for the right contents before any name is looked at, so a good copy
    // in the parent's archive wins over a wrong file of the right name in the set's own.
    for (const Place& place : places) {
        for (const Member& member : place.directory->members) {
            if (matches(member, rom)) {
                found.exact = &member;
                return found;
            }
        }
    }
    for (const Place& place : places) {
        for (const Member& member : place.directory->members) {
            // The name without its folders: "sub/a.bin" gives "a.bin". Without a slash lastIndexOf
            // gives -1, and mid(0) keeps the whole name.
            const QStringView base =
                QStringView(member.name).mid(member.name.lastIndexOf(QLatin1Char('/')) + 1);
            if (base.compare(rom.name, Qt::CaseInsensitive) == 0 ||
                (!rom.merge.isEmpty() && base.compare(rom.merge, Qt::CaseInsensitive) == 0)) {
                found.byName = &member;
                return found;
            }
        }
    }
    return found;
}

// Whether other holds rom (under its merge name): the ROM is the parent's or the BIOS's.
bool holds(const SetFacts* other, const RomFact& rom)
{
    // A ROM without a merge name is the set's own, so no other set can be blamed for it.
    if (!other || rom.merge.isEmpty())
        return false;
    for (const RomFact& theirs : other->roms) {
        if (theirs.name.compare(rom.merge, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// To be called only when look found no exact member; the text then depends on whether one of the
// right name turned up.
QString problemOf(const RomFact& rom, const Found& found)
{
    const QString suffix = rom.status == DumpStatus::Good ? QString()
                           : rom.status == DumpStatus::NoDump
                               ? QStringLiteral(" (no good dump known)")
                               : QStringLiteral(" (only a bad dump known)");
    if (!found.byName)
        return QStringLiteral("%1: NOT FOUND%2").arg(rom.name, suffix);
    if (rom.size >= 0 && found.byName->size != rom.size)
        return QStringLiteral("%1: INCORRECT LENGTH (%2 bytes, %3 expected)%4")
            .arg(rom.name)
            .arg(found.byName->size)
            .arg(rom.size)
            .arg(suffix);
    // The length is right or unknown here, and look did not take this member as exact, so it is
    // the CRC that differs and the reference has one.
    return QStringLiteral("%1: INCORRECT CHECKSUM (CRC %2, %3 expected)%4")
        .arg(rom.name, hex(found.byName->crc), hex(rom.crc), suffix);
}

// The BIOS set a set reaches through its romof (and its parent's), if any.
const SetFacts* biosOf(const Reference& reference, const SetFacts& set)
{
    const SetFacts* at = &set;
    // The limit on the steps ends a chain that runs in a circle, such as two sets naming each
    // other. For a clone whose romof is its parent, whose romof is the BIOS, step 0 looks at the
    // clone, step 1 at the parent, and step 2 returns the BIOS. A set that is itself a BIOS has
    // none above it.
    for (int step = 0; step < 8 && at; ++step) {
        if (at->isBios)
            return at == &set ? nullptr : at;
        const QString next = !at->romOf.isEmpty() ? at->romOf : at->cloneOf;
        if (next.isEmpty() || next.compare(at->name, Qt::CaseInsensitive) == 0)
            return nullptr;
        at = reference.find(next);
    }
    return nullptr;
}

// What is wrong with a BIOS archive: its common ROMs, and whether one biosset is whole.
struct BiosState
{
    QStringList problems;
    bool bestAvailable = false;
};

BiosState checkBios(const SetFacts& bios, const Directory& directory)
{
    BiosState state;
    const QList<Place> places{Place{&directory, {}}};
    QHash<QString, QStringList> lacking; // by biosset
    for (const QString& biosSet : bios.biosSets)
        lacking.insert(biosSet, {});
    for (const RomFact& rom : bios.roms) {
        const Found found = look(rom, places);
        if (found.exact)
            continue;
        // A ROM without a biosset is needed by the BIOS in any case. One that belongs to a biosset
        // is only noted under it, since the BIOS may do without that biosset.
        if (rom.bios.isEmpty()) {
            const QString problem = problemOf(rom, found);
            if (rom.status == DumpStatus::Good && !state.problems.contains(problem))
                state.problems.append(problem);
            else
                state.bestAvailable = true;
        } else {
            lacking[rom.bios].append(problemOf(rom, found));
        }
    }
    if (!bios.biosSets.isEmpty()) {
        bool whole = false;
        // One biosset that lacks nothing is enough: when the first lacks a ROM and the second
        // none, the BIOS is whole and the first one's gap is not reported.
        for (const QString& biosSet : bios.biosSets)
            whole = whole || lacking.value(biosSet).isEmpty();
        if (!whole) {
            // With no biosset complete, the first one listed serves as the example of what is
            // lacking.
            const QString first = bios.biosSets.first();
            state.problems.append(QStringLiteral("no biosset complete (of %1; %2 lacks %3)")
                                      .arg(bios.biosSets.size())
                                      .arg(first, lacking.value(first).join(QLatin1String(", "))));
        }
    }
    return state;
}

} // namespace

bool playable(Verdict verdict)
{
    // A set the reference does not know counts as playable, since nothing is known against it.
    return verdict == Verdict::Good || verdict == Verdict::BestAvailable ||
           verdict == Verdict::Unknown;
}

void Directories::insert(const QString& archive, Directory directory)
{
    // Both maps are filled together: one leads from the archive's name to its listing, the other
    // from the set's name to the archive. When two archives give the same set name, findSet leads
    // to the one inserted last, while findArchive still finds each by its exact name.
    m_directories.insert(archive, std::move(directory));
    m_archiveOfSet.insert(gameNameFromArchive(archive), archive);
}

const Directory* Directories::findArchive(QStringView archive) const
{
    const auto it = m_directories.constFind(archive.toString());
    if (it != m_directories.cend())
        return &it.value();
    // No archive is stored under exactly this name, so the set it stands for is looked up instead.
    return findSet(gameNameFromArchive(archive));
}

const Directory* Directories::findSet(QStringView set, QString* archive) const
{
    const auto name = m_archiveOfSet.constFind(setKey(set));
    if (name == m_archiveOfSet.cend())
        return nullptr;
    // Left untouched when the set is not found; checkSet depends on that to see that it has to
    // make up a name.
    if (archive)
        *archive = name.value();
    const auto it = m_directories.constFind(name.value());
    return it == m_directories.cend() ? nullptr : &it.value();
}

SetReport checkSet(const Reference& reference, const Directories& directories,
                   const QString& archive)
{
    SetReport report;
    report.archive = archive;
    const QString game = gameNameFromArchive(archive);
    const SetFacts* facts = reference.find(game);
    report.set = facts ? facts->name : game.toLower();
    const Directory* own = directories.findArchive(archive);
    // Comes before the question whether the set is known, so a broken archive is reported as such
    // even for an unknown set. own is null when the set has no archive, which is dealt with
    // further down.
    if (own && !own->error.isEmpty()) {
        report.verdict = Verdict::NotReadable;
        report.verdictText = QStringLiteral("not a readable archive: %1").arg(own->error);
        report.fix = QStringLiteral("not a readable archive: get %1 again").arg(archive);
        report.finding =
            QStringLiteral("%1 is not a readable archive: %2.").arg(archive, own->error);
        return report;
    }
    if (!facts) {
        report.verdict = Verdict::Unknown;
        report.verdictText = QStringLiteral("not a set the reference knows");
        return report;
    }
    report.reference = facts->reference ? *facts->reference : QString();
    report.isBios = facts->isBios;

    const SetFacts* parent = facts->cloneOf.isEmpty() ? nullptr : reference.find(facts->cloneOf);
    const SetFacts* bios = biosOf(reference, *facts);
    QString parentArchive;
    const Directory* parentDirectory =
        parent ? directories.findSet(parent->name, &parentArchive) : nullptr;
    // The name is needed for the messages even when there is no such archive.
    if (parent && parentArchive.isEmpty())
        parentArchive = parent->name + QLatin1String(".zip");
    QString biosArchive;
    const Directory* biosDirectory = bios ? directories.findSet(bios->name, &biosArchive) : nullptr;
    if (bios && biosArchive.isEmpty())
        biosArchive = bios->name + QLatin1String(".zip");
    const bool parentReadable = parentDirectory && parentDirectory->error.isEmpty();
    const bool biosReadable = biosDirectory && biosDirectory->error.isEmpty();

    // A clone without an archive of its own may be held in its parent's (a merged set).
    Directory nothing;
    // From here on own is never null. In a merged set the report names the parent's archive as the
    // one looked at; without a readable parent an empty listing takes its place, so the set's ROMs
    // can only turn up in the BIOS. The listing lives to the end of the function because places
    // points to it.
    if (!own) {
        if (parentReadable)
            report.archive = parentArchive;
        own = parentReadable ? parentDirectory : &nothing;
    }

    // A BIOS is judged by its own listing alone and returns before the search through several
    // places.
    if (facts->isBios) {
        const BiosState state = checkBios(*facts, *own);
        report.problems = state.problems;
        if (!state.problems.isEmpty()) {
            report.verdict = Verdict::Bad;
            report.verdictText = QStringLiteral("bad (the BIOS)");
            report.fix =
                QStringLiteral("the BIOS lacks ROMs or is of another version: get %1 for %2")
                    .arg(report.archive, report.reference);
            report.finding = QStringLiteral("The BIOS %1 lacks ROMs or is of another version (%2).")
                                 .arg(report.archive, report.reference);
        } else {
            report.verdict = state.bestAvailable ? Verdict::BestAvailable : Verdict::Good;
            report.verdictText = state.bestAvailable ? QStringLiteral("best available (the BIOS)")
                                                     : QStringLiteral("good (the BIOS)");
        }
        return report;
    }

    QList<Place> places{Place{own, report.archive}};
    // When the parent's archive already stands in for the set's own, it is not searched a second
    // time.
    if (parentReadable && parentDirectory != own)
        places.append(Place{parentDirectory, parentArchive});
    if (biosReadable)
        places.append(Place{biosDirectory, biosArchive});

    QStringList ownProblems;
    qsizetype fromParent = 0;
    qsizetype fromBios = 0;
    bool bestAvailable = false;
    for (const RomFact& rom : facts->roms) {
        if (!rom.bios.isEmpty())
            continue; // a biosset's ROM: the BIOS's, checked there
        const Found found = look(rom, places);
        if (found.exact)
            continue;
        // A missing ROM of which no good dump is known does not make the set bad; it only lowers
        // the verdict to best available.
        if (rom.status != DumpStatus::Good) {
            bestAvailable = true;
            continue;
        }
        // A ROM the parent or the BIOS holds is theirs to lack, when they are not there or
        // the BIOS is of another version; one their archive lacks makes this set bad.
        if (holds(bios, rom))
            ++fromBios;
        else if (holds(parent, rom) && !parentReadable && !found.byName)
            ++fromParent;
        else {
            const QString problem = problemOf(rom, found);
            // A ROM listed twice with the same fault is reported once, so the number in the
            // messages is that of different problems.
            if (!ownProblems.contains(problem))
                ownProblems.append(problem);
        }
    }
    BiosState biosState;
    if (bios && biosReadable) {
        // The BIOS is checked as a whole, so a fault in it shows even when this set found all it
        // takes from it.
        biosState = checkBios(*bios, *biosDirectory);
        bestAvailable = bestAvailable || biosState.bestAvailable;
        // The BIOS holds what the set takes of it, yet under its own name only.
        if (biosState.problems.isEmpty() && fromBios > 0)
            biosState.problems.append(QStringLiteral("%1 the set takes from it not found")
                                          .arg(plural(fromBios, "ROM", "ROMs")));
    }

    report.problems = ownProblems;
    if (bios && biosDirectory && !biosState.problems.isEmpty()) {
        for (const QString& problem : std::as_const(biosState.problems))
            report.problems.append(QStringLiteral("%1: %2").arg(biosArchive, problem));
    } else if (bios && !biosDirectory) {
        report.problems.append(QStringLiteral("%1 (the BIOS) not found").arg(biosArchive));
    }
    // The order of the branches decides which cause is named when there are several: the parent,
    // then the BIOS, then the set's own ROMs. With 3 of the parent's ROMs missing and one of the
    // set's own wrong, the verdict is NeedsParent, and the wrong one is still listed among the
    // problems.
    if (fromParent > 0) {
        report.verdict = Verdict::NeedsParent;
        report.verdictText =
            QStringLiteral("needs %1 (its parent), %2")
                .arg(parentArchive, parentDirectory ? QStringLiteral("not readable")
                                                    : QStringLiteral("not found"));
        report.problems.prepend(QStringLiteral("%1 of the parent %2 not found")
                                    .arg(plural(fromParent, "ROM", "ROMs"), parentArchive));
        report.fix = QStringLiteral("needs %1, its parent").arg(parentArchive);
        report.finding = QStringLiteral("%1 lacks %2 of its parent %3, which is %4.")
                             .arg(report.archive, plural(fromParent, "ROM", "ROMs"), parentArchive,
                                  parentDirectory ? QStringLiteral("not a readable archive")
                                                  : QStringLiteral("not in the ROM folder"));
    } else if (bios && (!biosReadable || !biosState.problems.isEmpty() || fromBios > 0)) {
        // Also reached when each of the set's own ROMs was found: a BIOS that is absent,
        // unreadable or incomplete is enough.
        report.verdict = Verdict::NeedsBios;
        if (!biosDirectory) {
            report.verdictText = QStringLiteral("needs %1 (the BIOS), not found").arg(biosArchive);
            report.fix = QStringLiteral("needs %1, the BIOS").arg(biosArchive);
            report.finding = QStringLiteral("%1 needs the BIOS %2, which is not in the ROM folder.")
                                 .arg(report.archive, biosArchive);
        } else {
            const QString why = biosReadable ? QStringLiteral("lacking ROMs or of another version")
                                             : QStringLiteral("not readable");
            report.verdictText = QStringLiteral("needs %1 (the BIOS), %2").arg(biosArchive, why);
            report.fix = QStringLiteral("needs a complete %1, the BIOS (%2)")
                             .arg(biosArchive, report.reference);
            report.finding = QStringLiteral("%1 needs the BIOS %2, which is %3 (%4).")
                                 .arg(report.archive, biosArchive, why, report.reference);
        }
    } else if (!ownProblems.isEmpty()) {
        report.verdict = Verdict::Bad;
        report.verdictText = QStringLiteral("bad");
        report.fix = QStringLiteral("%1 missing or wrong: get the set for %2")
                         .arg(plural(ownProblems.size(), "ROM", "ROMs"), report.reference);
        report.finding =
            QStringLiteral("%1 is bad: %2 missing or wrong (%3).")
                .arg(report.archive, plural(ownProblems.size(), "ROM", "ROMs"), report.reference);
    } else if (bestAvailable) {
        // Nothing the set needs is at fault here; only ROMs without a good dump are lacking, in
        // the set or in its BIOS.
        report.verdict = Verdict::BestAvailable;
        report.verdictText = QStringLiteral("best available");
    } else {
        report.verdict = Verdict::Good;
        report.verdictText = QStringLiteral("good");
    }
    return report;
}

QString startFinding(const SetReport& report)
{
    // Each verdict that is not playable comes from checkSet with a finding, so an empty result
    // means that the game can be started.
    return playable(report.verdict) ? QString() : report.finding;
}

QString reportText(const SetReport& report)
{
    // The problems follow the first line, one to a line and set in by two blanks.
    QString text = QStringLiteral("%1: %2\n").arg(report.set, report.verdictText);
    for (const QString& problem : report.problems)
        text += QStringLiteral("  %1\n").arg(problem);
    return text;
}

QString countsText(const QList<SetReport>& reports)
{
    qsizetype good = 0, best = 0, bad = 0, unreadable = 0, unknown = 0;
    for (const SetReport& report : reports) {
        switch (report.verdict) {
        case Verdict::Good:
            ++good;
            break;
        case Verdict::BestAvailable:
            ++best;
            break;
        case Verdict::NotReadable:
            ++unreadable;
            break;
        case Verdict::Unknown:
            ++unknown;
            break;
        default:
            // Takes in Bad, NeedsParent and NeedsBios, so that the numbers add up to that of the
            // reports. Three good sets, one without its BIOS and one unknown give "5 sets: 3 good,
            // 0 best available, 1 bad, 0 not readable, 1 not known".
            ++bad;
            break;
        }
    }
    QString text = QStringLiteral("%1: %2 good, %3 best available, %4 bad, %5 not readable")
                       .arg(plural(reports.size(), "set", "sets"))
                       .arg(good)
                       .arg(best)
                       .arg(bad)
                       .arg(unreadable);
    if (unknown > 0)
        text += QStringLiteral(", %1 not known").arg(unknown);
    return text;
}

} // namespace SetCheck
