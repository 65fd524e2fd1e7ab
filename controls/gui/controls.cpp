/*
 * Gives the program's controls their own drawing, keyboard handling and values. FormButton and
 * PathLabel both measure against CaptionFit::captionArea to cope with a text too long for them:
 * the button shrinks the font it paints with, the label shortens the text it shows and keeps the
 * whole path aside.
 */
#include "controls/gui/controls.h"

#include "controls/gui/caption_fit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

void drawFocusFrame(QWidget* paintedOn, const QRect& area)
{
    QPainter painter(paintedOn);
    painter.setPen(QPen(paintedOn->palette().color(QPalette::Highlight), 2));
    // The two-pixel pen is centred on the outline, so one pixel of inset keeps it within area: for
    // a width of 100 the outline runs from 1 to 99 and the pen covers 0 to 100.
    painter.drawRect(area.adjusted(1, 1, -1, -1));
}

FormButton::FormButton(QWidget* parent) : QPushButton(parent)
{
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in another
    // control could then press it.
    setAutoDefault(false);
    setDefault(false);
}

namespace {

bool isEnterThatClicks(const QKeyEvent& event)
{
    // The keypad's Enter arrives with KeypadModifier set, so that one is masked out; Shift, Ctrl
    // or Alt with Enter does not click.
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
    // Handled here because QPushButton ignores Enter once auto-default is off. Other keys, Space
    // among them, go on to the base class.
    if (isEnterThatClicks(*event)) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QFont FormButton::captionFont() const
{
    if (text().isEmpty())
        return font();
    // Fitting measures the text at size after size, so the result is kept until text, size or font
    // changes. The first call with a caption does the work, since m_fittedText starts empty.
    if (text() != m_fittedText || size() != m_fittedSize || font() != m_fittedFont) {
        m_fittedText = text();
        m_fittedSize = size();
        m_fittedFont = font();
        m_captionFont = CaptionFit::fittedFont(font(), this, {text()},
                                               CaptionFit::captionArea(this), Qt::AlignCenter);
    }
    return m_captionFont;
}

void FormButton::setLabelCaption(const QString& label)
{
    m_labelCaption = label;
    // Passing the present text through again rebuilds the accessible name, so the two setters may
    // be called in either order.
    setCaption(text());
}

void FormButton::setCaption(const QString& caption)
{
    if (!m_labelCaption.isEmpty()) {
        // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a caption
        // is left as it is.
        setAccessibleName(caption.isEmpty()
                              ? m_labelCaption
                              : QStringLiteral("%1: %2").arg(m_labelCaption, caption));
    }
    setText(caption);
}

void FormButton::paintEvent(QPaintEvent*)
{
    // As QPushButton paints itself, with the caption's font in the painter, which is the font
    // the style draws the caption in.
    QStylePainter stylePainter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFont caption = captionFont();
    stylePainter.setFont(caption);
    // The style lays the caption out with these metrics, so they have to belong to the font set in
    // the painter.
    option.fontMetrics = QFontMetrics(caption, this);
    stylePainter.drawControl(QStyle::CE_PushButton, option);
    // Ended first because drawFocusFrame opens a painter of its own, and a widget takes only one
    // at a time.
    stylePainter.end();
    // Picture buttons carry no text whose underline would show the focus: draw it plainly,
    // so a user on the keyboard sees where Space and Enter go.
    if (hasFocus())
        drawFocusFrame(this, rect());
}

PathLabel::PathLabel(QWidget* parent) : QLabel(parent)
{
    // Keeps a path that contains something like a tag from being shown as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void PathLabel::setPath(const QString& path)
{
    m_path = path;
    setToolTip(path);
    // A screen reader reads the whole path, not the one shortened to fit.
    setAccessibleName(path);
    showPath();
}

void PathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showPath();
}

void PathLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        showPath();
}

void PathLabel::showPath()
{
    // Shortens from m_path, not from the text shown, so a label that grows wider gets its lost
    // letters back.
    const int width = CaptionFit::captionArea(this).width();
    setText(QFontMetrics(font(), this).elidedText(m_path, Qt::ElideMiddle, width));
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
    // A number other than 1 or 2 clears the box.
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Replaces QCheckBox's own step, which goes through all three states and would let a click grey
// the box.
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
        // A one-pixel outline covers one pixel more than the rectangle's width and height, hence
        // the -1. In a box of 100 by 80 the border takes the outermost pixels and the picture the
        // 98 by 78 inside it.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        area.adjust(1, 1, -1, -1);
    }
    if (!m_picture.isNull())
        painter.drawPixmap(area, m_picture);
}
