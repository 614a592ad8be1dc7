#!/usr/bin/env python3
"""What a screen reader finds in the running program, read over AT-SPI (the accessibility bus
of the session): the program's windows, lists, list items and buttons with their names.

  atspi_history.py dump [PID]          every window's tree, one line per object, with the
                                       states a user hears in braces (checked, selected, focused)
  atspi_history.py rows PID            the names of the main window's history rows
  atspi_history.py focus PID           role and name of the object that has the focus
  atspi_history.py focused PID         role and name of every object that says it has the focus
  atspi_history.py active PID          the title of the program's window that is active (the
                                       one its keys go to), if one is
  atspi_history.py unnamed PID ROOT    controls without a name under the window titled ROOT:
                                       buttons, list items and whatever takes the focus (one
                                       line each; nothing when all are named)
  atspi_history.py press PID NAME [ROLE]  performs the first action of the object named NAME
  atspi_history.py where PID NAME [ROLE]  the screen position of the middle of the object named
                                       NAME ("X Y"), for a pointer click
  atspi_history.py watch PID SECONDS   prints the program's focus and checked-state events for
                                       SECONDS seconds, one line each ("ready" once listening)
  atspi_history.py scrolled PID TITLE  how far the first scroll bar shown in a window titled
                                       TITLE is scrolled (its value)
  atspi_history.py cards PID TITLE     the names of the items of the first list shown in the
                                       window titled TITLE that holds items (one line each)
  atspi_history.py tabs PID [MOST]     presses Tab in the active window until the focus comes
                                       back to where the first Tab took it (at most MOST times,
                                       40 when not given): the role and name of each stop as the
                                       program announces it, one line each, the focus before the
                                       first Tab first
  atspi_history.py about PID NAME [ROLE]  each showing object named NAME: role, name,
                                       description, states (also expandable and expanded) and
                                       the names of its actions, tab-separated, one line each
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The roles a user reaches by keyboard or by pointer that must say what they are.
NAMED_ROLES = {"push button", "toggle button", "check box", "list item", "page tab"}


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and (pid is None or app.get_process_id() == pid):
            return app
    return None


def walk(node, depth=0, limit=40):
    """Yields (depth, node) for the node and everything under it that is not hidden."""
    if node is None or depth > limit:
        return
    yield depth, node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(min(count, 400)):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def role(node):
    try:
        return node.get_role_name()
    except Exception:
        return "?"


def name(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def showing(node):
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.SHOWING) or states.contains(Atspi.StateType.VISIBLE)
    except Exception:
        return False


# The states a screen reader announces, in the order the dump lists them.
HEARD_STATES = [("checked", Atspi.StateType.CHECKED), ("selected", Atspi.StateType.SELECTED),
                ("focused", Atspi.StateType.FOCUSED)]


# Beside those, what a control that shows and hides a section says of itself.
ABOUT_STATES = HEARD_STATES + [("expandable", Atspi.StateType.EXPANDABLE),
                               ("expanded", Atspi.StateType.EXPANDED)]


def heard_states(node, heard=HEARD_STATES):
    try:
        states = node.get_state_set()
    except Exception:
        return []
    return [word for word, state in heard if states.contains(state)]


def actions(node):
    """The names of the object's actions, not localized ("press", "toggle", ...)."""
    import warnings
    try:
        with warnings.catch_warnings():
            # The one way to the name that is not translated.
            warnings.simplefilter("ignore", DeprecationWarning)
            return [node.get_action_name(i) for i in range(node.get_n_actions())]
    except Exception:
        return []


def focusable(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.FOCUSABLE)
    except Exception:
        return False


def is_ancestor(node, other):
    try:
        parent = other.get_parent()
        while parent is not None:
            if parent == node:
                return True
            parent = parent.get_parent()
    except Exception:
        pass
    return False


def window(app, title):
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and name(child) == title:
            return child
    return None


def windows(app, title):
    found = []
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and name(child) == title:
            found.append(child)
    return found


def history_list(app):
    """The main window's history list: the list whose items are the history rows."""
    main = window(app, "Wrenmantle")
    if main is None:
        return None
    for _, node in walk(main):
        if role(node) == "list" and showing(node) and node.get_child_count() > 0:
            first = node.get_child_at_index(0)
            if role(first) == "list item":
                return node
    return None


def focus_holders(app):
    """The objects that say they have the focus, only the innermost of each chain (a list has the
    focus together with its current item)."""
    found = []
    for i in range(app.get_child_count()):
        for _, node in walk(app.get_child_at_index(i)):
            if "focused" in heard_states(node) and role(node) not in ("frame", "window"):
                found = [f for f in found if not is_ancestor(f, node)]
                found.append(node)
    return found


def stop(app):
    """The object the keyboard is on, as "role<TAB>name". A nameless filler inside an object
    that has the focus too is that object's inside (the viewport of a text field): the object
    stands for it."""
    holders = []
    for node in focus_holders(app):
        try:
            parent = node.get_parent()
        except Exception:
            parent = None
        if (role(node) == "filler" and not name(node) and parent is not None
                and "focused" in heard_states(parent)):
            node = parent
        holders.append(node)
    return " | ".join("%s\t%s" % (role(n), name(n)) for n in holders), [
        n.path for n in holders]


def tabs(app, pid, most):
    """Presses Tab until the focus is back on the stop the first Tab reached; prints each stop as
    the program announces it (its focus event), which is what a screen reader says."""
    from gi.repository import GLib

    heard = []

    def announced(event):
        try:
            if event.source.get_process_id() == pid and (
                    event.type.startswith("focus") or event.detail1 == 1):
                heard.append(event.source)
        except Exception:
            pass

    listener = Atspi.EventListener.new(announced)
    for kind in ("focus:", "object:state-changed:focused"):
        listener.register(kind)
    context = GLib.MainContext.default()
    text, where = stop(app)
    print(text, flush=True)
    first = None
    for _ in range(most):
        del heard[:]
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], check=True)
        # The focus moves on the program's own time: its announcement is waited for, 5 s at the
        # most (a stop that is the only one announces nothing, and stays where it is).
        deadline = time.time() + 5
        while time.time() < deadline and not heard:
            context.iteration(False) or time.sleep(0.02)
        settle = time.time() + 0.2
        while time.time() < settle:
            context.iteration(False) or time.sleep(0.02)
        if heard:
            node = heard[-1]
            text, where = "%s\t%s" % (role(node), name(node)), [node.path]
        if first is None:
            first = where
        elif where == first:
            return 0
        print(text, flush=True)
    print("the focus did not come back within %d presses of Tab" % most, file=sys.stderr)
    return 1


def watch(pid, seconds):
    """Prints each focus move and checked-state change of the program with the given pid."""
    from gi.repository import GLib

    def heard(event):
        try:
            source = event.source
            if source.get_process_id() != pid:
                return
            print("%s\t%s\t%s\t%d" % (event.type, role(source), name(source)[:120],
                                        event.detail1), flush=True)
        except Exception:
            pass

    listener = Atspi.EventListener.new(heard)
    for kind in ("focus:", "object:state-changed:focused", "object:state-changed:checked"):
        listener.register(kind)
    print("ready", flush=True)
    GLib.timeout_add(int(seconds * 1000), lambda: Atspi.event_quit() or False)
    Atspi.event_main()
    return 0


def main():
    command = sys.argv[1]
    pid = int(sys.argv[2]) if len(sys.argv) > 2 else None
    app = application(pid)
    if app is None:
        print("no application on the accessibility bus", file=sys.stderr)
        return 1
    if command == "dump":
        for i in range(app.get_child_count()):
            for depth, node in walk(app.get_child_at_index(i)):
                if showing(node):
                    states = heard_states(node)
                    print("%s(%r, %r)%s" % ("  " * depth, role(node), name(node)[:120],
                                            " {%s}" % ", ".join(states) if states else ""))
        return 0
    if command == "rows":
        rows = history_list(app)
        if rows is None:
            print("no history list", file=sys.stderr)
            return 1
        for i in range(rows.get_child_count()):
            print(name(rows.get_child_at_index(i)))
        return 0
    if command == "focus":
        # The deepest focused object: a list has the focus together with its current item.
        found = None
        for i in range(app.get_child_count()):
            for _, node in walk(app.get_child_at_index(i)):
                try:
                    if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                        found = node
                except Exception:
                    continue
        if found is not None:
            print("%s\t%s" % (role(found), name(found)))
        return 0
    if command == "active":
        for i in range(app.get_child_count()):
            node = app.get_child_at_index(i)
            try:
                if node.get_state_set().contains(Atspi.StateType.ACTIVE):
                    print(name(node))
            except Exception:
                continue
        return 0
    if command == "focused":
        for node in focus_holders(app):
            print("%s\t%s" % (role(node), name(node)))
        return 0
    if command == "scrolled":
        # Sheets may share their title with the sheet they open over.
        for root in windows(app, sys.argv[3]):
            for _, node in walk(root):
                if role(node) == "scroll bar" and showing(node):
                    print(int(node.get_current_value()))
                    return 0
        print("no scroll bar shown in %r" % sys.argv[3], file=sys.stderr)
        return 1
    if command == "cards":
        for root in windows(app, sys.argv[3]):
            for _, node in walk(root):
                if role(node) == "list" and showing(node) and node.get_child_count() > 0 \
                        and role(node.get_child_at_index(0)) == "list item":
                    for i in range(node.get_child_count()):
                        print(name(node.get_child_at_index(i)))
                    return 0
        return 0
    if command == "tabs":
        return tabs(app, pid, int(sys.argv[3]) if len(sys.argv) > 3 else 40)
    if command == "where":
        wanted = sys.argv[4] if len(sys.argv) > 4 else None
        for i in range(app.get_child_count()):
            for _, node in walk(app.get_child_at_index(i)):
                if name(node) == sys.argv[3] and wanted in (None, role(node)) and showing(node):
                    box = node.get_extents(Atspi.CoordType.SCREEN)
                    print("%d %d" % (box.x + box.width // 2, box.y + box.height // 2))
                    return 0
        print("nothing named %r on screen" % sys.argv[3], file=sys.stderr)
        return 1
    if command == "watch":
        return watch(int(sys.argv[2]), float(sys.argv[3]))
    if command == "about":
        wanted = sys.argv[4] if len(sys.argv) > 4 else None
        for i in range(app.get_child_count()):
            for _, node in walk(app.get_child_at_index(i)):
                if name(node) == sys.argv[3] and wanted in (None, role(node)) and showing(node):
                    try:
                        description = node.get_description() or ""
                    except Exception:
                        description = ""
                    print("\t".join([role(node), name(node), description,
                                     ",".join(heard_states(node, ABOUT_STATES)),
                                     ",".join(actions(node))]))
        return 0
    if command == "unnamed":
        root = window(app, sys.argv[3])
        if root is None:
            print("no window titled %r" % sys.argv[3], file=sys.stderr)
            return 1
        for _, node in walk(root):
            reachable = role(node) in NAMED_ROLES or (focusable(node) and role(node) != "frame")
            if reachable and showing(node) and not name(node).strip():
                print("unnamed %s" % role(node))
        return 0
    if command == "press":
        wanted = sys.argv[4] if len(sys.argv) > 4 else None
        for i in range(app.get_child_count()):
            for _, node in walk(app.get_child_at_index(i)):
                if name(node) == sys.argv[3] and wanted in (None, role(node)):
                    try:
                        if node.get_n_actions() > 0:
                            node.do_action(0)
                            return 0
                    except Exception:
                        continue
        print("nothing named %r to press" % sys.argv[3], file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        # A reader that stopped early (grep -q) has what it wanted.
        sys.stderr.close()
        sys.exit(0)
