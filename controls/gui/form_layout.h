#pragma once

#include <QColor>
#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <span>
#include <type_traits>

// The program's windows are laid out in twips (1/1440 inch) from one table per window.
// buildForm() turns such a table into widgets, so that each window states its controls once.

namespace Twips {
// Twips to pixels at the widget's logical DPI: 15 twips to a pixel at 96 DPI. Qt's high-DPI
// scaling then maps these device-independent pixels to the screen.
int toPixels(int twips, const QWidget* widget);
QRect toPixels(const QRect& twipsRect, const QWidget* widget);
QSize toPixels(const QSize& twipsSize, const QWidget* widget);
} // namespace Twips

enum class ControlKind
{
    PictureButton,     // push button showing a picture, named by its tooltip
    OptionButton,      // graphical option button: a push button that stays down, one per group
    GraphicalCheckBox, // a push button that stays down while its value is 1
    CheckBox,          // a check box with the states 0, 1 and the greyed 2
    ComboBox,          // drop-down list, choice only
    Label,
    PathLabel, // a directory on one line, elided in the middle when too long, as its tooltip
    Frame,     // a captioned frame holding other controls; hiding it hides them
    Image,     // a picture stretched to the control's size
    ListBox,
    DirListBox,
    FileListBox,
    DriveListBox,
    TextBox,
    TextView,    // read-only text of many lines, to be read, selected and copied
    ProgressBar, // how far a long task has come
};

struct ControlFont
{
    double pointSize = 0; // 0 keeps the form's font
    bool bold = false;
    bool italic = false;
};

// How a table row hands its control to the window that keeps it: a pointer member of the
// window, or an element of an array member, of the control's type. A control of another type
// ends the program with a message in every build, the first time the window is built. Made by
// bindTo<&Window::Member>() (an array's element: bindTo<&Window::Member>(index)) where the
// window's members may be named: in a table the window builds itself.
struct ControlBinding
{
    void (*bind)(QWidget* form, QWidget* control, const char* name, std::size_t index) = nullptr;
    std::size_t index = 0;
};

namespace FormBinding {

[[noreturn]] void wrongType(const char* name, const char* type);

template <typename Widget> Widget* typed(QWidget* control, const char* name)
{
    auto* found = qobject_cast<Widget*>(control);
    if (!found)
        wrongType(name, Widget::staticMetaObject.className());
    return found;
}

template <typename> struct MemberOf;
template <typename Form, typename Field> struct MemberOf<Field Form::*>
{
    using FormType = Form;
    using FieldType = Field;
};

} // namespace FormBinding

template <auto Member> constexpr ControlBinding bindTo(std::size_t index = 0)
{
    using Traits = FormBinding::MemberOf<decltype(Member)>;
    return {[](QWidget* form, QWidget* control, const char* name, std::size_t at) {
                auto& field = static_cast<typename Traits::FormType*>(form)->*Member;
                if constexpr (std::is_pointer_v<typename Traits::FieldType>) {
                    field = FormBinding::typed<std::remove_pointer_t<typename Traits::FieldType>>(
                        control, name);
                } else {
                    using Element =
                        std::remove_pointer_t<std::remove_reference_t<decltype(field[at])>>;
                    field[at] = FormBinding::typed<Element>(control, name);
                }
            },
            index};
}

// "name(index)", the name of a control of a control array, kept for the program's run so that
// a table built in a loop can name it.
const char* indexedControlName(const char* name, std::size_t index);

struct ControlSpec
{
    const char* name; // the control's name, also its objectName
    ControlKind kind;
    const char* parent; // the frame that holds it, or nullptr for the window itself
    QRect twips;        // left, top, width, height; relative to the parent
    const char* caption = nullptr;
    const char* toolTip = nullptr;
    const char* picture = nullptr; // picture name for Pictures::icon()
    QColor foreground = {};
    QColor background = {};
    ControlFont font = {};
    Qt::Alignment alignment = {};
    bool border = false;
    bool visible = true;
    // What a screen reader calls a control that no caption or tooltip of its own names: the
    // control whose caption stands beside it (a label, or the frame around it), or a name of
    // its own where nothing on the screen names it (a list). A button with a caption of its
    // own is called by both, "UP: Num 8"; a picture button keeps its tooltip as its name and
    // the label says which of its kind it is.
    const char* label = nullptr;
    const char* accessibleName = nullptr;
    ControlBinding bind = {}; // the window's member that keeps the control, if any
};

// The widgets built from a table, by control name.
class FormControls
{
public:
    void insert(const QString& name, QWidget* widget) { m_widgets.insert(name, widget); }
    QWidget* widget(const QString& name) const { return m_widgets.value(name); }

    // The control of that name and type. A name the table does not have, or a control of
    // another type, ends the program with a message in every build: a misspelt name shows
    // the first time the window is built, not as a null pointer later.
    template <typename Widget> Widget* get(const char* name) const
    {
        auto* found = qobject_cast<Widget*>(widget(QString::fromUtf8(name)));
        if (!found)
            qFatal("The window's table has no control \"%s\" of type %s", name,
                   Widget::staticMetaObject.className());
        return found;
    }

private:
    QHash<QString, QWidget*> m_widgets;
};

// Creates the controls of specs on form, in table order; a control's parent frame must stand
// before it in the table.
FormControls buildForm(QWidget* form, std::span<const ControlSpec> specs);

// Gives the window the fixed client size of the given twips and centres it on its screen.
void fixFormSize(QWidget* form, int widthTwips, int heightTwips);
