/*
 * Turns a table of control descriptions into Qt child widgets with positions given in twips, 1440
 * to the inch. buildForm sets the form's font, then for each entry in table order creates the
 * widget, gives it the form's look if it sits in a frame, applies the entry's own settings and
 * records it by name. That record is also how later entries find their frame, so the order of the
 * table matters. fixFormSize uses the same twips conversion for the window itself and centres it
 * on its screen.
 */
#include "platform/form_layout.h"

#include "platform/controls.h"
#include "platform/dir_list_box.h"
#include "platform/drive_list_box.h"
#include "platform/file_list_box.h"
#include "platform/pictures.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace Twips {

// Adding 720, half the divisor, rounds a positive length to the nearest pixel where plain integer
// division would cut it off: 1000 twips at 96 dpi give 96720 / 1440 = 67. Without a widget, 96 dpi
// is assumed.
int toPixels(int twips, const QWidget* widget)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return (twips * dpi + 720) / 1440;
}

// Position and size are rounded separately, so a right edge can differ by a pixel from a
// neighbour's left: at 96 dpi, x 100 and width 100 end at 7 + 7 = 14, while x 200 gives 13.
QRect toPixels(const QRect& twipsRect, const QWidget* widget)
{
    return {toPixels(twipsRect.x(), widget), toPixels(twipsRect.y(), widget),
            toPixels(twipsRect.width(), widget), toPixels(twipsRect.height(), widget)};
}

QSize toPixels(const QSize& twipsSize, const QWidget* widget)
{
    return {toPixels(twipsSize.width(), widget), toPixels(twipsSize.height(), widget)};
}

} // namespace Twips

namespace {

QWidget* createControl(const ControlSpec& spec, QWidget* parent)
{
    const QString caption = spec.caption ? QString::fromUtf8(spec.caption) : QString();
    switch (spec.kind) {
    case ControlKind::PictureButton:
    case ControlKind::OptionButton:
    case ControlKind::GraphicalCheckBox: {
        auto* button = new FormButton(parent);
        button->setText(caption);
        if (spec.kind != ControlKind::PictureButton)
            button->setCheckable(true);
        // Qt makes auto-exclusive buttons exclude one another within the same parent, so the frame
        // an option button sits in decides its group.
        button->setAutoExclusive(spec.kind == ControlKind::OptionButton);
        return button;
    }
    // The caption is left to applyAppearance, which sets it on every QCheckBox.
    case ControlKind::CheckBox:
        return new TriStateCheckBox(parent);
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        return combo;
    }
    case ControlKind::Label:
        return new QLabel(caption, parent);
    case ControlKind::Frame:
        return new QGroupBox(caption, parent);
    case ControlKind::Image:
        return new ImageBox(parent);
    case ControlKind::ListBox:
        return new ListBox(parent);
    case ControlKind::DirListBox:
        return new DirListBox(parent);
    case ControlKind::FileListBox:
        return new FileListBox(parent);
    case ControlKind::DriveListBox:
        return createDriveListBox(parent);
    case ControlKind::TextBox:
        return new QLineEdit(parent);
    }
    // Reached only by a kind that has no case above; callers still get a widget, not null.
    return new QWidget(parent);
}

void applyAppearance(const ControlSpec& spec, QWidget* widget)
{
    const QString caption = spec.caption ? QString::fromUtf8(spec.caption) : QString();
    if (auto* checkBox = qobject_cast<QCheckBox*>(widget))
        checkBox->setText(caption);
    if (spec.toolTip) {
        const QString toolTip = QString::fromUtf8(spec.toolTip);
        widget->setToolTip(toolTip);
        widget->setAccessibleName(toolTip);
    }
    if (spec.picture) {
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setIcon(Pictures::icon(QString::fromUtf8(spec.picture)));
            // The icon takes three quarters of the button's height: 375 twips at 96 dpi are 25
            // pixels, giving a 19 pixel icon.
            const int side = Twips::toPixels(spec.twips.height(), widget);
            button->setIconSize(QSize(side, side) * 3 / 4);
        }
    }
    if (spec.font.pointSize > 0) {
        QFont font = widget->font();
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(spec.font.pointSize);
        font.setBold(spec.font.bold);
        font.setItalic(spec.font.italic);
        widget->setFont(font);
    }
    if (spec.foreground.isValid() || spec.background.isValid()) {
        QPalette palette = widget->palette();
        // Widget classes draw their text with different palette roles, so the colour goes into all
        // three.
        if (spec.foreground.isValid()) {
            for (QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, spec.foreground);
        }
        if (spec.background.isValid()) {
            palette.setColor(QPalette::Window, spec.background);
            palette.setColor(QPalette::Base, spec.background);
            // Without this, a child such as a label would let its parent's background show.
            widget->setAutoFillBackground(true);
        }
        widget->setPalette(palette);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setAlignment(spec.alignment ? spec.alignment : Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        if (spec.border)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    if (auto* image = qobject_cast<ImageBox*>(widget))
        image->setBorder(spec.border);
    widget->setGeometry(Twips::toPixels(spec.twips, widget));
    // An explicit hide survives the showing of the form; a control set visible appears together
    // with the form.
    widget->setVisible(spec.visible);
}

} // namespace

FormControls buildForm(QWidget* form, std::span<const ControlSpec> specs)
{
    // A control without a font of its own shows the classic 8.25 point sans-serif.
    QFont formFont = form->font();
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPointSizeF(8.25);
    form->setFont(formFont);

    FormControls controls;
    for (const ControlSpec& spec : specs) {
        QWidget* parent = spec.parent ? controls.widget(QString::fromUtf8(spec.parent)) : form;
        Q_ASSERT_X(parent, "buildForm", "a control's frame must come first in the table");
        // With assertions compiled out, a control whose frame isn't found lands directly on the
        // form.
        QWidget* widget = createControl(spec, parent ? parent : form);
        widget->setObjectName(QString::fromUtf8(spec.name));
        if (parent != form) {
            // A control in a frame takes the window's font and colours, not the frame's: set
            // them as explicit values, or Qt would let the frame's shine through.
            QFont font = form->font();
            font.setResolveMask(QFont::AllPropertiesResolved);
            widget->setFont(font);
            QPalette palette = form->palette();
            palette.setResolveMask(~QPalette::ResolveMask(0));
            widget->setPalette(palette);
        }
        // Must follow the inherited font and palette, since it changes only what the entry
        // specifies and would otherwise be overwritten.
        applyAppearance(spec, widget);
        controls.insert(widget->objectName(), widget);
    }
    return controls;
}

// Centres within the area left free by panels: a 400 by 300 form in 1920 by 1040 at the origin
// moves to (759, 369). With no screen, the position stays as it is.
void fixFormSize(QWidget* form, int widthTwips, int heightTwips)
{
    const QSize size = Twips::toPixels(QSize(widthTwips, heightTwips), form);
    form->setFixedSize(size);
    if (const QScreen* screen =
            form->screen() ? form->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        form->move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}
