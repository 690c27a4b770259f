#!/usr/bin/python3
"""The program (the argument) as a screen reader meets it on X11, through AT-SPI: each window, pressed
open through that bus, is a frame or a dialog with its parts named, and walking them warns of nothing."""
import os, re, subprocess, sys, tempfile, time
from pyatspi import STATE_SHOWING, Registry

CONTROLS = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "slider",
            "spin button", "list", "table", "tree table", "page tab"}
# Qt's own dialogs: an empty folder's list answers with null children there, which is Qt's, not ours.
QT_DIALOGS = {"Save the translation"}
PAIR = r"Language to translate from: (.+)", r"Language to translate into: (.+)"
# What is pressed (none: the window as it is), the window, what is typed and into what (a key after it),
# and parts by name: named, read through the text interface, described with their cells, or holding links.
STEPS = [(None, "Quorvalde Translator", None,
          {PAIR[0]: "named", "Source language: .+": "named", "Translate": "named"}),
         ("Swap languages", "Quorvalde Translator", None,  # what was the source is the target now, everywhere
          {"Language to translate into: {0}": "named", "Target language: {0}": "named"}),
         (None, "Quorvalde Translator", ("Search dictionary", "dog", "Return"),
          {"Dictionary entry": "links", "Related words": "described"}),
         ("Language to translate from", "Languages", ("Search languages", "en", None), {"Detect language": "named"}),
         ("Settings", "Settings", None, {"Interface language": "named"}),
         ("Offline", "Settings", None, {"Offline packages status": "text", "Offline languages": "described"}),
         ("Shortcuts", "Settings", None, {"Shortcut status": "text"}),
         ("Save\u2026", "Save the translation", None, {})]


def walk(root):
    """Every node under root in reading order, and the parents that answered with null children."""
    found, nulls = [], []
    for child in (root.getChildAtIndex(index) for index in range(root.childCount)):
        nulls += [root] if child is None else []
        below, missing = walk(child) if child else ([], [])
        found += ([child] if child else []) + below
        nulls += missing
    return found, nulls


def child_named(parent, name, seconds=15):
    for _ in range(seconds * 10):
        if found := next((child for child in parent if child and child.name.startswith(name)), None):
            return found
        time.sleep(0.1)
    raise LookupError(f"no window named {name}")


def wrong(node, what):
    """What a part of that kind lacks; links and cells are read as they come."""
    if what == "text":
        return [] if "Text" in node.get_interfaces() else ["no text interface"]
    if what == "described":
        return [f"{cell.getRoleName()} {cell.name!r} with no description" for cell in [node] + walk(node)[0]
                if cell is node or cell.getRoleName() in ("table cell", "list item") if not cell.description][:3]
    for _ in range(100 if what == "links" else 0):
        links = [link.name for link in walk(node)[0] if link.getRoleName() == "link"]
        if links:
            return [] if all(links) else ["a link with no name"]
        time.sleep(0.1)
    return ["no link"] if what == "links" else []


def inspect(title, window, typed, expected, kept):
    parts, nulls = walk(window)
    if typed:  # what shows once text is typed (a clear button, an entry) is met too
        field = next((node for node in parts if node.name == typed[0]), None)
        if not field:
            return [f"{title}: no part named {typed[0]}"]
        field.queryEditableText().setTextContents(typed[1])
        field.queryComponent().grabFocus()
        time.sleep(0.5)
        if typed[2]:
            subprocess.run(["xdotool", "key", typed[2]], check=True)
        parts, nulls = walk(window)
    found = [] if window.getRoleName() in ("frame", "dialog") else [f"a {window.getRoleName()}, not a frame"]
    # Controls on screen; a pop-up's list is named by its pop-up, Qt's dialogs by Qt.
    found += [f"a {node.getRoleName()} with no name" for node in parts if title not in QT_DIALOGS and
              node.getRoleName() in CONTROLS and not node.name.strip() and
              node.getState().contains(STATE_SHOWING) and node.parent.getRoleName() != "combo box"]
    for parent in dict.fromkeys(nulls):
        where = f"the {parent.getRoleName()} {parent.name!r} answers null children"
        if title in QT_DIALOGS and parent.getRoleName() in ("list", "table", "tree", "tree table"):
            print(f"{title}: {where} (Qt's own file dialog list, not the program's)")
        else:
            found.append(where)
    pair = [next((m.group(1) for node in parts if (m := re.fullmatch(p, node.name))), None) for p in PAIR]
    for pattern, what in expected.items():
        name = pattern.format(*map(re.escape, kept.get("pair", ["?", "?"])))
        node = next((node for node in parts if re.fullmatch(name, node.name)), None)
        found += [f"no part named {name}"] if not node else [f"{name}: {w}" for w in wrong(node, what)]
    kept["pair"] = [language or "?" for language in pair]
    return [f"{title}: {failure}" for failure in found]


def failures(program, home):
    desktop = Registry.getDesktop(0)  # the bus first: Qt joins it only if it is there at start
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QV_HOME=home,
                       QV_NETWORK_STATUS="offline")
    process = subprocess.Popen([program], env=environment, stderr=subprocess.PIPE, text=True)
    found, kept = [], {}
    try:
        app = child_named(desktop, "quorvalde-translator", 30)
        for opener, title, typed, expected in STEPS:
            if opener:
                button = next((node for node in walk(app)[0] if node.name.startswith(opener) and
                               "Action" in node.get_interfaces()), None)
                if not button:
                    raise LookupError(f"nothing to press named {opener}")
                button.queryAction().doAction(0)
                time.sleep(0.5)
            found += inspect(title, child_named(app, title), typed, expected, kept)
    except LookupError as missing:
        found.append(str(missing))
    process.terminate()
    terminal = process.communicate(timeout=60)[1]
    # Qt warns of each null child it gives, by index and as an invalid object: the walk itself fails
    # those of the program's windows, and tells those of Qt's own dialog list above.
    warnings = [line for line in terminal.splitlines() if "QAccessible" in line and
                "QAccessibleTable::child: Invalid index" not in line and
                "AtSpiAdaptor: Accessible invalid" not in line and
                not ("QAccessibleTree::indexFromLogical" in line and 'name="treeView"' in line)]
    return found + ([f"warnings on the terminal:\n{terminal}"] if warnings else [])


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as home:
        sys.exit("\n".join(failures(sys.argv[1], home)) or None)
