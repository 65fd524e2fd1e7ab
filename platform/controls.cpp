/*
 * Adapts three Qt widgets: a push button that Enter clicks though it is never a dialog's default,
 * a check box read and set as a number, and a stretched picture. The button's key test and key
 * handler share one helper for Enter, so what is reported and what happens agree. The picture's
 * setters only store and request a repaint.
 */
#include "platform/controls.h"

#include <QKeyEvent>
#include <QPainter>

FormButton::FormButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
}

namespace {

// The keypad's Enter carries KeypadModifier, so that bit is masked off first; Ctrl+Enter still
// fails the test.
bool isEnterThatClicks(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           !event.isAutoRepeat() && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool FormButton::isPressedBy(const QKeyEvent& event)
{
    if (isEnterThatClicks(event))
        return true;
    return (event.key() == Qt::Key_Space || event.key() == Qt::Key_Select) && !event.isAutoRepeat();
}

void FormButton::keyPressEvent(QKeyEvent* event)
{
    // QPushButton clicks on Enter only for default or auto-default buttons, which the constructor
    // turned off.
    if (isEnterThatClicks(*event)) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void FormButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    // Picture buttons carry no text whose underline would show the focus: draw it plainly,
    // so a user on the keyboard sees where Space and Enter go.
    if (hasFocus()) {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The 2-pixel pen reaches one pixel either side of the line, so a 100x30 button gets a
        // 98x28 rectangle and nothing is clipped.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

TriStateCheckBox::TriStateCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setTristate(true);
}

int TriStateCheckBox::value() const
{
    switch (checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    return 0;
}

void TriStateCheckBox::setValue(int value)
{
    // Values other than 1 and 2 clear the box.
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void TriStateCheckBox::nextCheckState()
{
    // A greyed box counts as not ticked, so a click ticks it.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void ImageBox::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void ImageBox::setBorder(bool border)
{
    m_border = border;
    update();
}

void ImageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect area = rect();
    if (m_border) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        area.adjust(1, 1, -1, -1);
    }
    if (!m_picture.isNull())
        painter.drawPixmap(area, m_picture);
}
