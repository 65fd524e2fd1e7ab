/*
 * Checks the step from a native scan code to the set-1 code that the rest of the program stores,
 * and the fixed English names for such codes. Both tests are tables: a _data() method lists codes
 * with expected results, and its partner makes the calls for one row at a time. Codes that have no
 * counterpart must come out as 0, and codes without a fixed name as an empty string.
 */
#include "keys/scan_codes.h"

#include <QTest>

namespace {

// QKeyEvent::nativeScanCode() on X11 and Wayland: the kernel's key code + 8.
constexpr quint32 native(quint32 evdevCode)
{
    // For example, native(30) is 38, the value a key event carries for the A key.
    return evdevCode + 8;
}

} // namespace

class ScanCodesTest : public QObject
{
    Q_OBJECT
private slots:
    void fromNativeScanCode_data();
    void fromNativeScanCode();
    void englishNames_data();
    void englishNames();
};

void ScanCodesTest::fromNativeScanCode_data()
{
    QTest::addColumn<quint32>("nativeScanCode");
    QTest::addColumn<int>("scanCode");
    QTest::newRow("Esc") << native(1) << 1;
    QTest::newRow("A") << native(30) << 30;
    QTest::newRow("left Shift") << native(42) << 42;
    // What DOSBox, and so the emulator, receives for it.
    QTest::newRow("right Shift") << native(54) << 54;
    QTest::newRow("keypad *") << native(55) << 55;
    QTest::newRow("keypad 8") << native(72) << 72;
    // Up to here the evdev code and the scan code are the same number; the rows below need a
    // mapping of their own.
    QTest::newRow("F12, last of the block") << native(88) << 88;
    QTest::newRow("keypad Enter") << native(96) << 28;
    QTest::newRow("right Ctrl") << native(97) << 29;
    QTest::newRow("keypad /") << native(98) << 53;
    QTest::newRow("right Alt") << native(100) << 56;
    QTest::newRow("Home") << native(102) << 71;
    // Set 1 tells the grey keys from the keypad by a prefix that is not kept here, so Up gives 72,
    // just as keypad 8 does.
    QTest::newRow("Up") << native(103) << 72;
    QTest::newRow("Page Up") << native(104) << 73;
    QTest::newRow("Left") << native(105) << 75;
    QTest::newRow("Right") << native(106) << 77;
    QTest::newRow("End") << native(107) << 79;
    QTest::newRow("Down") << native(108) << 80;
    QTest::newRow("Page Down") << native(109) << 81;
    QTest::newRow("Insert") << native(110) << 82;
    QTest::newRow("Delete") << native(111) << 83;
    QTest::newRow("left Windows") << native(125) << 91;
    QTest::newRow("menu") << native(127) << 93;
    QTest::newRow("no native code") << quint32{0} << 0;
    // 8 is evdev code 0 after the offset is taken off, which is no key.
    QTest::newRow("below the offset") << quint32{8} << 0;
    QTest::newRow("evdev code 89, no set-1 key") << native(89) << 0;
    QTest::newRow("Mute") << native(113) << 0;
    // Taking off 8 still leaves a number far outside any table, so the range has to be checked
    // before a lookup.
    QTest::newRow("huge") << quint32{0xFFFFFFFF} << 0;
}

void ScanCodesTest::fromNativeScanCode()
{
    QFETCH(quint32, nativeScanCode);
    QFETCH(int, scanCode);
    QCOMPARE(ScanCodes::fromNativeScanCode(nativeScanCode), scanCode);
}

void ScanCodesTest::englishNames_data()
{
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("whateverTheLayout");
    QTest::newRow("Esc") << 1 << QStringLiteral("Esc") << false;
    QTest::newRow("Tab") << 15 << QStringLiteral("Tab") << false;
    QTest::newRow("Enter") << 28 << QStringLiteral("Enter") << false;
    // The flag is true for keys whose English name is used under every layout, as for Space and
    // the keypad digits; Esc has a name but not the flag.
    QTest::newRow("Space") << 57 << QStringLiteral("Space") << true;
    QTest::newRow("F5") << 63 << QStringLiteral("F5") << false;
    QTest::newRow("F11") << 87 << QStringLiteral("F11") << false;
    QTest::newRow("keypad 8, the Up arrow") << 72 << QStringLiteral("Num 8") << true;
    QTest::newRow("keypad 0") << 82 << QStringLiteral("Num 0") << true;
    // An empty name leaves it to the layout to say what the key types.
    QTest::newRow("letter A types its name") << 30 << QString() << false;
    QTest::newRow("no key") << 0 << QString() << false;
    QTest::newRow("beyond the table") << 200 << QString() << false;
}

void ScanCodesTest::englishNames()
{
    QFETCH(int, scanCode);
    QFETCH(QString, name);
    QFETCH(bool, whateverTheLayout);
    QCOMPARE(ScanCodes::englishKeyName(scanCode), name);
    QCOMPARE(ScanCodes::namedInEnglishOnly(scanCode), whateverTheLayout);
}

QTEST_GUILESS_MAIN(ScanCodesTest)
#include "scan_codes_test.moc"
