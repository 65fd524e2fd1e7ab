#include "games/logiqx_dat.h"

#include "platform/file_stamp.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cerrno>

namespace LogiqxDat {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips what may come before the first element: white space, the XML declaration and
// processing instructions, comments.
QByteArrayView skipProlog(QByteArrayView text)
{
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
    if (text.size() == word.size())
        return true;
    const char next = text.at(word.size());
    return isSpace(next) || ends.contains(next);
}

struct Reading
{
    GameTitle set;
    QString* field = nullptr; // the fact whose text is being read
    bool inSet = false;
};

} // namespace

bool looksLikeDat(QByteArrayView head)
{
    QByteArrayView text = skipProlog(head);
    if (text.startsWith("<!DOCTYPE")) {
        text = text.sliced(9);
        if (text.isEmpty() || !isSpace(text.front()))
            return false;
        while (!text.isEmpty() && isSpace(text.front()))
            text = text.sliced(1);
        return startsWithWord(text, "datafile", "[>");
    }
    return startsWithWord(text, "<datafile", ">/");
}

Parsed parse(QByteArrayView data)
{
    Parsed parsed;
    const QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    Reading reading;
    const auto refuse = [&](const QString& error) {
        parsed.titles = {};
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
            return refuse(QStringLiteral("it uses entities"));
        case QXmlStreamReader::StartElement: {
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
                reading.set.name =
                    reader.attributes().value(QLatin1String("name")).left(MaximumText).toString();
                reading.set.parent = reader.attributes()
                                         .value(QLatin1String("cloneof"))
                                         .left(MaximumText)
                                         .toString();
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
                reading.field = nullptr;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (reading.field && depth == 3) {
                const qsizetype room = MaximumText - reading.field->size();
                if (room > 0)
                    reading.field->append(reader.text().left(room));
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3)
                reading.field = nullptr;
            if (depth == 2 && reading.inSet) {
                reading.inSet = false;
                GameTitle& set = reading.set;
                set.title = set.title.simplified();
                set.year = set.year.simplified();
                set.maker = set.maker.simplified();
                if (!set.name.isEmpty()) {
                    if (parsed.titles.size() >= MaximumSets && !parsed.titles.find(set.name))
                        return refuse(
                            QStringLiteral("it holds more than %L1 sets").arg(MaximumSets));
                    parsed.titles.add(std::move(set));
                }
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // The reader's sentence ends with its own full stop, which the message closes itself.
        QString why = reader.errorString();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return refuse(QStringLiteral("it is not well-formed XML (line %1: %2)")
                          .arg(reader.lineNumber())
                          .arg(why));
    }
    return parsed;
}

namespace {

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
        result.isDat = named;
        result.error = notReadable(error);
        return result;
    }
    if (!looksLikeDat(head)) {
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
    if (!whole) {
        result.error = QStringLiteral("it is larger than %1 MB").arg(MaximumFileSize >> 20);
        return result;
    }
    Parsed parsed = parse(bytes);
    result.titles = std::move(parsed.titles);
    result.error = std::move(parsed.error);
    return result;
}

GameTitles readTitles(const QString& romDirectory, const QString& namedDat, QStringList* failures)
{
    GameTitles titles = GameTitles::builtIn();
    QStringList dats;
    for (const QString& file : FileSystem::listFiles(romDirectory, QStringLiteral("*.dat;*.xml")))
        dats.append(romDirectory + file);
    QString named = namedDat;
    if (!named.isEmpty() && !named.startsWith(QLatin1Char('/')))
        named.prepend(romDirectory);
    dats.removeAll(named);
    if (!named.isEmpty())
        dats.append(named);
    for (const QString& dat : std::as_const(dats)) {
        const FileResult read = readFile(dat, dat == named);
        if (!read.error.isEmpty())
            failures->append(QStringLiteral("%1 is not used for titles: %2.").arg(dat, read.error));
        else if (read.isDat)
            titles.addAll(read.titles);
    }
    return titles;
}

} // namespace LogiqxDat
