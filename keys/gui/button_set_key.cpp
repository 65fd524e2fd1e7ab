/*
 * Runs the key-binding dialog modally, unless its constructor could not load the key file.
 */
#include "keys/gui/button_set_key.h"

#include "keys/gui/form_key.h"

void ButtonSetKey_Click(ProgramState& state, Services& services, QWidget* parent)
{
    FormKey form(state, services, parent);
    if (form.loaded())
        form.exec();
}
