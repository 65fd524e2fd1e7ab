#!/usr/bin/python3
"""Reads the program's windows through the accessibility bus, as a screen reader does.

    accessible_tree.py window TITLE [ROW...]
        Waits for the window TITLE, prints its tree as a listener hears it and checks it:
        every control a listener can reach with Tab has a name, and not the value it holds
        (a list's choices, a text's contents); nothing the window does not show is in the tree;
        a drop-down list tells the choice it shows; each ROW, "role|name" or "role|name|more",
        is a control of the window, "more" its description or, for a drop-down list, its choice,
        and the window has no other control that takes the focus.
    accessible_tree.py message TITLE TEXT
        Waits for the message box TITLE and checks that a listener hears TEXT in it.
    accessible_tree.py focus NAME -- COMMAND...
        Runs COMMAND and checks that the focus then comes to a control named NAME that is
        shown: what a screen reader announces.
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

WAIT_SECONDS = 60
# Lists show their rows; a listener hears the rows one at a time, and these are enough to
# tell a list's name from its entries.
ROWS_LOOKED_AT = 50


def has_state(node, state):
    return node.get_state_set().contains(state)


def shown(node):
    return has_state(node, Atspi.StateType.SHOWING) and has_state(node, Atspi.StateType.VISIBLE)


def children(node):
    found = []
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            found.append(child)
    return found


def program():
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        if application.get_name() == "vantrel":
            return application
    return None


def wait_for_window(title, roles):
    deadline = time.time() + WAIT_SECONDS
    while time.time() < deadline:
        application = program()
        if application is not None:
            for window in children(application):
                if window.get_name() == title and window.get_role_name() in roles and shown(window):
                    return window
        time.sleep(0.2)
    application = program()
    windows = [] if application is None else [
        f"{w.get_name()} ({w.get_role_name()})" for w in children(application)]
    sys.exit(f"FAIL: no window '{title}' on the accessibility bus; the program has: {windows}")


def text_of(node):
    if "Text" not in node.get_interfaces():
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def values_of(node):
    """What the control holds, which must not stand for its name."""
    role = node.get_role_name()
    values = set()
    if role == "combo box":
        for part in children(node):
            values.update(row.get_name() for row in children(part)[:ROWS_LOOKED_AT])
    elif role in ("list", "table", "tree", "tree table", "list box"):
        values.update(row.get_name() for row in children(node)[:ROWS_LOOKED_AT])
    else:
        values.add(text_of(node))
    values.discard("")
    return values


def heard(node):
    """A node as a listener hears it: name, role, description, state."""
    name = node.get_name() or "(no name)"
    parts = [name, node.get_role_name()]
    description = node.get_description()
    if description and description != node.get_name():
        parts.append(description)
    if node.get_role_name() == "combo box" and text_of(node) != description:
        parts.append(text_of(node) or "(no choice heard)")
    if has_state(node, Atspi.StateType.CHECKED):
        parts.append("checked")
    if not has_state(node, Atspi.StateType.ENABLED):
        parts.append("dimmed")
    if has_state(node, Atspi.StateType.FOCUSED):
        parts.append("focused")
    return ", ".join(parts)


def walk(node, depth, problems, controls, heard_lines):
    heard_lines.append("  " * depth + heard(node))
    role = node.get_role_name()
    if not shown(node):
        problems.append(f"'{heard(node)}' is in the tree but not shown")
    if has_state(node, Atspi.StateType.FOCUSABLE) and has_state(node, Atspi.StateType.ENABLED):
        name = node.get_name()
        if not name:
            problems.append(f"a {role} takes the focus and has no name")
        elif name in values_of(node):
            problems.append(f"the {role} '{name}' is named by the value it holds")
        more = node.get_description()
        if role == "combo box":
            more = text_of(node)
            if more not in values_of(node):
                problems.append(f"the combo box '{name}' does not tell its choice")
        controls.append((role, name, more))
    # A drop-down list's choices are a window of their own, shown when it opens; a list's
    # rows are its contents, heard row by row.
    if role in ("combo box", "list", "table", "tree", "tree table", "list box"):
        return
    for child in children(node):
        walk(child, depth + 1, problems, controls, heard_lines)


def window_problems(window, expected):
    problems = []
    controls = []
    heard_lines = []
    walk(window, 0, problems, controls, heard_lines)
    for role, name, more in expected:
        matches = [c for c in controls if c[0] == role and c[1] == name]
        if not matches:
            problems.append(f"no {role} named '{name}'")
        elif more is not None and all(c[2] != more for c in matches):
            problems.append(f"the {role} '{name}' does not go on with '{more}'")
    for role, name, _ in controls:
        if not any(e[0] == role and e[1] == name for e in expected):
            problems.append(f"an unexpected {role} '{name}' takes the focus")
    return problems, heard_lines


def check_window(title, rows):
    expected = []
    for row in filter(None, rows):
        fields = row.split("|")
        expected.append((fields[0], fields[1], fields[2] if len(fields) > 2 else None))
    window = wait_for_window(title, ("dialog", "frame", "window"))
    # The window may still be taking in what was just done to it (a list brought to the
    # front, a key bound): it is read again until it reads right or the time is up.
    deadline = time.time() + WAIT_SECONDS / 3
    while True:
        problems, heard_lines = window_problems(window, expected)
        if not problems or time.time() > deadline:
            break
        time.sleep(0.3)
    print(f"--- {title}")
    print("\n".join(heard_lines))
    if problems:
        sys.exit("FAIL: " + title + ":\n  " + "\n  ".join(problems))


def check_message(title, text):
    box = wait_for_window(title, ("alert", "dialog"))
    print(f"--- {title}")
    said = [box.get_name(), box.get_description()]

    def gather(node, depth):
        print("  " * depth + heard(node))
        if node is not box and shown(node):
            said.append(node.get_name())
            said.append(text_of(node))
        for child in children(node):
            gather(child, depth + 1)

    gather(box, 0)
    if box.get_role_name() != "alert":
        sys.exit(f"FAIL: the message box '{title}' is a {box.get_role_name()}, not an alert")
    if not any(text in s for s in said if s):
        sys.exit(f"FAIL: the message box '{title}' does not say '{text}': it says {said}")


def check_focus(name, command):
    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            focused.append(event.source)

    listener = Atspi.EventListener.new(on_focus)
    listener.register("object:state-changed:focused")
    subprocess.run(command, check=True)
    context = GLib.MainContext.default()
    deadline = time.time() + WAIT_SECONDS
    while time.time() < deadline:
        while context.iteration(False):
            pass
        for node in focused:
            if node.get_name() == name and shown(node):
                print(f"announced: {heard(node)}")
                return
        time.sleep(0.05)
    sys.exit(f"FAIL: the focus did not come to '{name}'; it came to "
             f"{[heard(node) for node in focused]}")


def main(arguments):
    if len(arguments) >= 2 and arguments[0] == "window":
        check_window(arguments[1], arguments[2:])
    elif len(arguments) == 3 and arguments[0] == "message":
        check_message(arguments[1], arguments[2])
    elif len(arguments) >= 4 and arguments[0] == "focus" and arguments[2] == "--":
        check_focus(arguments[1], arguments[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
