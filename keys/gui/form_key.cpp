#include "keys/gui/form_key.h"

#include "common/program_state.h"
#include "common/services.h"
#include "controls/gui/controls.h"
#include "controls/gui/form_layout.h"
#include "keys/key_file.h"
#include "keys/key_names.h"
#include "keys/key_slots.h"
#include "keys/scan_codes.h"
#include "platform/message_service.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include <vector>

namespace {

constexpr int clientWidthTwips = 4530;
constexpr int clientHeightTwips = 2805;

const QColor blue(0, 0, 255);
const QColor red(255, 0, 0);
// A key bound to more than one slot: one of those controls is dead in the emulator.
const QColor sharedKeyColour(160, 0, 160);

constexpr ControlFont dialogFont{12, true, true};
constexpr Qt::Alignment labelAlignment = Qt::AlignHCenter | Qt::AlignTop;

constexpr std::array<int, KeySlotCount> slotLabelLeft = {0, 0, 0, 0, 2280, 2280, 2280, 2280};
constexpr std::array<int, KeySlotCount> slotTop = {120, 480, 840, 1200, 120, 480, 840, 1200};

ControlSpec slotLabel(const char* name, int slot)
{
    return {.name = name,
            .kind = ControlKind::Label,
            .parent = nullptr,
            .twips = {slotLabelLeft[slot], slotTop[slot], 1065, 345},
            .caption = keySlotLabels[slot],
            .foreground = blue,
            .font = dialogFont,
            .alignment = labelAlignment,
            .border = true};
}

// A key button is named by its slot's label and the key's name: "UP: Num 8".
ControlSpec keyButton(const char* name, int slot, const char* label, ControlBinding bind)
{
    return {.name = name,
            .kind = ControlKind::GraphicalCheckBox,
            .parent = nullptr,
            .twips = {slotLabelLeft[slot] + 1080, slotTop[slot], 1060, 360},
            .foreground = red,
            .font = dialogFont,
            .label = label,
            .bind = bind};
}

// The keys the emulator keeps for itself: the main block's 1 to 4 (coins and starts), P
// (pause), Enter, F1 to F12.
bool isRefusedScanCode(int scanCode)
{
    return (scanCode >= 2 && scanCode <= 5) || scanCode == 25 || scanCode == 28 ||
           (scanCode >= 59 && scanCode <= 68) || scanCode == 87 || scanCode == 88;
}

} // namespace

// The dialog's controls; positions and sizes in twips, Text_Key's relative to its frame.
// FrameKey comes after the slot rows so that, when shown, it lies in front of those it covers.
std::span<const ControlSpec> FormKey::controlTable()
{
    static const std::vector<ControlSpec> specs = [] {
        std::vector<ControlSpec> made;
        for (int slot = 0; slot < KeySlotCount; ++slot) {
            const char* label = indexedControlName("Label1", std::size_t(slot));
            made.push_back(slotLabel(label, slot));
            made.push_back(keyButton(indexedControlName("OptionKey", std::size_t(slot)), slot,
                                     label, bindTo<&FormKey::OptionKey>(std::size_t(slot))));
        }
        const ControlSpec others[] = {
            {.name = "Label1(8)",
             .kind = ControlKind::Label,
             .parent = nullptr,
             .twips = {0, 1560, 3345, 345},
             .caption = "KEYBOARD OR PAD",
             .foreground = blue,
             .font = dialogFont,
             .alignment = labelAlignment,
             .border = true},
            {.name = "OptionControl",
             .kind = ControlKind::PictureButton,
             .parent = nullptr,
             .twips = {3360, 1560, 1060, 360},
             .font = dialogFont,
             .label = "Label1(8)",
             .bind = bindTo<&FormKey::OptionControl>()},
            {.name = "FrameKey",
             .kind = ControlKind::Frame,
             .parent = nullptr,
             .twips = {1320, 240, 2175, 735},
             .caption = "Press Any Key",
             .foreground = red,
             .font = dialogFont,
             .visible = false,
             .bind = bindTo<&FormKey::FrameKey>()},
            {.name = "Text_Key",
             .kind = ControlKind::TextBox,
             .parent = "FrameKey",
             .twips = {480, 360, 1335, 285},
             .label = "FrameKey",
             .bind = bindTo<&FormKey::Text_Key>()},
            {.name = "OptionPlay(1)",
             .kind = ControlKind::OptionButton,
             .parent = nullptr,
             .twips = {1560, 2040, 615, 615},
             .toolTip = "PLAYER 2",
             .picture = "player2",
             .bind = bindTo<&FormKey::OptionPlay>(1)},
            {.name = "OptionPlay(0)",
             .kind = ControlKind::OptionButton,
             .parent = nullptr,
             .twips = {2280, 2040, 615, 615},
             .toolTip = "PLAYER 1",
             .picture = "player1",
             .bind = bindTo<&FormKey::OptionPlay>(0)},
            {.name = "Button_Ok",
             .kind = ControlKind::PictureButton,
             .parent = nullptr,
             .twips = {0, 2160, 615, 615},
             .toolTip = "ACCEPT MODIFY",
             .picture = "accept",
             .bind = bindTo<&FormKey::Button_Ok>()},
            {.name = "Button_No",
             .kind = ControlKind::PictureButton,
             .parent = nullptr,
             .twips = {3840, 2160, 615, 615},
             .toolTip = "CANCEL MODIFY",
             .picture = "cancel",
             .bind = bindTo<&FormKey::Button_No>()},
        };
        made.insert(made.end(), std::begin(others), std::end(others));
        return made;
    }();
    return specs;
}

FormKey::FormKey(ProgramState& state, Services& services, QWidget* parent)
    : QDialog(parent), m_state(state), m_services(services)
{
    // A fixed tool window without a close box, minimise or maximise button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("SETTING KEY"));
    buildControls();
    fixFormSize(this, clientWidthTwips, clientHeightTwips);
    connectHandlers();
    m_loaded = Form_Load();
}

void FormKey::buildControls()
{
    buildForm(this, controlTable());
    m_keyPalette = OptionKey[0]->palette();
    // When shown, the frame hides the rows behind it instead of letting them show through.
    // What it covers only in part goes too: half a key's name beside the frame is no name.
    FrameKey->setAutoFillBackground(true);
    for (auto* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect covered = control->geometry().intersected(FrameKey->geometry());
        // A pixel where two boxes meet is rounding of the layout.
        if (control != FrameKey && covered.width() > 1 && covered.height() > 1)
            m_underKeyFrame.append(control);
    }

    // Enter is refused as a binding and must not press a button either.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The box only listens for keys: nothing may put text into it, by paste, drop or input
    // method; the key presses themselves are taken by eventFilter() before it sees them.
    Text_Key->setReadOnly(true);
    Text_Key->setContextMenuPolicy(Qt::NoContextMenu);
    Text_Key->setAcceptDrops(false);
    Text_Key->installEventFilter(this);

    OptionPlay[0]->setChecked(true);

    setTabOrder(OptionPlay[0], OptionPlay[1]);
    setTabOrder(OptionPlay[1], OptionKey[0]);
    for (int slot = 1; slot < KeySlotCount; ++slot)
        setTabOrder(OptionKey[slot - 1], OptionKey[slot]);
    setTabOrder(OptionKey[KeySlotCount - 1], OptionControl);
    // After OptionControl, which stays usable during a capture, Tab leads back to the capture.
    setTabOrder(OptionControl, Text_Key);
    setTabOrder(Text_Key, Button_Ok);
    setTabOrder(Button_Ok, Button_No);
}

void FormKey::connectHandlers()
{
    for (int index = 0; index < PlayerCount; ++index) {
        connect(OptionPlay[index], &QPushButton::toggled, this, [this, index](bool checked) {
            if (checked)
                OptionPlay_Click(index);
        });
    }
    // A key button's Click comes with every change of its value, the user's click and the
    // code's reset after a capture alike, as a graphical check box raises it.
    for (int slot = 0; slot < KeySlotCount; ++slot) {
        connect(OptionKey[slot], &QPushButton::toggled, this,
                [this, slot](bool) { OptionKey_Click(slot); });
    }
    connect(OptionControl, &QPushButton::clicked, this, &FormKey::OptionControl_Click);
    connect(Button_Ok, &QPushButton::clicked, this, &FormKey::Button_Ok_Click);
    connect(Button_No, &QPushButton::clicked, this, &FormKey::Button_No_Click);
}

bool FormKey::Form_Load()
{
    m_state.CurrentPlayer = 0;
    const KeyFileAccess keyFile = OpenKeyFile(m_state);
    if (!keyFile.ok()) {
        m_services.messages.showMessage(keyFile.error, MessageService::Critical);
        return false;
    }
    LoadPlayerKeys(m_state, m_services.keyNames, keyFile.contents, 0);
    LoadPlayerKeys(m_state, m_services.keyNames, keyFile.contents, 1);
    ShowPlayerKeys();
    return true;
}

void FormKey::ShowPlayerKeys()
{
    const int player = m_state.CurrentPlayer;
    for (int slot = 0; slot < KeySlotCount; ++slot)
        OptionKey[slot]->setCaption(m_state.KeyNames[player][slot]);
    // A kind the emulator gave another meaning leaves the caption as it was.
    if (m_state.ControlKinds[player] == 0)
        OptionControl->setCaption(QStringLiteral("KEY"));
    else if (m_state.ControlKinds[player] == 1)
        OptionControl->setCaption(QStringLiteral("PAD"));
    markSharedKeys();
}

void FormKey::markSharedKeys()
{
    const int player = m_state.CurrentPlayer;
    for (int slot = 0; slot < KeySlotCount; ++slot) {
        const QList<KeySlot> sharing = slotsSharingKey(m_state, player, slot);
        QPalette palette = m_keyPalette;
        QString toolTip;
        if (!sharing.isEmpty()) {
            palette.setColor(QPalette::ButtonText, sharedKeyColour);
            QStringList others;
            for (const KeySlot& other : sharing)
                others.append(slotDescription(other));
            toolTip = QStringLiteral("SAME KEY AS %1").arg(others.join(QStringLiteral(", ")));
        }
        OptionKey[slot]->setPalette(palette);
        OptionKey[slot]->setToolTip(toolTip);
    }
}

void FormKey::showKeyFrame(bool shown)
{
    FrameKey->setVisible(shown);
    for (QWidget* control : m_underKeyFrame)
        control->setVisible(!shown);
}

void FormKey::EnableKeyButtons(bool enabled)
{
    for (QPushButton* button : OptionKey)
        button->setEnabled(enabled);
    for (QPushButton* button : OptionPlay)
        button->setEnabled(enabled);
}

void FormKey::OptionPlay_Click(int index)
{
    m_state.CurrentPlayer = static_cast<std::int16_t>(index);
    ShowPlayerKeys();
}

void FormKey::OptionControl_Click()
{
    const int player = m_state.CurrentPlayer;
    if (OptionControl->text() == QLatin1String("PAD")) {
        OptionControl->setCaption(QStringLiteral("KEY"));
        m_state.ControlKinds[player] = 0;
    } else {
        m_state.ControlKinds[player] = 1;
        OptionControl->setCaption(QStringLiteral("PAD"));
    }
}

void FormKey::OptionKey_Click(int index)
{
    // The reset of the button at the end of a capture raises this too, and must not start
    // another capture.
    if (m_state.KeyCaptureBusy)
        return;
    m_state.CurrentKeySlot = static_cast<std::int16_t>(index);
    showKeyFrame(!FrameKey->isVisibleTo(this));
    const bool capturing = FrameKey->isVisibleTo(this);
    EnableKeyButtons(!capturing);
    if (capturing) {
        Text_Key->clear();
        Text_Key->setFocus();
    }
}

void FormKey::Text_Key_KeyDown(int scanCode)
{
    if (isRefusedScanCode(scanCode))
        return;
    m_state.KeyCaptureBusy = true;
    showKeyFrame(!FrameKey->isVisibleTo(this));
    EnableKeyButtons(!FrameKey->isVisibleTo(this));
    const int player = m_state.CurrentPlayer;
    const int slot = m_state.CurrentKeySlot;
    const QString name =
        displayName(KeyNameForCode(m_state, m_services.keyNames, scanCode, slot, player));
    OptionKey[slot]->setCaption(name);
    OptionKey[slot]->setChecked(false);
    m_state.KeyNames[player][slot] = name;
    m_state.KeyCaptureBusy = false;

    markSharedKeys();
    // Hiding the frame sent the focus to whatever came next, possibly OK; the bound key's
    // button is where the user's eyes are.
    OptionKey[slot]->setFocus();
}

void FormKey::Text_Key_KeyPress(QKeyEvent* event)
{
    // No character reaches the box, nor any editing key: it stays empty.
    event->accept();
}

void FormKey::Button_Ok_Click()
{
    const QString error = writePlayerKeys(m_state);
    if (!error.isEmpty()) {
        // Stay open: closing would throw away every binding the user has just set.
        m_services.messages.showMessage(error, MessageService::Critical);
        return;
    }
    done(QDialog::Accepted);
}

void FormKey::Button_No_Click()
{
    done(QDialog::Rejected);
}

void FormKey::reject() {}

bool FormKey::padPressed(PadAction)
{
    return FrameKey->isVisibleTo(this);
}

void FormKey::closeEvent(QCloseEvent* event)
{
    // The window manager's close request, whatever the window asked for, is cancel.
    Button_No_Click();
    event->accept();
}

bool FormKey::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text_Key) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // While the box has the focus every key is a candidate binding, not a shortcut.
            event->accept();
            return true;
        case QEvent::KeyPress: {
            // Taken before the box's own handling, so that Tab and the arrow keys arrive here
            // as keys instead of moving the focus.
            auto* key = static_cast<QKeyEvent*>(event);
            Text_Key_KeyDown(ScanCodes::fromNativeScanCode(key->nativeScanCode()));
            Text_Key_KeyPress(key);
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
