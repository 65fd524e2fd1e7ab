#include "common/ini_document.h"
#include "common/ini_names.h"
#include "common/ini_section_scan.h"

#include <QTest>

#include <algorithm>
#include <cstring>

using IniText::SectionSearch;

Q_DECLARE_METATYPE(SectionSearch)

namespace {

// The text handed out a few bytes at a time, however many the search has room for, and a
// failure once failAt bytes have gone.
IniText::ReadSome readerOf(const QByteArray& text, qsizetype failAt = -1)
{
    return [text, at = qsizetype(0), failAt](char* into, qsizetype room) mutable -> qsizetype {
        if (failAt >= 0 && at >= failAt)
            return -1;
        const qsizetype given = std::min({room, text.size() - at, qsizetype(5)});
        std::memcpy(into, text.constData() + at, static_cast<size_t>(given));
        at += given;
        return given;
    };
}

// The same from any offset, for a search in parts.
IniText::ReadAt readerAtOf(const QByteArray& text, qsizetype failAt = -1)
{
    return [text, failAt](qint64 offset, char* into, qsizetype room) -> qsizetype {
        if (failAt >= 0 && offset + qMin(room, qsizetype(5)) > failAt)
            return -1;
        const qsizetype given =
            std::min({room, qMax<qsizetype>(0, text.size() - offset), qsizetype(5)});
        std::memcpy(into, text.constData() + offset, static_cast<size_t>(given));
        return given;
    };
}

// parts 0: the search in one pass, otherwise in that many parts.
SectionSearch search(const QByteArray& text, const QString& name, QByteArray* found,
                     qsizetype pieceSize, int parts, qsizetype failAt = -1)
{
    IniText::NameKey key;
    IniText::queryNameKey(name, key);
    if (parts == 0)
        return IniText::findSection(key.view(), readerOf(text, failAt), found, pieceSize);
    return IniText::findSectionAt(key.view(), readerAtOf(text, failAt), text.size(), parts, found,
                                  pieceSize);
}

// One pass, and parts enough that a header or the line before it falls across their borders.
const int partCounts[] = {0, 1, 2, 3, 5, 8};

// The sizes of piece the text is read in: a header or a line end cut at every place, a line
// longer than a piece, and the whole text at once.
const qsizetype pieceSizes[] = {6, 7, 8, 11, 16, 64, 1024 * 1024};

} // namespace

class IniSectionScanTest : public QObject
{
    Q_OBJECT

private slots:
    void findsTheSectionTheWholeTextHas_data();
    void findsTheSectionTheWholeTextHas();
    void failedReadIsNoAnswer();
};

void IniSectionScanTest::findsTheSectionTheWholeTextHas_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("section"); // null: missing

    const QByteArray two = "[A]\r\nk=1\r\n[B]\r\nk=2\r\n";
    QTest::newRow("first section, up to the next header")
        << two << "a" << QByteArray("[A]\r\nk=1\r\n");
    QTest::newRow("last section, up to the end") << two << "B" << QByteArray("[B]\r\nk=2\r\n");
    QTest::newRow("missing") << two << "C" << QByteArray();
    QTest::newRow("empty text") << QByteArray() << "A" << QByteArray();
    QTest::newRow("byte order mark before the first header")
        << QByteArray("\xEF\xBB\xBF[A]\r\nk=1\r\n") << "A" << QByteArray("[A]\r\nk=1\r\n");
    QTest::newRow("byte order mark later is part of the line")
        << QByteArray("[X]\r\n\xEF\xBB\xBF[A]\r\nk=1\r\n") << "A" << QByteArray();
    QTest::newRow("first of the same name counts, ignoring case")
        << QByteArray("[Game]\r\nk=1\r\n[GAME]\r\nk=2\r\n") << "gAmE"
        << QByteArray("[Game]\r\nk=1\r\n");
    QTest::newRow("a longer name that starts alike is another")
        << QByteArray("[GAME1]\r\nk=1\r\n[GAME]\r\nk=2\r\n[GAME 2]\r\n") << "game"
        << QByteArray("[GAME]\r\nk=2\r\n");
    QTest::newRow("blanks around the header and its name, text after it")
        << QByteArray("x=1\r\n  [ Game\t]  ; note\r\nk=1\r\n\t[Next]\r\n") << "Game"
        << QByteArray("  [ Game\t]  ; note\r\nk=1\r\n");
    QTest::newRow("a bracket inside a line is no header")
        << QByteArray("[A]\r\nk=[B]\r\n x [B]\r\n[C]\r\n") << "b" << QByteArray();
    QTest::newRow("a section holds the lines that look like headers but are not")
        << QByteArray("[A]\r\nk=[B]\r\n[C\r\nm=2\r\n[D]\r\n") << "a"
        << QByteArray("[A]\r\nk=[B]\r\n[C\r\nm=2\r\n");
    QTest::newRow("a line without a closing bracket is no header")
        << QByteArray("[B\r\nk=1\r\n[B]\r\nk=2") << "b" << QByteArray("[B]\r\nk=2");
    QTest::newRow("the name ends at the line's last bracket")
        << QByteArray("[A]\r\n[A [!]] x\r\nk=1\r\n") << "a [!]"
        << QByteArray("[A [!]] x\r\nk=1\r\n");
    QTest::newRow("a name that is the start of the line's name is another")
        << QByteArray("[A [!]]\r\nk=1\r\n") << "a [!" << QByteArray();
    QTest::newRow("lone CR and lone LF line ends")
        << QByteArray("[A]\rk=1\r[B]\nk=2\n[C]") << "b" << QByteArray("[B]\nk=2\n");
    QTest::newRow("lines longer than a piece")
        << "[A]\r\n;" + QByteArray(100, 'x') + "\r\n[" + QByteArray(40, 'B') + "]\r\nk=2\r\n"
        << QString(40, QLatin1Char('b')) << "[" + QByteArray(40, 'B') + "]\r\nk=2\r\n";
    QTest::newRow("outside ASCII, folded")
        << QByteArray("[A]\r\n[\xC3\x84RGER]\r\nk=1\r\n") << QString::fromUtf8("\xC3\xA4rger")
        << QByteArray("[\xC3\x84RGER]\r\nk=1\r\n");
    QTest::newRow("the Kelvin sign is a k") << QByteArray("[\xE2\x84\xAA]\r\nk=1\r\n[k]\r\nk=2\r\n")
                                            << "K" << QByteArray("[\xE2\x84\xAA]\r\nk=1\r\n");
    QTest::newRow("the empty name")
        << QByteArray("[A]\r\n[ ]\r\nk=1\r\n[B]\r\n") << "" << QByteArray("[ ]\r\nk=1\r\n");
    QTest::newRow("header at the very end, no line end")
        << QByteArray("k=1\r\n[A]") << "a" << QByteArray("[A]");
}

void IniSectionScanTest::findsTheSectionTheWholeTextHas()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QFETCH(QByteArray, section);

    // What the document of the whole text reads, and what a document of the section alone
    // must read the same.
    const IniDocument whole(text);
    for (const int parts : partCounts) {
        for (const qsizetype pieceSize : pieceSizes) {
            QByteArray found = "left over";
            const SectionSearch result = search(text, name, &found, pieceSize, parts);
            QCOMPARE(result, section.isNull() ? SectionSearch::Missing : SectionSearch::Found);
            QCOMPARE(found, section.isNull() ? QByteArray("") : section);
            const IniDocument alone(found);
            for (const QString& key :
                 {QStringLiteral("k"), QStringLiteral("m"), QStringLiteral("x")}) {
                bool inWhole = false;
                bool inAlone = false;
                QCOMPARE(alone.value(name, key, &inAlone), whole.value(name, key, &inWhole));
                QCOMPARE(inAlone, inWhole);
            }
        }
    }
}

// A read that fails is never taken for the end of the text: the search then gives no answer,
// neither a section cut short nor a missing one.
void IniSectionScanTest::failedReadIsNoAnswer()
{
    const QByteArray text = "[A]\r\nk=1\r\n[B]\r\nk=2\r\n[C]\r\n";
    for (const int parts : partCounts) {
        for (const qsizetype pieceSize : pieceSizes) {
            for (qsizetype failAt = 0; failAt <= text.size(); ++failAt) {
                QByteArray found;
                const SectionSearch result =
                    search(text, QStringLiteral("B"), &found, pieceSize, parts, failAt);
                if (result == SectionSearch::Found && failAt > 0)
                    QCOMPARE(found, QByteArray("[B]\r\nk=2\r\n"));
                else
                    QCOMPARE(result, SectionSearch::Failed);
            }
        }
    }
}

QTEST_GUILESS_MAIN(IniSectionScanTest)
#include "ini_section_scan_test.moc"
