#!/usr/bin/python3
# check-tree.py: reads the running Skalvor window through AT-SPI, as a screen reader does, and
# fails on a control that is showing and takes input but has no name or only its design name, on a
# button without its press action, or on any part of the tree that errors. Presses "Search !" and
# "Playlist on / off" through AT-SPI and checks what they changed, and that the count of hits is
# read out through a notification.
import sys
import time

import pyatspi

BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)
ACTS_ON_INPUT = {*BUTTONS, pyatspi.ROLE_LIST,
                 pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_DIAL,
                 pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER}
DESIGN_NAME = ("List", "Picture", "Form", "Label", "Text", "Command", "filList", "mp3(")
problems = []
# Polls of 0.1 s: a minute at most, for a sanitizer build on a loaded machine; a few when all is well.
WAITS = 600


def find_app():
    for _ in range(WAITS):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name and "skalvor" in app.name.lower():
                return app
        time.sleep(0.1)
    sys.exit("check-tree: no Skalvor application on the accessibility bus")


def walk(node, out, depth=0):
    out.append(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            problems.append(f"{node.name!r} child {i} is missing")
            continue
        walk(child, out, depth + 1)


def by_name(nodes, name):
    return next((n for n in nodes if n.name == name), None)


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


app = find_app()
# The window is read once start-up has shown it.
for _ in range(WAITS):
    nodes = []
    walk(app, nodes)
    if by_name(nodes, "Search !"):
        break
    problems.clear()
    time.sleep(0.1)
for node in nodes:
    states = node.getState()
    if node.getRole() not in ACTS_ON_INPUT or not states.contains(pyatspi.STATE_SHOWING):
        continue
    if not node.name.strip() or node.name.startswith(DESIGN_NAME):
        problems.append(f"a {node.getRoleName()} is named {node.name!r}")
    if node.getRole() in BUTTONS:
        try:
            action = node.queryAction()
            if "Press" not in [action.getName(i) for i in range(action.nActions)]:
                problems.append(f"button {node.name!r} has no press action")
        except NotImplementedError:
            problems.append(f"button {node.name!r} has no actions")
print(f"check-tree: {len(nodes)} nodes read")

find = by_name(nodes, "Find")
if find:
    find.queryEditableText().setTextContents("love")  # a search needs two letters at least
search = by_name(nodes, "Search !")
playlist = by_name(nodes, "Playlist on / off")
results = by_name(nodes, "Search results")
if not (search and playlist and results):
    problems.append("Search !, Playlist on / off or Search results is not in the tree")
else:
    press(search)
    # The search reads the catalogue's names on a library thread first.
    for _ in range(WAITS):
        if results.getState().contains(pyatspi.STATE_SHOWING):
            break
        time.sleep(0.1)
    if not results.getState().contains(pyatspi.STATE_SHOWING):
        texts = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
        problems.append(f"pressing Search ! did not show the result panel; labels: {texts}; "
                        f"find: {find.queryText().getText(0, -1) if find else None!r}")
    notices = [n for n in nodes if n.getRole() == pyatspi.ROLE_NOTIFICATION]
    for _ in range(WAITS):
        if any(n.name.startswith("Total found: ") for n in notices):
            break
        time.sleep(0.1)
    else:
        problems.append(f"no notification reads the count of hits: {[n.name for n in notices]}")
    was = playlist.getState().contains(pyatspi.STATE_CHECKED)
    press(playlist)
    for _ in range(WAITS):
        if playlist.getState().contains(pyatspi.STATE_CHECKED) != was:
            break
        time.sleep(0.1)
    else:
        problems.append("pressing Playlist on / off did not change its checked state")

for problem in problems:
    print("check-tree:", problem)
sys.exit(1 if problems else 0)
