#include "controls/gui/form_layout.h"

#include "controls/gui/caption_fit.h"
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/drive_list_box.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/form_accessibility.h"
#include "pictures/gui/pictures.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

#include <set>
#include <string>

namespace Twips {

int toPixels(int twips, const QWidget* widget)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return (twips * dpi + 720) / 1440;
}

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

// The option lists' boxes were drawn for a drop-down button of some 15 pixels and their longest
// choices at the windows' 8.25 point: the desktop style's wider button would leave the choices
// room only at a smaller size than every other control's text. Their button is drawn narrower,
// the choice given the room.
class OptionListStyle final : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect box = option->rect;
        const int button = Twips::toPixels(225, widget);
        const int inset = Twips::toPixels(30, widget);
        if (part == SC_ComboBoxArrow)
            return QRect(box.right() - button + 1, box.top(), button, box.height());
        return QRect(box.left() + inset, box.top() + inset, box.width() - button - inset,
                     box.height() - 2 * inset);
    }
};

QStyle* optionListStyle()
{
    // One for every option list, kept for the program's run as the application's style is.
    static QPointer<OptionListStyle> style;
    if (!style) {
        style = new OptionListStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

QWidget* createControl(const ControlSpec& control, QWidget* parent)
{
    const QString caption = control.caption ? QString::fromUtf8(control.caption) : QString();
    switch (control.kind) {
    case ControlKind::PictureButton:
    case ControlKind::OptionButton:
    case ControlKind::GraphicalCheckBox: {
        auto* button = new FormButton(parent);
        button->setText(caption);
        if (control.kind != ControlKind::PictureButton)
            button->setCheckable(true);
        button->setAutoExclusive(control.kind == ControlKind::OptionButton);
        return button;
    }
    case ControlKind::CheckBox:
        return new TriStateCheckBox(parent);
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->setStyle(optionListStyle());
        return combo;
    }
    case ControlKind::Label:
        return new QLabel(caption, parent);
    case ControlKind::PathLabel:
        return new PathLabel(parent);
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
    case ControlKind::TextView: {
        auto* view = new QPlainTextEdit(parent);
        view->setReadOnly(true);
        // Read-only text is still selected from the keyboard (Ctrl+A, then Ctrl+C), not only
        // with the mouse.
        view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        return view;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(true);
        return bar;
    }
    }
    return new QWidget(parent);
}

void applyAppearance(const ControlSpec& control, QWidget* widget)
{
    const QString caption = control.caption ? QString::fromUtf8(control.caption) : QString();
    if (auto* checkBox = qobject_cast<QCheckBox*>(widget))
        checkBox->setText(caption);
    if (control.toolTip) {
        const QString toolTip = QString::fromUtf8(control.toolTip);
        widget->setToolTip(toolTip);
        widget->setAccessibleName(toolTip);
    }
    if (control.picture) {
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setIcon(Pictures::icon(QString::fromUtf8(control.picture)));
            const int side = Twips::toPixels(control.twips.height(), widget);
            button->setIconSize(QSize(side, side) * 3 / 4);
        }
    }
    if (control.font.pointSize > 0) {
        QFont font = widget->font();
        font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
        font.setPointSizeF(control.font.pointSize);
        font.setBold(control.font.bold);
        font.setItalic(control.font.italic);
        widget->setFont(font);
    }
    if (control.foreground.isValid() || control.background.isValid()) {
        QPalette palette = widget->palette();
        if (control.foreground.isValid()) {
            for (QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, control.foreground);
        }
        if (control.background.isValid()) {
            palette.setColor(QPalette::Window, control.background);
            palette.setColor(QPalette::Base, control.background);
            widget->setAutoFillBackground(true);
        }
        widget->setPalette(palette);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setAlignment(control.alignment ? control.alignment : Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(control.kind == ControlKind::Label);
        if (control.border)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    if (auto* image = qobject_cast<ImageBox*>(widget))
        image->setBorder(control.border);
    widget->setGeometry(Twips::toPixels(control.twips, widget));
    widget->setVisible(control.visible);

    if (control.caption && control.kind != ControlKind::PictureButton)
        CaptionFit::fitCaptions(widget, widget->font());
}

// The option lists of a window are filled after it is built, and are fitted as their choices
// come: all in the size the longest choice of any of them allows, so that lists side by side
// do not differ in size.
void fitListsTogether(const QList<QComboBox*>& lists)
{
    QList<QFont> fullSizes;
    for (QComboBox* list : lists)
        fullSizes.append(list->font());
    for (QComboBox* list : lists) {
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list,
                         [lists, fullSizes] {
                             double size = 0;
                             for (qsizetype index = 0; index < lists.size(); ++index) {
                                 CaptionFit::fitCaptions(lists[index], fullSizes[index]);
                                 const double fitted = lists[index]->font().pointSizeF();
                                 size = index == 0 ? fitted : qMin(size, fitted);
                             }
                             for (QComboBox* list : lists) {
                                 QFont font = list->font();
                                 font.setPointSizeF(size);
                                 list->setFont(font);
                             }
                         });
    }
}

const ControlSpec* findSpec(std::span<const ControlSpec> specs, const char* name)
{
    for (const ControlSpec& row : specs) {
        if (qstrcmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

// The names a screen reader gives the controls, from the captions a sighted user reads beside
// them; once every control exists, since a label may come after the control it names.
void nameForScreenReaders(std::span<const ControlSpec> specs, const FormControls& controls)
{
    for (const ControlSpec& control : specs) {
        QWidget* widget = controls.widget(QString::fromUtf8(control.name));
        if (control.accessibleName)
            widget->setAccessibleName(QString::fromUtf8(control.accessibleName));
        if (!control.label)
            continue;
        const ControlSpec* label = findSpec(specs, control.label);
        Q_ASSERT_X(label && label->caption, "buildForm", "a control's label must have a caption");
        const QString caption =
            label && label->caption ? QString::fromUtf8(label->caption) : QString();
        auto* button = qobject_cast<FormButton*>(widget);
        if (control.toolTip)
            widget->setAccessibleDescription(caption);
        else if (button)
            button->setLabelCaption(caption);
        else
            widget->setAccessibleName(caption);
    }
}

} // namespace

namespace FormBinding {

void wrongType(const char* name, const char* type)
{
    qFatal("The window's table binds the control \"%s\" to a member that is no %s", name, type);
}

} // namespace FormBinding

const char* indexedControlName(const char* name, std::size_t index)
{
    // Nodes of a set stay where they are; the tables are built on the window thread.
    static std::set<std::string> names;
    const std::string made = std::string(name) + '(' + std::to_string(index) + ')';
    return names.insert(made).first->c_str();
}

FormControls buildForm(QWidget* form, std::span<const ControlSpec> specs)
{
    // A control without a font of its own shows the classic 8.25 point sans-serif: Liberation
    // Sans, whose letters are as wide as those of the Windows sans-serif the boxes were drawn
    // for, whatever the desktop's own font is; DejaVu Sans where it is missing. Latin text is
    // shown as it was designed, without kerning or ligatures: it is not shaped, which also
    // spares the first paint the shaping tables of every font.
    QFont formFont = form->font();
    formFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    formFont.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
    formFont.setPointSizeF(8.25);
    form->setFont(formFont);

    FormAccessibility::install();
    FormControls controls;
    QList<QComboBox*> lists;
    for (const ControlSpec& control : specs) {
        QWidget* parent =
            control.parent ? controls.widget(QString::fromUtf8(control.parent)) : form;
        Q_ASSERT_X(parent, "buildForm", "a control's frame must come first in the table");
        QWidget* widget = createControl(control, parent ? parent : form);
        widget->setObjectName(QString::fromUtf8(control.name));
        if (control.bind.bind)
            control.bind.bind(form, widget, control.name, control.bind.index);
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
        applyAppearance(control, widget);
        FormAccessibility::watchVisibility(widget);
        if (control.kind == ControlKind::ComboBox)
            lists.append(static_cast<QComboBox*>(widget));
        controls.insert(widget->objectName(), widget);
    }
    fitListsTogether(lists);
    nameForScreenReaders(specs, controls);
    return controls;
}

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
