#pragma once

#include "games/archive_directory.h"
#include "games/set_reference.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>

// The check of a ROM folder's sets against what they should hold: each archive's central
// directory (names, sizes and CRC-32 of its members, nothing decompressed) against the
// reference (the player's DATs where they name the set, the built-in NeoGeo sets otherwise),
// looking for each ROM in the set's own archive, then its parent's, then the BIOS's, by name
// or by size and CRC. Nothing here needs a window; everything may run on any thread.
namespace SetCheck {

enum class Verdict
{
    Good,          // "good"
    BestAvailable, // "best available": only ROMs with no good dump known differ or are missing
    Bad,           // "bad": a ROM NOT FOUND, of INCORRECT LENGTH or INCORRECT CHECKSUM
    NeedsParent,   // "needs kof98.zip (its parent), not found"
    NeedsBios,     // "needs neogeo.zip (the BIOS), not found" (or none of its biossets whole)
    NotReadable,   // "not a readable archive: REASON"
    Unknown,       // "not a set the reference knows": no verdict, and not a fault
};

// Whether a set of that verdict is expected to play: good, best available, or not known.
bool playable(Verdict verdict);

struct SetReport
{
    QString set;     // the set's name as the reference spells it ("kof98a"); the archive's
                     // game name in lower case for a set the reference does not know
    QString archive; // the archive checked, as the folder spells it ("kof98a.zip"); for a
                     // clone held in its parent's merged archive, the parent's archive
    Verdict verdict = Verdict::Unknown;
    bool isBios = false;  // the archive is a BIOS set (neogeo.zip): named as the BIOS
    QString verdictText;  // the verdict's words: "good", "bad", "needs kof98.zip (its parent),
                          // not found", "not a readable archive: it is truncated", "good (the
                          // BIOS)"
    QStringList problems; // one line each, unindented: "242-p1.p1: NOT FOUND",
                          // "242-c1.c1: INCORRECT LENGTH (4194304, expected 8388608)"
    QString fix;          // one line for a tooltip; empty when good/best available/unknown:
                          // "needs kof98.zip, its parent", "2 ROMs bad: get the set again"
    QString reference;    // the reference used: "MAME 0.251's NeoGeo sets" or a DAT's
                          // "NAME (VERSION)"; empty for an unknown set
    QString finding;      // what startFinding gives
};

// The failed-start box's line for report; empty when the set is good, best available or
// not known. "kof98a.zip lacks 3 ROMs of its parent kof98.zip, which is not in the ROM
// folder."
QString startFinding(const SetReport& report);

// The report as the command line prints it: "SET: VERDICT", then each problem on a line of
// its own indented by two blanks; every line ends with "\n".
QString reportText(const SetReport& report);

// "287 sets: 250 good, 3 best available, 30 bad, 4 not readable" (every verdict that is not
// good, best available or not readable counts as bad; ", 2 not known" is added when any set
// is not known to the reference).
QString countsText(const QList<SetReport>& reports);

// The directories of a ROM folder's archives, found by archive name or by set name (the
// archive's name up to its first ".", ignoring case, as the game list names games).
class Directories
{
public:
    void insert(const QString& archive, Directory directory);
    // The directory of that archive, or of the archive of that set; null when none.
    const Directory* findArchive(QStringView archive) const;
    const Directory* findSet(QStringView set, QString* archive = nullptr) const;
    qsizetype size() const { return m_directories.size(); }

private:
    QHash<QString, Directory> m_directories; // by archive name
    QHash<QString, QString> m_archiveOfSet;  // the set's name in upper case: its archive
};

// The report on one set given the reference and the folder's directories. archive is the
// set's archive name ("kof98a.zip"); it need not be in directories (a clone held in its
// parent's merged archive is then checked there; with neither, the verdict is bad, every ROM
// NOT FOUND).
SetReport checkSet(const Reference& reference, const Directories& directories,
                   const QString& archive);

// Checks every archive of a ROM folder: reads the reference (built-in table and the DATs as
// for titles), each archive's directory (from the kept file where its size and time are
// unchanged), reports on every archive, and keeps the directories for the next start. Runs on
// any one thread (not the window's); stop, when set, ends it early (what was delivered stays
// valid). deliver is called on the running thread, in batches, as reports are ready; an
// archive whose parent or BIOS changed is reported again.
struct CheckOptions
{
    QString romDirectory; // ends with "/"
    QString namedDat;     // NEO.INI's Titles key, as readTitles takes it; may be empty
    QString keptFile;     // where directories are kept (SetCheck::defaultKeptFile()); empty:
                          // nothing kept
};
struct CheckResult
{
    QList<SetReport> reports; // every archive's, in the order of archives
    QStringList datFailures;  // DATs that could not be used, with why
    bool stopped = false;
};
CheckResult checkFolder(const CheckOptions& options, const QStringList& archives,
                        const std::atomic<bool>* stop = nullptr,
                        const std::function<void(const QList<SetReport>&)>& deliver = {});

// checkFolder against a reference read beforehand (datFailures are then left empty).
CheckResult checkFolder(const Reference& reference, const CheckOptions& options,
                        const QStringList& archives, const std::atomic<bool>* stop = nullptr,
                        const std::function<void(const QList<SetReport>&)>& deliver = {});

// $XDG_CACHE_HOME/vantrel/set-check beside the kept listing; empty when no cache folder.
QString defaultKeptFile();

// The deep check: decompresses every ROM of the archives the reference knows and compares
// its CRC with the directory's, to find damaged data. Each member is read no further than
// the size the reference gives for it (plus one byte, to see that it is longer): a ZIP bomb
// stops there. progress(doneBytes, totalBytes) is called now and then on the running thread;
// cancel, when set, ends it soon (cancelled is then true). Never run on the window thread.
struct DeepResult
{
    QList<SetReport> reports; // one per archive given, problems naming damaged members:
                              // "242-p1.p1: DAMAGED DATA (CRC 0badf00d, directory says 2a5c1f0e)"
    bool cancelled = false;
};
DeepResult deepCheck(const CheckOptions& options, const QStringList& archives,
                     const std::function<void(qint64 doneBytes, qint64 totalBytes)>& progress,
                     const std::atomic<bool>* cancel);

} // namespace SetCheck
