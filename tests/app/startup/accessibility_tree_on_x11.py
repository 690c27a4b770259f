#!/usr/bin/python3
"""The program (the argument) as a screen reader meets it on X11, through AT-SPI: each window, pressed
open through that bus, is a frame or a dialog with its parts named, and walking them warns of nothing."""
import os, re, subprocess, sys, tempfile, time
from pyatspi import Registry

# Qt's own dialogs: an empty folder's list answers with null children there, which is Qt's, not ours.
QT_DIALOGS = {"Save the translation"}


def walk(root):
    """Every node under root in reading order, and the parents that answered with null children."""
    found, nulls = [], []
    for index in range(root.childCount):
        child = root.getChildAtIndex(index)
        if child is None:
            nulls.append(root)
            continue
        found.append(child)
        below, missing = walk(child)
        found += below
        nulls += missing
    return found, nulls


def child_named(parent, name, seconds=15):
    for _ in range(seconds * 10):
        if found := next((child for child in parent if child and child.name.startswith(name)), None):
            return found
        time.sleep(0.1)
    raise LookupError(f"no window named {name}")


def named(parts, pattern):
    return next((node for node in parts if re.fullmatch(pattern, node.name)), None)


# Checks: each takes the window's nodes and what earlier steps kept, and gives what is wrong.
def has(*patterns):
    return lambda parts, kept: [f"no part named {p}" for p in patterns if not named(parts, p)]


# What is pressed to open the window (none for the first), the window, and what is checked there.
STEPS = [(None, "Quorvalde Translator", [has("Language to translate from", "Translate")]),
         ("Language to translate from", "Languages", [has("Search languages", "Detect language")]),
         ("Settings", "Settings", [has("Interface language")]),
         ("Save\u2026", "Save the translation", [])]


def inspect(title, window, parts, nulls):
    """What every window must give: its role, and no null child of its own."""
    found = [] if window.getRoleName() in ("frame", "dialog") else \
        [f"{title}: a {window.getRoleName()}, not a frame or a dialog"]
    for parent in dict.fromkeys(nulls):
        where = f"{title}: the {parent.getRoleName()} {parent.name!r} answers null children"
        if title in QT_DIALOGS and parent.getRoleName() in ("list", "table", "tree table"):
            print(f"{where} (Qt's own file dialog list, not the program's)")
        else:
            found.append(where)
    return found


def failures(program, home):
    desktop = Registry.getDesktop(0)  # the bus first: Qt joins it only if it is there at start
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QV_HOME=home)
    process = subprocess.Popen([program], env=environment, stderr=subprocess.PIPE, text=True)
    found, qt_nulls, kept = [], False, {}
    try:
        app = child_named(desktop, "quorvalde-translator", 30)
        for opener, title, checks in STEPS:
            if opener:
                button = next((node for node in walk(app)[0] if node.name == opener), None)
                if not button:
                    raise LookupError(f"nothing to press named {opener}")
                button.queryAction().doAction(0)
            window = child_named(app, title)
            parts, nulls = walk(window)
            qt_nulls |= title in QT_DIALOGS and bool(nulls)
            found += inspect(title, window, parts, nulls)
            for check in checks:
                found += [f"{title}: {failure}" for failure in check(parts, kept)]
    except LookupError as missing:
        found.append(str(missing))
    process.terminate()
    terminal = process.communicate(timeout=60)[1]
    # Qt warns of each null child it gives; those of its own dialog are told above, not failed.
    warnings = [line for line in terminal.splitlines() if "QAccessible" in line and
                not (qt_nulls and "QAccessibleTable::child: Invalid index" in line)]
    return found + ([f"warnings on the terminal:\n{terminal}"] if warnings else [])


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as home:
        sys.exit("\n".join(failures(sys.argv[1], home)) or None)
