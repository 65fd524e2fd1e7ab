#pragma once

class QWidget;
struct ProgramState;
struct Services;

// "PLAYER SETTING" of the main window: shows the key dialog modally over parent and returns
// when it has closed. When the key file is missing or cannot serve, the user is told and no
// dialog appears.
void showKeyDialog(ProgramState& state, Services& services, QWidget* parent);
