#!/usr/bin/python3
"""Finds and drives Sorvane's controls over the accessibility bus (AT-SPI), as a screen reader does.

    atspi.py PID COMMAND WINDOW ROLE NAME [ARG]
    atspi.py PID COMMAND WINDOW "ROLE in CONTAINER" NAME [ARG]

WINDOW is a regular expression matched against the whole title of one of the program's windows ("" or
".*" for any window: a sheet has no title); ROLE is the role name AT-SPI reads ("push button", "check box",
"radio button", "combo box", "list item", "table cell", "page tab", "text", ...); NAME is the control's
accessible name, matched whole, or "re:EXPR" for a regular expression, "desc:TEXT" for a control whose
description is TEXT, "@X,Y" for the one whose box holds that point of the screen. Where several controls
match, the first in reading order is used; "NAME#N" takes the N-th one (from 1). "ROLE in CONTAINER" looks
only inside the control named CONTAINER (a list, a pane).

Commands (exit status 0 on success, 1 when the control is not there or not in that state):
    press      its default action (a button's Press, a check box's Toggle, a menu item's Click)
    check      ticks a check box or chooses a radio button, unless it already is
    uncheck    unticks a check box, unless it already is unticked
    checked    succeeds when it is checked (ticked, chosen, pressed)
    enabled    succeeds when it is enabled
    select     selects an item (a row of a list, a cell of a table) through its list's selection
    selected   succeeds when the item is selected
    text       prints its text (a text field's content, else its name)
    set-text   replaces a text field's content with ARG
    count      prints how many controls match (NAME may be "re:.*")
    names      prints the names of the matching controls, one a line
    point      prints "x y", the control's centre on the screen (for a real gesture: drag, double click)
    points     prints the centres of all the matching controls, one a line, in reading order
    extents    prints "x y width height", the control's box on the screen
    focused    succeeds when it has the keyboard focus
    focus      gives the control the keyboard focus (so that keys go to it)
    rows       prints how many rows a list, table or tree has
    exists     succeeds when a matching control is there
    dump       prints the window's tree (ROLE and NAME are ignored): what a scenario can find
"""
import re
import sys

import pyatspi

# A list holds many rows: they are looked at as far as this, which is plenty for a scenario's windows.
MAX_CHILDREN = 400


def program(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def windows(app, title):
    pattern = re.compile(title)
    for window in app:
        try:
            if window is not None and pattern.fullmatch(window.name or ""):
                state = window.getState()
                if state.contains(pyatspi.STATE_SHOWING) or state.contains(pyatspi.STATE_VISIBLE):
                    yield window
        except Exception:
            continue


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, depth=0):
    """The node and its showing descendants, in reading order."""
    yield node, depth
    try:
        count = min(node.childCount, MAX_CHILDREN)
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        if not showing(child) and child.getRoleName() not in ("table cell", "list item", "tree item", "table row"):
            continue
        yield from walk(child, depth + 1)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def name_matcher(name):
    """A test of a node: by name, description or place."""
    if name.startswith("re:"):
        pattern = re.compile(name[3:])
        return lambda node: bool(pattern.fullmatch(node.name or ""))
    if name.startswith("desc:"):
        return lambda node: (node.description or "") == name[5:]
    if name.startswith("@"):
        px, py = (int(v) for v in name[1:].split(","))

        def holds(node):
            x, y, w, h = extents(node)
            return x <= px < x + w and y <= py < y + h
        return holds
    return lambda node: (node.name or "") == name


def split_index(name):
    found = re.fullmatch(r"(.*)#([0-9]+)", name, re.S)
    if found:
        return found.group(1), int(found.group(2))
    return name, 1


def matches(app, title, role, name):
    wanted = name_matcher(name)
    container = None
    if " in " in role:
        role, container = role.split(" in ", 1)
    result = []
    for window in windows(app, title):
        roots = [window]
        if container is not None:
            roots = [node for node, _ in walk(window) if (node.name or "") == container]
        for root in roots:
            for node, _ in walk(root):
                try:
                    if node is not root and node.getRoleName() == role and wanted(node):
                        result.append(node)
                except Exception:
                    continue
    return result


def state_of(node, state):
    return node.getState().contains(state)


def is_checked(node):
    return state_of(node, pyatspi.STATE_CHECKED) or state_of(node, pyatspi.STATE_PRESSED)


def do_action(node, preferred):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in preferred:
        for i, name in enumerate(names):
            if name.lower() == wanted:
                return action.doAction(i)
    if names:
        return action.doAction(0)
    raise RuntimeError("no action")


def press(node):
    do_action(node, ("press", "click", "toggle", "activate", "showmenu"))


def toggle(node):
    do_action(node, ("toggle", "press", "click"))


def select(node):
    """Selects an item through its list: the selection interface, else the table's row selection."""
    parent = node.parent
    while parent is not None:
        try:
            selection = parent.querySelection()
        except NotImplementedError:
            selection = None
        if selection is not None and node.parent == parent:
            return selection.selectChild(node.getIndexInParent())
        try:
            table = parent.queryTable()
        except NotImplementedError:
            table = None
        if table is not None:
            row = table.getRowAtIndex(node.getIndexInParent()) if node.parent == parent else -1
            if row < 0:
                raise RuntimeError("the item is not a row of its list")
            for other in list(table.getSelectedRows()):
                if other != row:
                    table.removeRowSelection(other)
            return table.addRowSelection(row)
        parent = parent.parent
    raise RuntimeError("the item is in no list")


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return node.name or ""


def dump(app, title):
    for window in windows(app, title):
        for node, depth in walk(window):
            try:
                states = []
                for state, word in ((pyatspi.STATE_CHECKED, "checked"), (pyatspi.STATE_SELECTED, "selected"),
                                    (pyatspi.STATE_ENABLED, None)):
                    has = state_of(node, state)
                    if word and has:
                        states.append(word)
                    if word is None and not has:
                        states.append("disabled")
                description = node.description or ""
                print("%s%s \"%s\"%s%s" % ("  " * depth, node.getRoleName(), node.name or "",
                                          " [" + ", ".join(states) + "]" if states else "",
                                          " (" + description + ")" if description else ""))
            except Exception as error:
                print("%s?? %s" % ("  " * depth, error))


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    pid, command, title = int(argv[1]), argv[2], argv[3]
    role = argv[4] if len(argv) > 4 else ""
    name = argv[5] if len(argv) > 5 else ""
    argument = argv[6] if len(argv) > 6 else ""
    app = program(pid)
    if app is None:
        print("process %d is not on the accessibility bus" % pid, file=sys.stderr)
        return 1
    if command == "dump":
        dump(app, title)
        return 0
    if command in ("count", "names", "points"):
        found = matches(app, title, role, name)
        if command == "count":
            print(len(found))
        for node in found if command != "count" else []:
            if command == "names":
                print(node.name or "")
            else:
                x, y, w, h = extents(node)
                print(x + w // 2, y + h // 2)
        return 0
    name, index = split_index(name)
    found = matches(app, title, role, name)
    if len(found) < index:
        if command != "exists":
            print("no %s named \"%s\" (#%d) in a window titled /%s/" % (role, name, index, title), file=sys.stderr)
        return 1
    node = found[index - 1]
    if command == "exists":
        return 0
    if command == "press":
        press(node)
    elif command == "check":
        if not is_checked(node):
            toggle(node)
    elif command == "uncheck":
        if is_checked(node):
            toggle(node)
    elif command == "checked":
        return 0 if is_checked(node) else 1
    elif command == "focused":
        return 0 if state_of(node, pyatspi.STATE_FOCUSED) else 1
    elif command == "enabled":
        return 0 if state_of(node, pyatspi.STATE_ENABLED) else 1
    elif command == "select":
        select(node)
    elif command == "selected":
        return 0 if state_of(node, pyatspi.STATE_SELECTED) else 1
    elif command == "text":
        print(text_of(node))
    elif command == "set-text":
        node.queryEditableText().setTextContents(argument)
    elif command == "point":
        x, y, w, h = extents(node)
        print(x + w // 2, y + h // 2)
    elif command == "extents":
        print(*extents(node))
    elif command == "focus":
        return 0 if node.queryComponent().grabFocus() else 1
    elif command == "rows":
        print(node.queryTable().nRows)
    else:
        print("unknown command %s" % command, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Exception as error:  # a control that went away under us is "not there"
        print("atspi: %s" % error, file=sys.stderr)
        sys.exit(1)
