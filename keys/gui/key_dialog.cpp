/*
 * Builds the dialog, which loads itself on construction, and skips exec() if that failed.
 */
#include "keys/gui/key_dialog.h"

#include "keys/gui/form_key.h"

void showKeyDialog(ProgramState& state, Services& services, QWidget* parent)
{
    FormKey form(state, services, parent);
    if (form.loaded())
        form.exec();
}
