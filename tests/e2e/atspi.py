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
    reveal     scrolls the control into sight (see below); fails when no scrolling brings it there
    point      reveals it, then prints "x y", the centre of its part in sight (for a real gesture: a drag,
               a double click)
    points     prints the centres of all the matching controls, one a line, in reading order (as they are:
               a control scrolled out of sight has its centre outside its list)
    extents    reveals it, then prints "x y width height", the control's box on the screen
    focused    succeeds when it has the keyboard focus
    focus      gives the control the keyboard focus (so that keys go to it)
    rows       prints how many rows a list, table or tree has
    tab-to     presses Tab (xdotool, to the window that has the keyboard focus) until the control has the
               keyboard focus, at most ARG times; after each Tab, waits until the control that had the
               focus has let it go (a busy program moves it late, and a Tab pressed meanwhile would go a
               control too far); prints how many Tabs it took
    exists     succeeds when a matching control is there
    dump       prints the window's tree (ROLE and NAME are ignored): what a scenario can find

A control is in sight when the part of its box that every one of its containers lets show is the box
itself, or at least as tall and as wide as the container that cuts it. Qt offers no scrolling over AT-SPI
(Component.ScrollTo), so a control out of sight is brought in by its list's own scrolling, as a person
does: the mouse wheel over the list's scroll bar (or over the list where it shows none), one notch at a
time, each waited for until the control has moved, up to the place where it shows. The display is the
one in $DISPLAY; xdotool moves the pointer there.
"""
import os
import re
import subprocess
import sys
import time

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


def walk(node, depth=0, max_depth=None):
    """The node and its showing descendants, in reading order (down to max_depth levels below it)."""
    yield node, depth
    if max_depth is not None and depth >= max_depth:
        return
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
        # A control taken away while the walk passes it (a row of a volume pulled out) is left out.
        try:
            if not showing(child) and child.getRoleName() not in ("table cell", "list item", "tree item", "table row"):
                continue
        except Exception:
            continue
        yield from walk(child, depth + 1, max_depth)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def intersect(a, b):
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return left, top, max(0, right - left), max(0, bottom - top)


def ancestors(node):
    """The node's containers up to its window, innermost first."""
    parent = node.parent
    while parent is not None:
        try:
            role = parent.getRoleName()
        except Exception:
            return
        if role == "application":
            return
        yield parent
        parent = parent.parent


def visible_box(node):
    """The part of the node's box that its containers let show, and the innermost one that cuts it."""
    box = extents(node)
    cut_by = None
    for container in ancestors(node):
        try:
            outer = extents(container)
        except Exception:
            continue
        if outer[2] <= 0 or outer[3] <= 0:
            continue
        clipped = intersect(box, outer)
        if clipped != box and cut_by is None:
            cut_by = container
        box = clipped
    return box, cut_by


def in_sight(node):
    box = extents(node)
    shown, cut_by = visible_box(node)
    if cut_by is None:
        return True
    # A control larger than its list shows at best as much of it as the list.
    outer = extents(cut_by)
    tall_enough = shown[3] == box[3] or shown[3] >= min(box[3], outer[3]) > 0
    wide_enough = shown[2] == box[2] or shown[2] >= min(box[2], outer[2]) > 0
    return tall_enough and wide_enough


def scroll_bars(container):
    """Showing scroll bars inside the container (its own, a level or two down)."""
    found = []
    for node, _ in walk(container, max_depth=3):
        try:
            if node.getRoleName() == "scroll bar":
                found.append(node)
        except Exception:
            continue
    return found


def wheel_at(x, y, button):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


REVEAL_NOTCHES = 60
# How long one notch of the wheel may take to be seen; a loaded machine is slow to draw, not wrong.
NOTCH_WAIT = 10.0 * int(os.environ.get("E2E_SLOWNESS_PERCENT", "100")) / 100


# How long a control's place must stay the same to be taken as where it rests (a box that opens, a list
# that scrolls, a sheet that slides move what they hold for a while).
STEADY_FOR = 0.4 * int(os.environ.get("E2E_SLOWNESS_PERCENT", "100")) / 100


def settle(node):
    """Waits until the node's place on the screen has stopped changing (at most NOTCH_WAIT)."""
    deadline = time.monotonic() + NOTCH_WAIT
    last = extents(node)
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = extents(node)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= STEADY_FOR:
            return


def scrolling_list(node, axis):
    """The innermost container of the node that shows on the screen with a scroll bar of that axis
    (vertical 1, horizontal 0), and the bar; (None, None) when there is none."""
    for container in ancestors(node):
        try:
            shown = visible_box(container)[0]
        except Exception:
            continue
        if shown[2] <= 0 or shown[3] <= 0:
            continue
        for bar in scroll_bars(container):
            bx, by, bw, bh = extents(bar)
            if bw > 0 and bh > 0 and (bh > bw) == (axis == 1):
                return container, bar
    return None, None


def reveal(node):
    """Scrolls the node into sight with the wheel of the list that scrolls it; False when it cannot.
    The wheel goes over that list's scroll bar: the innermost container that cuts the node may be a row
    still opening, itself out of sight, where a notch would fall beside the list."""
    for _ in range(REVEAL_NOTCHES):
        if in_sight(node):
            return True
        box = extents(node)
        shown, cut_by = visible_box(node)
        outer = visible_box(cut_by)[0]
        vertical = box[1] < outer[1] or box[1] + box[3] > outer[1] + outer[3]
        scroller, bar = scrolling_list(node, 1 if vertical else 0)
        if scroller is not None:
            outer = visible_box(scroller)[0]
        if box[1] < outer[1]:
            button = 4
        elif box[1] + box[3] > outer[1] + outer[3]:
            button = 5
        elif box[0] < outer[0]:
            button = 6
        else:
            button = 7
        if bar is not None:
            bx, by, bw, bh = extents(bar)
            x, y = bx + bw // 2, by + bh // 2
        else:
            x, y = outer[0] + outer[2] // 2, outer[1] + outer[3] // 2
        before = box
        wheel_at(x, y, button)
        deadline = time.monotonic() + NOTCH_WAIT
        while extents(node) == before:
            if time.monotonic() > deadline:
                return in_sight(node)  # the list is at its end
            time.sleep(0.05)
    return in_sight(node)


def focused_node(app, title):
    for window in windows(app, title):
        for node, _ in walk(window):
            try:
                if node is not window and state_of(node, pyatspi.STATE_FOCUSED):
                    return node
            except Exception:
                continue
    return None


def still_focused(node):
    try:
        return state_of(node, pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def tab_to(app, title, role, name, index, most):
    target = None
    for tabs in range(most + 1):
        if target is None:
            found = matches(app, title, role, name)
            target = found[index - 1] if len(found) >= index else None
        if target is not None and still_focused(target):
            print(tabs)
            return 0
        if tabs == most:
            break
        before = focused_node(app, title)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], check=True)
        deadline = time.monotonic() + NOTCH_WAIT
        while before is not None and still_focused(before) and time.monotonic() < deadline:
            time.sleep(0.05)
    print("Tab never brought the focus to the %s \"%s\" in %d presses" % (role, name, most), file=sys.stderr)
    return 1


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
            x, y, w, h = visible_box(node)[0]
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
    if command == "tab-to":
        name, index = split_index(name)
        return tab_to(app, title, role, name, index, int(argument or "150"))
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
    elif command == "reveal":
        return 0 if reveal(node) else 1
    elif command in ("point", "extents"):
        settle(node)
        if not reveal(node):
            print("the %s \"%s\" cannot be scrolled into sight" % (role, name), file=sys.stderr)
            return 1
        settle(node)
        if command == "point":
            x, y, w, h = visible_box(node)[0]
            print(x + w // 2, y + h // 2)
        else:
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
