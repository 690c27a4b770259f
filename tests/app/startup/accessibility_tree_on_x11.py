#!/usr/bin/python3
"""The program (the argument) as a screen reader meets it on X11, through AT-SPI: each window, pressed
open through that bus, is a frame or a dialog with its parts named, and walking them warns of nothing."""
import os, re, subprocess, sys, tempfile, time
from pyatspi import STATE_SHOWING, Registry

FROM, INTO = "Language to translate from: ", "Language to translate into: "
CONTROLS = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
            "slider", "spin button", "list", "table", "tree table", "page tab"}
CELLS = {"table cell", "list item"}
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


def interfaces(node):
    return set(node.get_interfaces()) if hasattr(node, "get_interfaces") else set(node.getInterfaces())


# Checks: each takes the window's nodes and what earlier steps kept, and gives what is wrong.
def has(*patterns):
    return lambda parts, kept: [f"no part named {p}" for p in patterns if not named(parts, p)]


def keeps_languages(parts, kept):
    node = named(parts, re.escape(FROM) + ".+"), named(parts, re.escape(INTO) + ".+")
    if not all(node):
        return ["the language buttons do not name the chosen languages"]
    kept["pair"] = (node[0].name[len(FROM):], node[1].name[len(INTO):])
    return []


def swapped(parts, kept):
    """The tool bar's and the side panel's buttons follow a change of the pair."""
    before = kept.get("pair", ("?", "?"))
    found = keeps_languages(parts, kept)
    if kept.get("pair") != before[::-1]:
        return found + [f"after the swap the buttons say {kept.get('pair')}, not {before[::-1]}"]
    return found + has(f"Source language: {re.escape(before[1])}", f"Target language: {re.escape(before[0])}")(
        parts, kept)


def reads(name):
    """The words of a status line reach the screen reader through the text interface."""
    def check(parts, kept):
        node = named(parts, re.escape(name))
        return [f"no part named {name}"] if not node else \
            [] if "Text" in interfaces(node) else [f"{name} has no text interface"]
    return check


def described(name):
    """A list or table and each of its cells say what they are."""
    def check(parts, kept):
        node = named(parts, re.escape(name))
        if not node:
            return [f"no part named {name}"]
        cells = [cell for cell in walk(node)[0] if cell.getRoleName() in CELLS]
        return ([] if node.description else [f"{name} has no description"]) + \
            [f"{name}: a cell {cell.name!r} has no description" for cell in cells if not cell.description][:3]
    return check


def linked(name, typed):
    """Typed into the search field and looked up, the entry's links are links."""
    def check(parts, kept):
        field, entry = named(parts, "Search dictionary"), named(parts, re.escape(name))
        if not field or not entry:
            return [f"no dictionary with an entry named {name}"]
        field.queryEditableText().setTextContents(typed)
        field.queryComponent().grabFocus()
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        for _ in range(100):
            links = [node for node in walk(entry)[0] if node.getRoleName() == "link"]
            if links:
                return [f"{name}: a link with no name" for link in links if not link.name][:1]
            time.sleep(0.1)
        return [f"{name} shows no link for {typed}"]
    return check


def unnamed(title, parts):
    """What can be met: controls on screen; a pop-up's list is named by its pop-up, Qt's dialogs by Qt."""
    return [f"a {node.getRoleName()} with no name" for node in parts
            if node.getRoleName() in CONTROLS and not node.name.strip() and title not in QT_DIALOGS and
            node.getState().contains(STATE_SHOWING) and node.parent.getRoleName() != "combo box"]


def typed(name, text):
    """Controls that show once something is typed (a field's clear button) are named too."""
    def check(parts, kept):
        field = named(parts, re.escape(name))
        if not field:
            return [f"no part named {name}"]
        field.queryEditableText().setTextContents(text)
        time.sleep(0.5)
        return unnamed(kept["title"], walk(kept["window"])[0])
    return check


def inspect(title, window, parts, nulls):
    """What every window must give: its role, a name on every control, and no null child of its own."""
    found = [] if window.getRoleName() in ("frame", "dialog") else \
        [f"{title}: a {window.getRoleName()}, not a frame or a dialog"]
    found += [f"{title}: {failure}" for failure in unnamed(title, parts)]
    for parent in dict.fromkeys(nulls):
        where = f"{title}: the {parent.getRoleName()} {parent.name!r} answers null children"
        if title in QT_DIALOGS and parent.getRoleName() in ("list", "table", "tree table"):
            print(f"{where} (Qt's own file dialog list, not the program's)")
        else:
            found.append(where)
    return found


# What is pressed to open or change the window (none for the first), the window, and what is checked there.
STEPS = [(None, "Quorvalde Translator", [has("Translate", "Source language: .+", "Target language: .+"),
                                         keeps_languages]),
         ("Swap languages", "Quorvalde Translator", [swapped]),
         (None, "Quorvalde Translator", [linked("Dictionary entry", "dog"), described("Related words")]),
         ("Language to translate from", "Languages", [has("Search languages", "Detect language"),
                                                      typed("Search languages", "en")]),
         ("Settings", "Settings", [has("Interface language")]),
         ("Offline", "Settings", [reads("Offline packages status"), described("Offline languages")]),
         ("Shortcuts", "Settings", [reads("Shortcut status"), has("Shortcut")]),
         ("Save\u2026", "Save the translation", [])]


def failures(program, home):
    desktop = Registry.getDesktop(0)  # the bus first: Qt joins it only if it is there at start
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QV_HOME=home,
                       QV_NETWORK_STATUS="offline")
    process = subprocess.Popen([program], env=environment, stderr=subprocess.PIPE, text=True)
    found, qt_nulls, kept = [], False, {}
    try:
        app = child_named(desktop, "quorvalde-translator", 30)
        for opener, title, checks in STEPS:
            if opener:
                button = next((node for node in walk(app)[0] if node.name.startswith(opener)
                               and "Action" in interfaces(node)), None)
                if not button:
                    raise LookupError(f"nothing to press named {opener}")
                button.queryAction().doAction(0)
                time.sleep(0.5)
            window = child_named(app, title)
            parts, nulls = walk(window)
            qt_nulls |= title in QT_DIALOGS and bool(nulls)
            found += inspect(title, window, parts, nulls)
            kept.update(title=title, window=window)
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
