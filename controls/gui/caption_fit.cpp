/*
 * Finds the largest font size at which a widget's captions stay inside the box its style draws
 * them in. fitCaptions drives the rest: it puts the widget back to the full size, collects its
 * texts and its caption area, and lets fittedFont step the size down until every text passes the
 * test. Nothing is remembered between calls, so a fit does not follow later changes of text or
 * size.
 */
#include "controls/gui/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOption>

namespace CaptionFit {
namespace {

bool fits(const QFont& font, const QWidget* widget, const QString& text, const QRectF& area,
          int flags)
{
    const QFontMetricsF metrics(font, const_cast<QWidget*>(widget));
    const QRectF extent = metrics.boundingRect(area, flags, text);
    // Half a pixel either way is rounding; an italic's last letter leans out past its advance
    // and is cut by the box like any other part of the text.
    const QRectF allowed = area.adjusted(-0.5, -0.5, 0.5, 0.5);
    if (!allowed.contains(extent))
        return false;
    // Wrapped text is judged by its layout rectangle alone: tightBoundingRect breaks no lines and
    // would measure the text as one long line.
    if (flags & Qt::TextWordWrap)
        return true;
    // The ink is measured from the text's origin, so it is moved to where the layout begins. Only
    // its sides are tested, with one pixel to spare in all: in an area from 0 to 100 the ink may
    // run from -1 to 101.
    const QRectF ink = metrics.tightBoundingRect(text).translated(extent.left(), 0);
    return ink.left() >= allowed.left() - 0.5 && ink.right() <= allowed.right() + 0.5;
}

} // namespace

QFont fittedFont(const QFont& font, const QWidget* widget, const QStringList& texts,
                 const QRect& area, int flags)
{
    QFont candidate = font;
    // A 7 point font is tried at 7, 6.75, 6.5, 6.25 and 6. When none fits, the last size tried is
    // returned and the text may still be cut. A font below the minimum, or one sized in pixels,
    // whose point size is -1, skips the loop and comes back unchanged.
    for (double size = font.pointSizeF(); size >= MinimumPointSize; size -= 0.25) {
        candidate.setPointSizeF(size);
        bool all = true;
        for (const QString& text : texts) {
            if (!text.isEmpty() && !fits(candidate, widget, text, area, flags)) {
                all = false;
                break;
            }
        }
        if (all)
            return candidate;
    }
    return candidate;
}

QRect captionArea(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        const int margin = label->margin();
        return label->contentsRect().adjusted(margin, margin, -margin, -margin);
    }
    if (auto* checkBox = qobject_cast<const QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(checkBox);
        option.text = checkBox->text();
        return checkBox->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, checkBox);
    }
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        // initFrom fills in only what all widgets have, such as the rectangle and the font
        // metrics; what is particular to a combo box has to be set by hand.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The style draws the choice one pixel in from either side of the field.
        return combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .adjusted(1, 0, -1, 0);
    }
    if (auto* frame = qobject_cast<const QGroupBox*>(widget)) {
        // The title starts where the style puts it and may run to the frame's right edge.
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, frame);
        // The style sizes the label rectangle by the title's own width, so testing against it
        // unwidened would compare the title with itself.
        return QRect(title.topLeft(), QPoint(frame->rect().right(), title.bottom()));
    }
    return widget->contentsRect();
}

QStringList captions(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return {label->text()};
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return {button->text()};
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        // All choices are measured, not just the current one, so the font keeps its size when the
        // user picks another.
        QStringList choices;
        for (int index = 0; index < combo->count(); ++index)
            choices.append(combo->itemText(index));
        return choices;
    }
    if (auto* frame = qobject_cast<const QGroupBox*>(widget))
        return {frame->title()};
    return {};
}

void fitCaptions(QWidget* widget, const QFont& fullSize)
{
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    else if (qobject_cast<const QPushButton*>(widget))
        flags = Qt::AlignCenter;
    // Measured in the full size: the area of a check box or a frame's title depends on the font.
    QFont font = widget->font();
    // Going back to the full size also lets a caption that was shrunk earlier grow again. Only the
    // size is taken from fullSize; family, weight and slant stay the widget's own.
    font.setPointSizeF(fullSize.pointSizeF());
    widget->setFont(font);
    widget->setFont(fittedFont(font, widget, captions(widget), captionArea(widget), flags));
}

} // namespace CaptionFit
