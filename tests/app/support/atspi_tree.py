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
  atspi_tree.py describe APP ROLE NAME   prints the description of the first showing node with that role
                                         and name (exit 1 when there is none)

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


def describe(app, role, name):
    for _, node in walk(app):
        if node.getRoleName() == role and (node.name or "") == name:
            print(node.description or "")
            return 0
    print("no %s named %r" % (role, name), file=sys.stderr)
    return 1


def main(argv):
    dumping = argv[1:2] == ["dump"] and len(argv) in (3, 4) and argv[3:] in ([], ["--paths"])
    dumping_all = argv[1:2] == ["dump-all"] and len(argv) == 3
    acting = argv[1:2] in (["press"], ["describe"]) and len(argv) == 5
    if not dumping and not dumping_all and not acting:
        print(__doc__, file=sys.stderr)
        return 64
    app = find_app(argv[2])
    if app is None:
        return 2
    if dumping_all:
        return dump(app, False, showing_only=False)
    if dumping:
        return dump(app, len(argv) == 4)
    if argv[1] == "describe":
        return describe(app, argv[3], argv[4])
    return press(app, argv[3], argv[4])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
