#include "controls/gui/form_accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QKeySequence>

namespace {

// A window or a frame: its children are the controls it shows. Qt's own lists every child
// widget, the hidden ones with a state that says so, which a screen reader's walk of the
// window still comes across.
class ShownControlsAccessible : public QAccessibleWidget
{
public:
    ShownControlsAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    int childCount() const override { return int(shownControls().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = shownControls();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return int(shownControls().indexOf(qobject_cast<QWidget*>(child->object())));
    }

    QString text(QAccessible::Text text) const override
    {
        // A frame is named by its caption, as a sighted user reads it.
        if (text == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto* frame = qobject_cast<const QGroupBox*>(widget()))
                return frame->title();
        }
        return QAccessibleWidget::text(text);
    }

private:
    QList<QWidget*> shownControls() const
    {
        QList<QWidget*> shown;
        for (QObject* child : widget()->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control && !control->isWindow() && !control->isHidden())
                shown.append(control);
        }
        return shown;
    }
};

// A drop-down list, choice only. Qt's own gives it, on Linux, the choice it shows as its name,
// so that three lists of "Default" read alike; this one is named by its accessible name (the
// caption beside it) and shows the choice as its value and as its text, which is where a
// screen reader that finds a name of its own reads what the list shows. Its one child is the
// list of choices.
class OptionListAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit OptionListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return 1; }

    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text text) const override
    {
        switch (text) {
        case QAccessible::Name:
            if (!list()->accessibleName().isEmpty())
                return list()->accessibleName();
            return list()->currentText();
        case QAccessible::Value:
            return list()->currentText();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(text);
        }
    }

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(),
                QAccessibleActionInterface::pressAction()};
    }

    void doAction(const QString& action) override
    {
        if (action != QAccessibleActionInterface::showMenuAction() &&
            action != QAccessibleActionInterface::pressAction())
            return;
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The choice shown, as a text that cannot be edited nor selected.
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = list()->currentText();
        const qsizetype start = qBound(qsizetype(0), qsizetype(startOffset), shown.size());
        const qsizetype end =
            endOffset < 0 ? shown.size() : qBound(start, qsizetype(endOffset), shown.size());
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return int(list()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

QAccessibleInterface* formAccessible(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // The class names come most derived first: a message box has been given Qt's own
    // interface by its name before its base QDialog comes.
    if (className == QLatin1String("QDialog"))
        return new ShownControlsAccessible(widget, QAccessible::Dialog);
    if (className == QLatin1String("QGroupBox"))
        return new ShownControlsAccessible(widget, QAccessible::Grouping);
    if (className == QLatin1String("QComboBox")) {
        auto* list = qobject_cast<QComboBox*>(widget);
        if (list && !list->isEditable())
            return new OptionListAccessible(list);
    }
    return nullptr;
}

class VisibilityWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A control shown or hidden joins or leaves its window's children: told as a child
        // added or removed, so that a screen reader's copy of the window follows.
        const QEvent::Type type = event->type();
        if ((type == QEvent::ShowToParent || type == QEvent::HideToParent) &&
            QAccessible::isActive()) {
            QAccessibleEvent change(watched, type == QEvent::ShowToParent
                                                 ? QAccessible::ObjectCreated
                                                 : QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&change);
        }
        return false;
    }
};

} // namespace

namespace FormAccessibility {

void install()
{
    // Factories installed later are asked first: this one after QApplication's own.
    static const bool installed = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void watchVisibility(QWidget* control)
{
    static VisibilityWatch* const watch = new VisibilityWatch(QCoreApplication::instance());
    control->installEventFilter(watch);
}

} // namespace FormAccessibility
