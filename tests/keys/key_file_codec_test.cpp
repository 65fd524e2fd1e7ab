/*
 * Checks KeyFileCodec on byte arrays in memory, without touching the disk. A layout test fixes
 * where the codes and kinds sit in the first 18 bytes, and a round trip then shows that writing
 * replaces those bytes and nothing after them. Input shorter than 18 bytes must make both reading
 * and writing return no value.
 */
#include "keys/key_file_codec.h"
#include "test_files.h"

#include <QTest>

namespace {

KeyBindings someBindings()
{
    KeyBindings bindings;
    // The two kinds differ, and so do the two players' codes in each slot, so bindings swapped
    // between the players fail the comparison.
    bindings.codes = {{{72, 80, 75, 77, 30, 31, 32, 33}, {17, 31, 30, 32, 29, 56, 57, 42}}};
    bindings.kinds = {0, 1};
    return bindings;
}

} // namespace

class KeyFileCodecTest : public QObject
{
    Q_OBJECT
private slots:
    void readsTheLayout();
    void writeReplacesOnlyTheBindings_data();
    void writeReplacesOnlyTheBindings();
    void shortFilesAreRejected_data();
    void shortFilesAreRejected();
};

void KeyFileCodecTest::readsTheLayout()
{
    QByteArray file = numberedBytes(18);
    file[7] = char(0xFF);
    file[16] = 5;
    file[17] = char(255);
    const std::optional<KeyBindings> bindings = KeyFileCodec::read(file);
    QVERIFY(bindings);
    for (int player = 0; player < 2; ++player) {
        // Slot 7 of player 1 is byte 1 * 8 + 7 = 15, just before the kinds at bytes 16 and 17.
        for (int slot = 0; slot < 8; ++slot)
            QCOMPARE(bindings->codes[player][slot],
                     static_cast<std::uint8_t>(file[player * 8 + slot]));
    }
    QCOMPARE(bindings->codes[0][7], std::uint8_t{255});
    QCOMPARE(bindings->kinds[0], std::uint8_t{5});
    QCOMPARE(bindings->kinds[1], std::uint8_t{255});
}

void KeyFileCodecTest::writeReplacesOnlyTheBindings_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("exactly the bindings") << 18;
    QTest::newRow("emulator data after them") << 19;
    QTest::newRow("large file") << 100000;
}

void KeyFileCodecTest::writeReplacesOnlyTheBindings()
{
    QFETCH(int, size);
    const QByteArray original = numberedBytes(size);

    // Unchanged bindings give the file back byte for byte.
    const std::optional<KeyBindings> asRead = KeyFileCodec::read(original);
    QVERIFY(asRead);
    // A failed write becomes an empty array here, which shows up as a mismatch instead of an
    // access to an empty optional.
    QCOMPARE(KeyFileCodec::write(original, *asRead).value_or(QByteArray()), original);

    const KeyBindings changed = someBindings();
    const std::optional<QByteArray> written = KeyFileCodec::write(original, changed);
    QVERIFY(written);
    QCOMPARE(written->size(), original.size());
    QCOMPARE(written->mid(18), original.mid(18));
    QCOMPARE(KeyFileCodec::read(*written), changed);
}

void KeyFileCodecTest::shortFilesAreRejected_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("one byte short") << 17;
}

void KeyFileCodecTest::shortFilesAreRejected()
{
    QFETCH(int, size);
    const QByteArray file = numberedBytes(size);
    QVERIFY(!KeyFileCodec::read(file));
    // Writing needs the old contents as its base, so it has the same 18-byte minimum as reading.
    QVERIFY(!KeyFileCodec::write(file, someBindings()));
}

QTEST_GUILESS_MAIN(KeyFileCodecTest)
#include "key_file_codec_test.moc"
