#!/usr/bin/python3
"""Reads an application's accessibility tree as a screen reader does, and presses its nodes.

Run on the session bus where at-spi-bus-launcher runs (DBUS_SESSION_BUS_ADDRESS), with the Debian
python3-pyatspi:

  atspi_tree.py dump APP [--paths]       every showing node of APP's windows, one a line, in reading
                                         order: two spaces a level, then "role | name | states", and
                                         with --paths " | " and the node's object path (its identity)
  atspi_tree.py dump-all APP             the same, also the nodes that do not show, which have "hidden"
                                         among their states
  atspi_tree.py press APP ROLE NAME      runs the first action of the first node with that role and name
                                         (exit 1 when there is none)
  atspi_tree.py focus APP [PATH...]      the node that has the keyboard focus, as "role | name | states |
                                         x,y,w,h | inside | position | path": inside is 1 when its box lies
                                         within every ancestor's box (a reader and a sighted user both meet
                                         it), position is "index/count" among its parent's children of its
                                         role; then the box of each node at PATH (its current place), one a
                                         line as "PATH | x,y,w,h"; "none" when no node has the focus
  atspi_tree.py node APP PATH            the node at PATH (shown or not) as "role | name | states | x,y,w,h |
                                         inside | value": inside as for focus, value the node's current
                                         value (empty when it has none); "none" when no node is there
  atspi_tree.py describe APP ROLE NAME   prints the description of the first showing node with that role
                                         and name (exit 1 when there is none)
  atspi_tree.py inview APP PATH          prints 1 when the showing node at PATH lies within every ancestor's
                                         box (not scrolled or clipped out of sight), else 0
  atspi_tree.py listen APP               prints "listening", then "role | name" for each node of APP that
                                         starts to show, as a reader hears of it (Orca presents a
                                         notification then), until it is stopped

APP is the application's name on the bus (its executable's name). Exit 2: the application is not on the
bus (yet); the caller polls.
"""

import sys

import pyatspi

# States a reader tells the user about; the rest (enabled, sensitive, visible, showing...) are noise here.
SPOKEN_STATES = {
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_SELECTED: "selected",
    pyatspi.STATE_PRESSED: "pressed",
    pyatspi.STATE_EXPANDED: "expanded",
}

# Deeper than any real view: a guard against a broken tree that points back at itself.
MAX_DEPTH = 64


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name:
            return app
    return None


def states(node, mark_hidden=False):
    held = node.getState()
    words = [word for state, word in SPOKEN_STATES.items() if held.contains(state)]
    if mark_hidden and not held.contains(pyatspi.STATE_SHOWING):
        words.append("hidden")
    return ",".join(words)


def walk(node, depth=0, showing_only=True):
    """Yields (depth, node) for `node`'s showing subtree (or its whole subtree), depth first in child order."""
    if depth > MAX_DEPTH:
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        held = child.getState()
        # What is hidden is not read: a reader skips what does not show.
        if showing_only and not held.contains(pyatspi.STATE_SHOWING):
            continue
        yield depth, child
        yield from walk(child, depth + 1, showing_only)


def line(depth, node, paths, mark_hidden=False):
    name = (node.name or "").replace("\n", " ")
    text = "%s%s | %s | %s" % ("  " * depth, node.getRoleName(), name, states(node, mark_hidden))
    return text + " | " + node.path if paths else text


def dump(app, paths, showing_only=True):
    for depth, node in walk(app, showing_only=showing_only):
        print(line(depth, node, paths, not showing_only))
    return 0


def press(app, role, name):
    for _, node in walk(app):
        if node.getRoleName() == role and (node.name or "") == name:
            action = node.queryAction()
            if action.nActions == 0:
                print("no action on %s %r" % (role, name), file=sys.stderr)
                return 1
            return 0 if action.doAction(0) else 1
    print("no %s named %r" % (role, name), file=sys.stderr)
    return 1


def box(node):
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (x, y, w, h)
    except Exception:
        return None


def inside(node, rect):
    """Whether `rect` lies within the box of each of `node`'s ancestors that has one (one pixel spare)."""
    parent = node.parent
    depth = 0
    while parent is not None and depth < MAX_DEPTH:
        outer = box(parent)
        if outer is not None and outer[2] > 0 and outer[3] > 0:
            if (rect[0] < outer[0] - 1 or rect[1] < outer[1] - 1 or
                    rect[0] + rect[2] > outer[0] + outer[2] + 1 or rect[1] + rect[3] > outer[1] + outer[3] + 1):
                return False
        if parent.getRoleName() in ("frame", "window", "application"):
            break
        parent = parent.parent
        depth += 1
    return True


def position(node):
    parent = node.parent
    if parent is None:
        return "0/0"
    role = node.getRoleName()
    same = [parent.getChildAtIndex(i) for i in range(parent.childCount)]
    same = [child for child in same if child is not None and child.getRoleName() == role]
    index = next((i for i, child in enumerate(same) if child.path == node.path), -1)
    return "%d/%d" % (index + 1, len(same))


def focus(app, paths):
    found = None
    others = {}
    for _, node in walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED) and found is None:
            found = node
        if node.path in paths:
            others[node.path] = node
    if found is None:
        for _, node in walk(app, showing_only=False):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                found = node
                break
    if len(others) < len(paths):
        # A node asked about may be scrolled out of sight, which Qt may tell as not showing.
        for _, node in walk(app, showing_only=False):
            if node.path in paths:
                others[node.path] = node
    if found is None:
        print("none")
    else:
        rect = box(found) or (0, 0, 0, 0)
        print("%s | %s | %s | %d,%d,%d,%d | %d | %s | %s" % (
            found.getRoleName(), (found.name or "").replace("\n", " "), states(found), rect[0], rect[1],
            rect[2], rect[3], 1 if inside(found, rect) else 0, position(found), found.path))
    for path in paths:
        node = others.get(path)
        rect = box(node) if node is not None else None
        if rect is not None:
            print("%s | %d,%d,%d,%d" % (path, rect[0], rect[1], rect[2], rect[3]))
    return 0


def node_at(app, path):
    for _, node in walk(app, showing_only=False):
        if node.path == path:
            rect = box(node) or (0, 0, 0, 0)
            try:
                value = "%g" % node.queryValue().currentValue
            except Exception:  # no value interface on this node
                value = ""
            print("%s | %s | %s | %d,%d,%d,%d | %d | %s" % (
                node.getRoleName(), (node.name or "").replace("\n", " "), states(node), rect[0], rect[1],
                rect[2], rect[3], 1 if inside(node, rect) else 0, value))
            return 0
    print("none")
    return 0


def describe(app, role, name):
    for _, node in walk(app):
        if node.getRoleName() == role and (node.name or "") == name:
            print(node.description or "")
            return 0
    print("no %s named %r" % (role, name), file=sys.stderr)
    return 1


def in_view(app, path):
    for _, node in walk(app):
        if node.path == path:
            rect = box(node)
            print(1 if rect is not None and rect[2] > 0 and rect[3] > 0 and inside(node, rect) else 0)
            return 0
    print(0)
    return 0


def listen(app_name):
    def heard(event):
        try:
            source = event.source
            if not event.detail1 or source.getApplication().name != app_name:
                return
            # The name as it is now, not as this client first read it.
            source.clearCache()
            print("%s | %s" % (source.getRoleName(), (source.name or "").replace("\n", " ")), flush=True)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:showing")
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    dumping = argv[1:2] == ["dump"] and len(argv) in (3, 4) and argv[3:] in ([], ["--paths"])
    dumping_all = argv[1:2] == ["dump-all"] and len(argv) == 3
    focusing = argv[1:2] == ["focus"] and len(argv) >= 3
    acting = argv[1:2] in (["press"], ["describe"]) and len(argv) == 5
    noding = argv[1:2] == ["node"] and len(argv) == 4
    if argv[1:2] == ["listen"] and len(argv) == 3:
        return listen(argv[2])
    if argv[1:2] == ["inview"] and len(argv) == 4:
        app = find_app(argv[2])
        return 2 if app is None else in_view(app, argv[3])
    if not dumping and not dumping_all and not focusing and not acting and not noding:
        print(__doc__, file=sys.stderr)
        return 64
    app = find_app(argv[2])
    if app is None:
        return 2
    if dumping_all:
        return dump(app, False, showing_only=False)
    if focusing:
        return focus(app, argv[3:])
    if noding:
        return node_at(app, argv[3])
    if dumping:
        return dump(app, len(argv) == 4)
    if argv[1] == "describe":
        return describe(app, argv[3], argv[4])
    return press(app, argv[3], argv[4])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
