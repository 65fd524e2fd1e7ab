/*
 * Reads XML game lists from disk into two collections: the titles of their sets, and the ROMs
 * those sets should hold. readTitles and readSets both go through readDats, which settles the
 * files and their order and hands each to readFile. That function judges the first HeadSize bytes
 * with looksLikeDat and only then loads the file for parse, which walks the XML once and gathers
 * one set at a time in a Reading. Errors travel back as text in the results, and a refused file
 * contributes no sets. Nothing is kept here between calls, so the two entry points each parse the
 * files afresh.
 */
#include "games/logiqx_dat.h"

#include "games/game_list.h"
#include "platform/file_stamp.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cerrno>
#include <memory>

namespace LogiqxDat {
namespace {

bool isSpace(char c)
{
    // These four are the white space of XML itself; a locale's isspace would also accept vertical
    // tab and form feed.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips what may come before the first element: white space, the XML declaration and
// processing instructions, comments.
QByteArrayView skipProlog(QByteArrayView text)
{
    // The byte order mark is three bytes in UTF-8 and can stand only at the very start, so it is
    // taken off once, before the loop.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    while (true) {
        while (!text.isEmpty() && isSpace(text.front()))
            text = text.sliced(1);
        const char* end = nullptr;
        if (text.startsWith("<?"))
            end = "?>";
        else if (text.startsWith("<!--"))
            end = "-->";
        if (!end)
            return text;
        // A comment or instruction that does not end within text gives an empty view, so
        // looksLikeDat then says no. As readFile passes only the first HeadSize bytes, a prolog
        // longer than that has the same result.
        const qsizetype at = text.indexOf(QByteArrayView(end));
        if (at < 0)
            return {};
        text = text.sliced(at + qstrlen(end));
    }
}

// Whether text starts with word followed by white space or one of ends (or nothing more).
bool startsWithWord(QByteArrayView text, QByteArrayView word, QByteArrayView ends)
{
    if (!text.startsWith(word))
        return false;
    // Text that ends right after the word counts as a match, since the head may be cut there.
    // Otherwise the next character decides: "<datafile>" matches, "<datafiles>" does not.
    if (text.size() == word.size())
        return true;
    const char next = text.at(word.size());
    return isSpace(next) || ends.contains(next);
}

// What parse has gathered of the element at depth 2 it is in, a set or the header. field points
// into this same object's set, or at parse's header strings, so a copy of a Reading would still
// point into the original. Assigning {} clears the pointer together with the facts.
struct Reading
{
    GameTitle set;
    SetCheck::SetFacts facts;
    QString* field = nullptr; // the fact whose text is being read
    bool inSet = false;
    bool inHeader = false;
};

QString attribute(const QXmlStreamReader& reader, QLatin1String name)
{
    return reader.attributes().value(name).left(MaximumText).toString();
}

// A ROM's size as DATs write it: decimal, or hexadecimal after "0x"; -1 when not given.
qint64 romSize(QStringView text)
{
    // The base is always given, so a leading zero does not mean octal. "0x1F" is read from its
    // third character and gives 31; an empty, negative or overflowing number gives -1.
    bool ok = false;
    const qint64 size = text.startsWith(u"0x", Qt::CaseInsensitive)
                            ? text.mid(2).toLongLong(&ok, 16)
                            : text.toLongLong(&ok, 10);
    return ok && size >= 0 ? size : -1;
}

SetCheck::RomFact romFact(const QXmlStreamReader& reader)
{
    SetCheck::RomFact rom;
    rom.name = attribute(reader, QLatin1String("name"));
    rom.size = romSize(reader.attributes().value(QLatin1String("size")));
    const QStringView crc = reader.attributes().value(QLatin1String("crc"));
    bool ok = false;
    // A checksum counts only when it is exactly eight characters that parse as hexadecimal. hasCrc
    // has to carry that, because 0 is what a missing one leaves in crc and is also a possible
    // checksum.
    const uint value = crc.size() == 8 ? crc.toUInt(&ok, 16) : 0;
    rom.hasCrc = ok;
    rom.crc = value;
    rom.merge = attribute(reader, QLatin1String("merge"));
    rom.bios = attribute(reader, QLatin1String("bios"));
    const QStringView status = reader.attributes().value(QLatin1String("status"));
    if (status == u"nodump")
        rom.status = SetCheck::DumpStatus::NoDump;
    else if (status == u"baddump")
        rom.status = SetCheck::DumpStatus::BadDump;
    return rom;
}

} // namespace

bool looksLikeDat(QByteArrayView head)
{
    QByteArrayView text = skipProlog(head);
    if (text.startsWith("<!DOCTYPE")) {
        // 9 is the length of "<!DOCTYPE". White space must follow it before the root's name, which
        // may itself be followed by "[" of an internal subset or by ">".
        text = text.sliced(9);
        if (text.isEmpty() || !isSpace(text.front()))
            return false;
        while (!text.isEmpty() && isSpace(text.front()))
            text = text.sliced(1);
        return startsWithWord(text, "datafile", "[>");
    }
    return startsWithWord(text, "<datafile", ">/");
}

Parsed parse(QByteArrayView data, const QString& fallbackName)
{
    Parsed parsed;
    // Every set's facts share this one string, which is filled only after the loop. The sets
    // therefore get the right name even where the header comes after them.
    auto referenceName = std::make_shared<QString>();
    QString headerName;
    QString headerVersion;
    qsizetype roms = 0;
    // Wraps the caller's bytes without copying them, so data must stay valid until parse returns.
    const QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    Reading reading;
    // Sets already gathered are dropped here too, so a file refused halfway leaves nothing but its
    // error.
    const auto refuse = [&](const QString& error) {
        parsed.titles = {};
        parsed.sets = {};
        parsed.error = error;
        return parsed;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Entities are the way to make a small file stand for a huge text; a DAT has none.
            if (!reader.entityDeclarations().isEmpty())
                return refuse(QStringLiteral("it declares entities"));
            break;
        case QXmlStreamReader::EntityReference:
            // The reader turns predefined entities such as &amp; into plain characters, so a title
            // that holds one does not end up here.
            return refuse(QStringLiteral("it uses entities"));
        case QXmlStreamReader::StartElement: {
            // The root is at depth 1, a set or the header at 2, and their facts at 3. The end of
            // an element counts down only after its own checks, so its start and end see the same
            // depth.
            ++depth;
            if (depth > MaximumDepth)
                return refuse(QStringLiteral("it nests elements deeper than %1").arg(MaximumDepth));
            const QStringView name = reader.name();
            if (depth == 1 && name != u"datafile")
                return refuse(QStringLiteral("its root element is <%1>, not <datafile>")
                                  .arg(name.left(MaximumText)));
            if (depth == 2 && (name == u"game" || name == u"machine")) {
                reading = {};
                reading.inSet = true;
                reading.set.name = attribute(reader, QLatin1String("name"));
                reading.set.parent = attribute(reader, QLatin1String("cloneof"));
                reading.facts.name = reading.set.name;
                reading.facts.cloneOf = reading.set.parent;
                reading.facts.romOf = attribute(reader, QLatin1String("romof"));
                reading.facts.isBios = reader.attributes().value(QLatin1String("isbios")) == u"yes";
                reading.facts.reference = referenceName;
            } else if (depth == 2 && name == u"header") {
                reading = {};
                reading.inHeader = true;
            } else if (depth == 3 && reading.inHeader) {
                reading.field = name == u"name"      ? &headerName
                                : name == u"version" ? &headerVersion
                                                     : nullptr;
                if (reading.field)
                    reading.field->clear();
            } else if (depth == 3 && reading.inSet && (name == u"rom" || name == u"biosset")) {
                reading.field = nullptr;
                // ROMs and biossets count together: the 4096th entry of a set is accepted and the
                // 4097th refuses the file. The total below is never reset between sets, and it
                // includes sets later dropped for having no name.
                if (reading.facts.roms.size() + reading.facts.biosSets.size() >= MaximumRomsPerSet)
                    return refuse(
                        QStringLiteral("a set lists more than %L1 ROMs").arg(MaximumRomsPerSet));
                if (++roms > MaximumRoms)
                    return refuse(QStringLiteral("it lists more than %L1 ROMs").arg(MaximumRoms));
                if (name == u"rom")
                    reading.facts.roms.append(romFact(reader));
                else
                    reading.facts.biosSets.append(attribute(reader, QLatin1String("name")));
            } else if (depth == 3 && reading.inSet) {
                if (name == u"description")
                    reading.field = &reading.set.title;
                else if (name == u"year")
                    reading.field = &reading.set.year;
                else if (name == u"manufacturer")
                    reading.field = &reading.set.maker;
                if (reading.field)
                    reading.field->clear(); // the last of a fact given twice counts
            } else {
                // A child inside a fact also ends the reading of that fact: of
                // <description>A<b>B</b>C</description> only "A" is kept.
                reading.field = nullptr;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (reading.field && depth == 3) {
                // One text may arrive in several pieces, so the limit is on what has been
                // gathered: with 1000 characters held, the next piece adds at most 24.
                const qsizetype room = MaximumText - reading.field->size();
                if (room > 0)
                    reading.field->append(reader.text().left(room));
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3)
                reading.field = nullptr;
            if (depth == 2)
                reading.inHeader = false;
            if (depth == 2 && reading.inSet) {
                reading.inSet = false;
                GameTitle& set = reading.set;
                set.title = set.title.simplified();
                set.year = set.year.simplified();
                set.maker = set.maker.simplified();
                // A set without a name is left out of both collections. At the limit of sets, a
                // name already held still passes, and only a new one refuses the file.
                if (!set.name.isEmpty()) {
                    if (parsed.titles.size() >= MaximumSets && !parsed.titles.find(set.name))
                        return refuse(
                            QStringLiteral("it holds more than %L1 sets").arg(MaximumSets));
                    parsed.titles.add(std::move(set));
                    parsed.sets.add(std::move(reading.facts));
                }
            }
            --depth;
            break;
        default:
            break;
        }
    }
    // An error ends the loop just as the end of the document does, so a truncated file is told
    // from a complete one only here.
    if (reader.hasError()) {
        // The reader's sentence ends with its own full stop, which the message closes itself.
        QString why = reader.errorString();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return refuse(QStringLiteral("it is not well-formed XML (line %1: %2)")
                          .arg(reader.lineNumber())
                          .arg(why));
    }
    headerName = headerName.simplified();
    headerVersion = headerVersion.simplified();
    // A header named "Arcade" with version "7" gives "Arcade (7)"; a version without a name is
    // ignored. Both values go into one arg call, so a "%2" within the name stays as it is.
    if (headerName.isEmpty())
        *referenceName = fallbackName;
    else if (headerVersion.isEmpty())
        *referenceName = headerName;
    else
        *referenceName = QStringLiteral("%1 (%2)").arg(headerName, headerVersion);
    return parsed;
}

namespace {

// Like parse's errors, these are clauses without a full stop, because readDats sets them into a
// sentence of its own.
QString notReadable(int error)
{
    // A FIFO or a device in the file's place (readRegularFile's EINVAL).
    if (error == EINVAL)
        return QStringLiteral("it is not a regular file");
    return QStringLiteral("it cannot be read: %1").arg(systemErrorText(error));
}

} // namespace

FileResult readFile(const QString& path, bool named)
{
    FileResult result;
    const QByteArray nativePath = QFile::encodeName(path);
    QByteArray head;
    FileStamp stamp;
    int error = 0;
    if (!readRegularFile(nativePath, &head, &stamp, &error, HeadSize)) {
        // The error is set even for a file nobody named, and readDats looks at error before isDat,
        // so an unreadable file of the ROM directory is reported too.
        result.isDat = named;
        result.error = notReadable(error);
        return result;
    }
    if (!looksLikeDat(head)) {
        // Without named, error stays empty and isDat false, and readDats passes over the file
        // silently.
        result.isDat = named;
        if (named)
            result.error =
                QStringLiteral("it is no Logiqx DAT (an XML file with a <datafile> root)");
        return result;
    }
    result.isDat = true;
    if (stamp.size > MaximumFileSize) {
        result.error = QStringLiteral("it is larger than %1 MB").arg(MaximumFileSize >> 20);
        return result;
    }
    QByteArray bytes;
    bool whole = false;
    if (!readRegularFile(nativePath, &bytes, &stamp, &error, MaximumFileSize, &whole)) {
        result.error = notReadable(error);
        return result;
    }
    // The file may have grown since its size was checked above, so the bounded read has to confirm
    // that it reached the end.
    if (!whole) {
        result.error = QStringLiteral("it is larger than %1 MB").arg(MaximumFileSize >> 20);
        return result;
    }
    Parsed parsed = parse(bytes, LastPathComponent(path));
    result.titles = std::move(parsed.titles);
    result.sets = std::move(parsed.sets);
    result.error = std::move(parsed.error);
    return result;
}

namespace {

// Each DAT of romDirectory in name order, then namedDat, as readFile reads it; those that
// cannot be used are named in failures with why, for what (titles or sets).
template <typename Use>
void readDats(const QString& romDirectory, const QString& namedDat, QStringList* failures,
              const char* what, const Use& use)
{
    QStringList dats;
    for (const QString& file : FileSystem::listFiles(romDirectory, QStringLiteral("*.dat;*.xml")))
        dats.append(romDirectory + file);
    QString named = namedDat;
    if (!named.isEmpty() && !named.startsWith(QLatin1Char('/')))
        named.prepend(romDirectory);
    // Taking the named file out of the listing and appending it makes it the last one applied, and
    // read once: with a.dat, b.dat and c.xml, naming b.dat gives a.dat, c.xml, b.dat.
    dats.removeAll(named);
    if (!named.isEmpty())
        dats.append(named);
    for (const QString& dat : std::as_const(dats)) {
        FileResult read = readFile(dat, dat == named);
        if (!read.error.isEmpty())
            failures->append(QStringLiteral("%1 is not used for %2: %3.")
                                 .arg(dat, QLatin1String(what), read.error));
        else if (read.isDat)
            use(read);
    }
}

} // namespace

GameTitles readTitles(const QString& romDirectory, const QString& namedDat, QStringList* failures)
{
    // The built-in table goes in first so that the files' titles are laid over it. failures is
    // appended to, not cleared, and must not be null.
    GameTitles titles = GameTitles::builtIn();
    readDats(romDirectory, namedDat, failures, "titles",
             [&](const FileResult& read) { titles.addAll(read.titles); });
    return titles;
}

SetCheck::Reference readSets(const QString& romDirectory, const QString& namedDat,
                             QStringList* failures)
{
    // A file that cannot be used is reported here as well as by readTitles, worded for "checking
    // sets" instead of "titles".
    SetCheck::Reference sets = SetCheck::Reference::builtIn();
    readDats(romDirectory, namedDat, failures, "checking sets",
             [&](const FileResult& read) { sets.addAll(read.sets); });
    return sets;
}

} // namespace LogiqxDat
