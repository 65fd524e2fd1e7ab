#include "pad/gui/pad_navigator.h"

#include "pad/gui/pad_navigation.h"
#include "pad/gui/pad_window.h"
#include "pad/pad_process.h"
#include "pad/pad_setting.h"
#include "platform/helper_program.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace {

// The key an open menu gets for an action of the pad: it is steered as the keyboard steers it.
int menuKeyOf(PadAction action)
{
    switch (action) {
    case PadAction::Up:
        return Qt::Key_Up;
    case PadAction::Down:
        return Qt::Key_Down;
    case PadAction::Left:
        return Qt::Key_Left;
    case PadAction::Right:
        return Qt::Key_Right;
    case PadAction::Accept:
    case PadAction::Start:
        return Qt::Key_Return;
    case PadAction::Cancel:
    case PadAction::Menu:
        return Qt::Key_Escape;
    default:
        return 0;
    }
}

} // namespace

PadNavigator::PadNavigator(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
    qApp->installEventFilter(this);
}

PadNavigator::~PadNavigator()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

qint64 PadNavigator::helperProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

bool PadNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (m_watching && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        m_watching = false;
        qApp->removeEventFilter(this);
        // The rest of the frame is painted and on the screen before a zero timer fires.
        QTimer::singleShot(0, this, &PadNavigator::start);
    }
    return false;
}

void PadNavigator::start()
{
    if (!PadSetting::isEnabled(m_settings.gamepadSetting()))
        return;
    m_process = std::make_unique<PadProcess>();
    connect(m_process.get(), &PadProcess::pressed, this, &PadNavigator::dispatch,
            Qt::QueuedConnection);
    m_process->start(helperProgramPath(QStringLiteral("vantrel-pad")),
                     {m_settings.settingsFolder() + QStringLiteral("gamecontrollerdb.txt")});
}

void PadNavigator::dispatch(PadAction action)
{
    // An open menu is steered like the keyboard steers it; another open pop-up (a drop-down
    // list) is left to the keys and the mouse.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        if (const int key = menuKeyOf(action)) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
        }
        return;
    }
    // Another program's window (the emulator's) has the pad then.
    QWidget* window = QApplication::activeWindow();
    const QWidget* modal = QApplication::activeModalWidget();
    if (!window || QApplication::activePopupWidget() || (modal && modal != window))
        return;
    if (auto* padWindow = dynamic_cast<PadWindow*>(window);
        padWindow && padWindow->padPressed(action))
        return;
    PadNavigation::navigateDialog(window, action);
}
