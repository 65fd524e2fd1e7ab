/*
 * Checks the functions that turn key codes and layout names into the text shown for a key, and the
 * one that finds slots bound to the same key. Each test method runs once per row of its _data()
 * partner, so the column names and types there must match the QFETCH lines. Where a ProgramState
 * is needed, the method builds a new one, so no row sees another's bindings.
 */
#include "common/program_state.h"
#include "keys/key_names.h"
#include "keys/key_slots.h"
#include "test_services.h"

#include <QTest>

// A test column keeps its values by meta type, so the list must be declared as one before
// addColumn() and QFETCH can carry it.
Q_DECLARE_METATYPE(QList<KeySlot>)

class KeyNamesTest : public QObject
{
    Q_OBJECT
private slots:
    void displayName_data();
    void displayName();
    void keyNameForCode_data();
    void keyNameForCode();
    void slotsSharingKey_data();
    void slotsSharingKey();
};

void KeyNamesTest::displayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("keypad 8") << QStringLiteral("8 (TN)") << QStringLiteral("UP");
    QTest::newRow("keypad 2") << QStringLiteral("2 (TN)") << QStringLiteral("DOWN");
    QTest::newRow("keypad 4") << QStringLiteral("4 (TN)") << QStringLiteral("LEFT");
    QTest::newRow("keypad 6") << QStringLiteral("6 (TN)") << QStringLiteral("RIGHT");
    // The match ignores case and reads only the first six characters, so "8 (tn)xyz" still becomes
    // UP, while the five of "8 (TN" match nothing.
    QTest::newRow("lower case, longer") << QStringLiteral("8 (tn)xyz") << QStringLiteral("UP");
    QTest::newRow("other keypad key") << QStringLiteral("5 (TN)") << QStringLiteral("5 (TN)");
    QTest::newRow("too short to match") << QStringLiteral("8 (TN") << QStringLiteral("8 (TN");
    QTest::newRow("another layout's keypad") << QStringLiteral("Num 8") << QStringLiteral("Num 8");
    QTest::newRow("own case kept") << QStringLiteral("Bloc Maj") << QStringLiteral("Bloc Maj");
    QTest::newRow("letter") << QStringLiteral("Ö") << QStringLiteral("Ö");
    QTest::newRow("empty") << QString() << QString();
}

void KeyNamesTest::displayName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    // The :: reaches the function under test; without it the name would find this method.
    QCOMPARE(::displayName(name), shown);
}

void KeyNamesTest::keyNameForCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("layoutName");
    QTest::addColumn<QString>("name");
    QTest::newRow("left Shift, Italian")
        << 42 << QStringLiteral("MAIUSC") << QStringLiteral("LSHIFT");
    // Code 42 gives LSHIFT with or without a layout name, whereas code 54 keeps the layout's own.
    QTest::newRow("left Shift, unnamed") << 42 << QString() << QStringLiteral("LSHIFT");
    QTest::newRow("letter") << 30 << QStringLiteral("A") << QStringLiteral("A");
    QTest::newRow("right Shift's own code")
        << 54 << QStringLiteral("Right Shift") << QStringLiteral("Right Shift");
    QTest::newRow("unnamed") << 99 << QString() << QString();
}

void KeyNamesTest::keyNameForCode()
{
    QFETCH(int, code);
    QFETCH(QString, layoutName);
    QFETCH(QString, name);
    FakeKeyNames names;
    if (!layoutName.isEmpty())
        names.names.insert(code, layoutName);
    ProgramState state;
    // A binding in the neighbouring slot, there to show that the call leaves it alone.
    state.KeyCodes[1][6] = 17;

    // Besides returning the name, the call stores the code. Its arguments run slot 5, then player
    // 1, while the table is indexed player first: KeyCodes[1][5].
    QCOMPARE(KeyNameForCode(state, names, code, 5, 1), name);
    std::array<std::array<std::int32_t, 8>, 2> codes{};
    codes[1][6] = 17;
    codes[1][5] = code;
    QCOMPARE(state.KeyCodes, codes);
}

void KeyNamesTest::slotsSharingKey_data()
{
    QTest::addColumn<int>("player");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QList<KeySlot>>("sharing");
    QTest::addColumn<QString>("described");
    // The fixture binds 30 to player 1's UP and FIRE 2 and to player 2's DOWN, 0 twice.
    QTest::newRow("same player and other player")
        << 0 << 0 << QList<KeySlot>{{0, 5}, {1, 1}} << QStringLiteral("PLAYER 1 FIRE 2");
    QTest::newRow("from the other player")
        << 1 << 1 << QList<KeySlot>{{0, 0}, {0, 5}} << QStringLiteral("PLAYER 1 UP");
    QTest::newRow("bound once") << 0 << 1 << QList<KeySlot>{} << QString();
    // Player 2's slots 6 and 7 both hold 0, yet neither counts as sharing with the other.
    QTest::newRow("no key is nobody's double") << 1 << 7 << QList<KeySlot>{} << QString();
}

void KeyNamesTest::slotsSharingKey()
{
    QFETCH(int, player);
    QFETCH(int, slot);
    QFETCH(QList<KeySlot>, sharing);
    QFETCH(QString, described);
    ProgramState state;
    state.KeyCodes[0] = {30, 31, 32, 33, 34, 30, 36, 37};
    state.KeyCodes[1] = {40, 30, 41, 43, 44, 45, 0, 0};

    const QList<KeySlot> found = ::slotsSharingKey(state, player, slot);
    // The slot asked about is left out and the order is player, then slot: asking from {1, 1}
    // gives {0, 0}, {0, 5}.
    QCOMPARE(found, sharing);
    if (!found.isEmpty())
        QCOMPARE(slotDescription(found.first()), described);
}

QTEST_GUILESS_MAIN(KeyNamesTest)
#include "key_names_test.moc"
