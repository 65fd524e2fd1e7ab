// The folder check, its kept directories and the deep check (declared in set_check.h).
#include "games/set_check.h"

#include "games/game_list.h"
#include "platform/atomic_file.h"
#include "platform/file_stamp.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace SetCheck {
namespace {

// The kept directories: the magic with its version, the CRC-32 of everything after it (as a
// check against damage: the file is no secret), the ROM folder, then per archive its name,
// size, modification time and either its error or its members (name, size, CRC). Strings are
// UTF-8 after their length (32 bits); integers in the machine's order, since the file never
// leaves the machine. Anything else in the file's place reads as nothing kept.
constexpr char Magic[8] = {'V', 'T', 'S', 'E', 'T', 'C', 'K', '1'};
// A folder of 100,000 archives of 40 members of 20 letters fits.
constexpr qsizetype MaximumKeptBytes = qsizetype(256) * 1024 * 1024;

struct KeptEntry
{
    Directory directory;
};

// Builds the body of the kept file in memory, so that its CRC can be taken before anything is
// written. Each field's width is set by the type argument, and readKept must ask for the same
// types in the same order: a field added here needs its twin there and a new version in the magic.
class Writer
{
public:
    template <typename T> void number(T value)
    {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(const QString& string)
    {
        // The length counts UTF-8 bytes, not characters: "é" is written as the length 2 and then
        // two bytes.
        const QByteArray utf8 = string.toUtf8();
        number<quint32>(quint32(utf8.size()));
        m_bytes.append(utf8);
    }
    QByteArray& bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Takes the body apart with one failure flag that sticks: once a read asks for more than is left,
// this and every later read gives zero or an empty string. Callers may thus read several fields in
// a row and test ok() afterwards, but must test it before they rely on a value. The bytes are only
// viewed, so the array behind them has to outlive the reader.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    template <typename T> T number()
    {
        T value{};
        if (!take(sizeof value))
            return value;
        // take() has already moved m_at past the value, hence the step back. The copy by memcpy is
        // needed because a value after a string of any length may lie at an unaligned address.
        std::memcpy(&value, m_bytes.data() + m_at - sizeof value, sizeof value);
        return value;
    }
    QString text()
    {
        // If the length itself cannot be read, size is 0, yet take(0) still refuses because the
        // flag is down, so a cut file gives an empty string.
        const quint32 size = number<quint32>();
        if (!take(size))
            return {};
        return QString::fromUtf8(m_bytes.sliced(m_at - size, size));
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_at; }

private:
    bool take(qsizetype size)
    {
        // The size is compared with what is left rather than added to m_at first, so a huge length
        // cannot overflow the sum. A refused read leaves m_at where it was.
        if (!m_ok || size > m_bytes.size() - m_at) {
            m_ok = false;
            return false;
        }
        m_at += size;
        return true;
    }
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// The kept file, when it is a regular file of at most MaximumKeptBytes in its own folder (no
// link out of it, no FIFO or device); empty otherwise.
QByteArray keptBytes(const QString& file)
{
    // Both paths are resolved through links before they are compared: a link to a file in the same
    // folder passes, one that leads elsewhere does not. A file that does not exist has an empty
    // canonical path and ends here too.
    const QFileInfo info(file);
    const QString folder = info.absoluteDir().canonicalPath();
    const QString target = info.canonicalFilePath();
    if (folder.isEmpty() || target.isEmpty() || QFileInfo(target).absolutePath() != folder)
        return {};
    QByteArray bytes;
    FileStamp stamp;
    int error = 0;
    bool whole = false;
    if (!readRegularFile(QFile::encodeName(target), &bytes, &stamp, &error, MaximumKeptBytes,
                         &whole) ||
        !whole)
        return {};
    return bytes;
}

// Gives back the kept directories by archive name, all of them or none: one malformed entry
// discards the whole file. An empty result costs only time, since checkFolder then reads each
// archive again.
QHash<QString, Directory> readKept(const QString& file, const QString& romDirectory)
{
    QHash<QString, Directory> kept;
    const QByteArray bytes = keptBytes(file);
    // The head is 8 bytes of magic and 4 of checksum, so the body starts at byte 12. A file
    // shorter than that is refused before anything is copied out of it.
    constexpr qsizetype Head = sizeof Magic + sizeof(quint32);
    if (bytes.size() < Head || std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return kept;
    quint32 sum;
    std::memcpy(&sum, bytes.constData() + sizeof Magic, sizeof sum);
    const QByteArrayView body = QByteArrayView(bytes).sliced(Head);
    if (quint32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))) != sum)
        return kept;
    Reader in(body);
    // The entries hold bare archive names, which mean something only within one folder. A file
    // kept for another ROM folder is therefore ignored as a whole, and the next write replaces it.
    if (in.text() != romDirectory)
        return kept;
    // The 29 bytes are a name's length (4), a name of four bytes such as ".zip", size and time (8
    // each), the readable flag (1) and a member count or error length (4). With 290 bytes left, a
    // count of 11 is refused before reserve() can ask for memory on its word.
    const quint32 archives = in.number<quint32>();
    // Each archive takes at least 29 bytes: nothing claimed is believed beyond what is there.
    if (!in.ok() || archives > quint64(in.left()) / 29)
        return kept;
    kept.reserve(archives);
    for (quint32 index = 0; index < archives && in.ok(); ++index) {
        const QString name = in.text();
        Directory directory;
        directory.fileSize = in.number<qint64>();
        directory.modifiedNs = in.number<qint64>();
        const quint8 readable = in.number<quint8>();
        if (!readable) {
            directory.error = in.text();
        } else {
            const quint32 members = in.number<quint32>();
            // A member takes at least 16 bytes: 4 for the name's length, 8 for the size and 4 for
            // the CRC. The bound comes before reserve() for the same reason as the one on
            // archives.
            if (members > MaximumMembers || members > quint64(in.left()) / 16)
                return {};
            directory.members.reserve(members);
            for (quint32 member = 0; member < members && in.ok(); ++member) {
                Member entry;
                entry.name = in.text();
                entry.size = in.number<qint64>();
                entry.crc = in.number<quint32>();
                directory.members.append(std::move(entry));
            }
        }
        // Keys are names directly inside the ROM folder, never paths. An empty name is also what a
        // read past the end gives.
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            return {};
        kept.insert(name, std::move(directory));
    }
    // Bytes left over mean that the counts and the contents disagree, so they are refused just as
    // a file that ends too soon.
    if (!in.ok() || !in.atEnd())
        return {};
    return kept;
}

// Writes what readKept reads, for the archives given. The directories are borrowed and must stay
// in place until this returns. False means that nothing new was kept.
bool writeKept(const QString& file, const QString& romDirectory,
               const QList<std::pair<QString, const Directory*>>& archives)
{
    Writer out;
    out.text(romDirectory);
    out.number<quint32>(quint32(archives.size()));
    for (const auto& [name, directory] : archives) {
        out.text(name);
        out.number<qint64>(directory->fileSize);
        out.number<qint64>(directory->modifiedNs);
        // An archive that could not be read is kept with its error text in place of members, so an
        // unchanged broken archive is not opened again at each start.
        out.number<quint8>(directory->error.isEmpty() ? 1 : 0);
        if (!directory->error.isEmpty()) {
            out.text(directory->error);
            continue;
        }
        out.number<quint32>(quint32(directory->members.size()));
        for (const Member& member : directory->members) {
            out.text(member.name);
            out.number<qint64>(member.size);
            out.number<quint32>(member.crc);
        }
    }
    const QByteArray& body = out.bytes();
    if (body.size() > MaximumKeptBytes)
        return false;
    QByteArray contents(Magic, sizeof Magic);
    const quint32 sum =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    contents.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    contents.append(body);
    const QString folder = QFileInfo(file).absolutePath();
    if (!SettingsFolder::makeFolder(folder).isEmpty())
        return false;
    return AtomicFile::write(file, contents, AtomicFile::Access::Private).written;
}

// The archive's size and modification time as the folder holds it now; false when it cannot
// be looked at (it is then read, and says why).
bool stampOf(const QByteArray& path, qint64* size, qint64* modifiedNs)
{
    // stat follows links, so a link to a regular file counts as that file, with the target's size
    // and time. The time is joined into one number of nanoseconds: 2 s and 5 ns give 2000000005.
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    *size = status.st_size;
    *modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

// How many reports are gathered before deliver is called: 2500 archives arrive as 1024, 1024 and
// 452.
constexpr qsizetype Batch = 1024;

} // namespace

QString defaultKeptFile()
{
    const QString folder = SettingsFolder::cacheFolder(SettingsFolder::UserEnvironment::current());
    return folder.isEmpty() ? QString() : folder + QStringLiteral("set-check");
}

CheckResult checkFolder(const CheckOptions& options, const QStringList& archives,
                        const std::atomic<bool>* stop,
                        const std::function<void(const QList<SetReport>&)>& deliver)
{
    QStringList datFailures;
    const Reference reference =
        Reference::read(options.romDirectory, options.namedDat, &datFailures);
    CheckResult result = checkFolder(reference, options, archives, stop, deliver);
    result.datFailures = datFailures;
    return result;
}

CheckResult checkFolder(const Reference& reference, const CheckOptions& options,
                        const QStringList& archives, const std::atomic<bool>* stop,
                        const std::function<void(const QList<SetReport>&)>& deliver)
{
    CheckResult result;
    // Relaxed order is enough, because the flag announces no other data that this thread would
    // have to see.
    const auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };
    const QHash<QString, Directory> kept = options.keptFile.isEmpty()
                                               ? QHash<QString, Directory>()
                                               : readKept(options.keptFile, options.romDirectory);
    Directories directories;
    // Differing counts reveal archives that have gone: with a, b and c kept and only a and b in
    // the folder, both match their stamps, yet the file must be rewritten to drop c. An added or
    // renamed archive is noticed below, where its name is not found.
    bool changed = kept.size() != archives.size();
    // Taken before any archive is read, so that one modified during the check looks younger than
    // now and is not kept.
    const qint64 now = FileStamp::nowNs();
    QList<std::pair<QString, const Directory*>> toKeep;
    for (const QString& archive : archives) {
        if (stopped()) {
            result.stopped = true;
            return result;
        }
        const QString path = options.romDirectory + archive;
        const QByteArray nativePath = QFile::encodeName(path);
        qint64 size = -1;
        qint64 modified = 0;
        const bool looked = stampOf(nativePath, &size, &modified);
        const auto it = kept.constFind(archive);
        if (looked && it != kept.cend() && it->fileSize == size && it->modifiedNs == modified) {
            directories.insert(archive, it.value());
        } else {
            changed = true;
            directories.insert(archive, readDirectory(path));
        }
    }
    // A pass of its own, because toKeep points into directories: a hash may move its values as it
    // grows, so pointers are taken only after the last insert. A negative size could never equal
    // one from stat, so such an entry would be useless.
    for (const QString& archive : archives) {
        const Directory* directory = directories.findArchive(archive);
        // A version younger than the clock's coarsest tick may change unseen: not kept.
        if (directory && directory->fileSize >= 0 &&
            now - directory->modifiedNs >= FileStamp::TrustedAfterNs)
            toKeep.append({archive, directory});
    }
    // Done before the reports, so a stop during those does not lose the directories already read.
    // A failed write is ignored: it only makes the next check slower.
    if (changed && !options.keptFile.isEmpty())
        writeKept(options.keptFile, options.romDirectory, toKeep);

    result.reports.reserve(archives.size());
    QList<SetReport> batch;
    // Reports start only when all directories are in, since a set's verdict may depend on a parent
    // or BIOS that comes later in the list. On a stop, reports still waiting in batch are not
    // delivered, but they are in result.reports.
    for (const QString& archive : archives) {
        if (stopped()) {
            result.stopped = true;
            return result;
        }
        SetReport report = checkSet(reference, directories, archive);
        if (deliver) {
            batch.append(report);
            if (batch.size() >= Batch) {
                deliver(batch);
                batch.clear();
            }
        }
        result.reports.append(std::move(report));
    }
    if (deliver && !batch.isEmpty())
        deliver(batch);
    return result;
}

// Works in three passes: read the directories, plan which members to decompress so that the total
// is known, then read them and add the damage found to checkSet's report. Directories are read
// afresh here, without the kept file.
DeepResult deepCheck(const CheckOptions& options, const QStringList& archives,
                     const std::function<void(qint64, qint64)>& progress,
                     const std::atomic<bool>* cancel)
{
    DeepResult result;
    QStringList datFailures;
    const Reference reference =
        Reference::read(options.romDirectory, options.namedDat, &datFailures);
    // The archives' directories, and those of their parents and BIOS, which their verdicts
    // take in.
    Directories directories;
    // Skips what is already there, so a BIOS shared by many sets has its directory read once. An
    // empty name means that no such parent archive was found.
    const auto add = [&](const QString& archive) {
        if (!archive.isEmpty() && !directories.findArchive(archive))
            directories.insert(archive, readDirectory(options.romDirectory + archive));
    };
    for (const QString& archive : archives) {
        if (cancel && cancel->load()) {
            result.cancelled = true;
            return result;
        }
        add(archive);
        const SetFacts* facts = reference.find(gameNameFromArchive(archive));
        // Follows romOf, or cloneOf where that is empty, as from kof98a to kof98 to neogeo. The
        // limit of four steps ends the walk even if a DAT's sets name each other in a circle.
        for (int step = 0; facts && step < 4; ++step) {
            const QString next = !facts->romOf.isEmpty() ? facts->romOf : facts->cloneOf;
            if (next.isEmpty())
                break;
            add(LastPathComponent(FileSystem::findFileIgnoringCase(options.romDirectory,
                                                                   next + QLatin1String(".zip"))));
            facts = reference.find(next);
        }
    }
    // What each archive's own members are to be read for: a ROM of the set, bounded by the
    // size the reference gives.
    struct Plan
    {
        // The three lists run in parallel, one entry for each member to read, and readMembers'
        // results are matched to them by position.
        QStringList names;
        QList<qint64> limits;
        QList<quint32> crcs; // the directory's
    };
    QList<Plan> plans(archives.size());
    qint64 total = 0;
    for (qsizetype index = 0; index < archives.size(); ++index) {
        const Directory* directory = directories.findArchive(archives.at(index));
        const SetFacts* facts = reference.find(gameNameFromArchive(archives.at(index)));
        if (!directory || !directory->error.isEmpty() || !facts)
            continue;
        for (const Member& member : directory->members) {
            for (const RomFact& rom : facts->roms) {
                // Without a size from the reference there is no bound for the reading, so such a
                // ROM is not decompressed.
                if (rom.size < 0)
                    continue;
                // The second test finds a ROM stored under another name. A member matched by name
                // alone may have the wrong size; the limit is still the reference's.
                const bool same = member.name.compare(rom.name, Qt::CaseInsensitive) == 0 ||
                                  (member.size == rom.size && rom.hasCrc && member.crc == rom.crc);
                if (!same)
                    continue;
                plans[index].names.append(member.name);
                plans[index].limits.append(rom.size);
                plans[index].crcs.append(member.crc);
                // A member listed with 8388608 bytes where 4194304 are expected adds 4194304, as
                // reading stops about there. The break then keeps a member from being planned
                // twice when it matches several ROMs.
                total += qMin(member.size, rom.size);
                break;
            }
        }
    }
    qint64 done = 0;
    // The total is 0 when nothing is to be read, so a receiver must not divide by it unchecked.
    if (progress)
        progress(0, total);
    for (qsizetype index = 0; index < archives.size(); ++index) {
        SetReport report = checkSet(reference, directories, archives.at(index));
        const Plan& plan = plans.at(index);
        if (!plan.names.isEmpty()) {
            QString error;
            const QList<MemberData> data = readMembers(
                options.romDirectory + archives.at(index), plan.names, plan.limits,
                [&](qint64 bytes) {
                    // Reading one byte beyond a limit can push done past total, so the figure
                    // passed on is capped.
                    done += bytes;
                    if (progress)
                        progress(qMin(done, total), total);
                },
                cancel, &error);
            QStringList damaged;
            if (!error.isEmpty())
                damaged.append(QStringLiteral("cannot be decompressed: %1").arg(error));
            for (qsizetype member = 0; member < data.size(); ++member) {
                const MemberData& read = data.at(member);
                if (read.cancelled) {
                    result.cancelled = true;
                    break;
                }
                // The order matters: after an error or an early stop the CRC covers only part of
                // the data and would say nothing. It is compared with the archive's own directory,
                // because this looks for damage in storage; a difference from the reference is
                // checkSet's matter.
                if (!read.error.isEmpty())
                    damaged.append(QStringLiteral("%1: DAMAGED DATA (%2)")
                                       .arg(plan.names.at(member), read.error));
                else if (read.longer)
                    damaged.append(
                        QStringLiteral(
                            "%1: DAMAGED DATA (longer than the %2 bytes expected; read no further)")
                            .arg(plan.names.at(member))
                            .arg(plan.limits.at(member)));
                else if (read.crc != plan.crcs.at(member))
                    damaged.append(QStringLiteral("%1: DAMAGED DATA (CRC %2, directory says %3)")
                                       .arg(plan.names.at(member))
                                       .arg(read.crc, 8, 16, QLatin1Char('0'))
                                       .arg(plan.crcs.at(member), 8, 16, QLatin1Char('0')));
            }
            if (!damaged.isEmpty()) {
                // Only a playable verdict is lowered to bad. One such as NeedsParent stays, and
                // the damage is added to its problems, while fix and finding are replaced in
                // either case.
                if (playable(report.verdict)) {
                    report.verdict = Verdict::Bad;
                    report.verdictText = QStringLiteral("bad");
                }
                report.problems.append(damaged);
                report.fix = QStringLiteral("damaged data: get %1 again").arg(report.archive);
                report.finding = QStringLiteral("%1 holds damaged data (%2).")
                                     .arg(report.archive, damaged.join(QLatin1String("; ")));
            }
        }
        result.reports.append(std::move(report));
        // The report is added before this test, so on cancelling the last one may cover only some
        // of its members, and the archives after it have none.
        if (result.cancelled || (cancel && cancel->load())) {
            result.cancelled = true;
            return result;
        }
    }
    return result;
}

} // namespace SetCheck
