#!/usr/bin/python3
"""The program (the argument) as a screen reader meets it on X11, through AT-SPI: each window, pressed
open through that bus, is a frame or a dialog with its parts named, and walking them warns of nothing."""
import os, subprocess, sys, tempfile, time
from pyatspi import Registry, findAllDescendants, findDescendant

# What is pressed to open the window (none for the first), the window, and parts it names.
CASES = [(None, "Quorvalde Translator", ["Language to translate from", "Translate"]),
         ("Language to translate from", "Languages", ["Search languages", "Detect language"]),
         ("Settings", "Settings", ["Interface language"]),
         ("Save\u2026", "Save the translation", [])]


def child_named(parent, name, seconds=15):
    for _ in range(seconds * 10):
        if found := next((child for child in parent if child and child.name.startswith(name)), None):
            return found
        time.sleep(0.1)
    raise LookupError(f"no window named {name}")


def failures(program, home):
    desktop = Registry.getDesktop(0)  # the bus first: Qt joins it only if it is there at start
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QV_HOME=home)
    process = subprocess.Popen([program], env=environment, stderr=subprocess.PIPE, text=True)
    found = []
    try:
        app = child_named(desktop, "quorvalde-translator", 30)
        for opener, title, parts in CASES:
            button = opener and findDescendant(app, lambda node: node.name == opener)
            if opener and not button:
                raise LookupError(f"nothing to press named {opener}")
            if button:
                button.queryAction().doAction(0)
            window = child_named(app, title)
            if window.getRoleName() not in ("frame", "dialog"):
                found.append(f"{title}: a {window.getRoleName()}, not a frame or a dialog")
            names = {node.name for node in findAllDescendants(window, lambda node: node.name)}
            found += [f"{title}: no part named {part}" for part in parts if part not in names]
    except LookupError as missing:
        found.append(str(missing))
    process.terminate()
    terminal = process.communicate(timeout=60)[1]
    return found + ([f"warnings on the terminal:\n{terminal}"] if "QAccessible" in terminal else [])


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as home:
        sys.exit("\n".join(failures(sys.argv[1], home)) or None)
