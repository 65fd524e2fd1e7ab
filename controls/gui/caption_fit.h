#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>

class QWidget;

// The windows are laid out in fixed boxes made for fonts of fixed metrics; the fonts here have
// others. A caption that would not fit its box is drawn in a smaller size of its font instead
// of being cut.
namespace CaptionFit {

// The smallest size a caption is shrunk to.
inline constexpr double MinimumPointSize = 6;

// The largest font, at most font's size, in which each of texts fits area when drawn on
// widget with flags (Qt::AlignmentFlag and Qt::TextWordWrap): its advance and its ink.
QFont fittedFont(const QFont& font, const QWidget* widget, const QStringList& texts,
                 const QRect& area, int flags);

// The part of widget in which its style draws its caption: a label's contents, the text
// beside a check box's mark, a button's contents, a combo box's field, a frame's title.
QRect captionArea(const QWidget* widget);

// The texts widget shows in captionArea: a combo box's every choice, another control's caption.
QStringList captions(const QWidget* widget);

// Gives widget the largest size of its font, up to fullSize's, in which its captions fit.
void fitCaptions(QWidget* widget, const QFont& fullSize);

} // namespace CaptionFit
