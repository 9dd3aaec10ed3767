# SPDX-License-Identifier: MIT
"""The window through the accessibility bus, as a screen reader reads it.

Run by atspi_window_test.sh inside the lab's tool namespace, with the window
started on the same session; WORK holds the fleets' pid files. Every check
that fails is told; the exit status is the number of failures (0: all held).
"""

import os
import signal
import sys
import time

import pyatspi

WORK = sys.argv[1]
failures = []


def check(ok, what):
    print(("PASS: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def walk(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def window():
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(200):
        for app in desktop:
            if app is not None and app.name == "talvorn-discovery":
                for frame in app:
                    if frame is not None and frame.name.startswith("TALVORN Discovery"):
                        return frame
        time.sleep(0.1)
    return None


def named(root, role, name):
    for node in walk(root):
        if node.getRole() == role and node.name == name:
            return node
    return None


def action(node, name):
    acts = node.queryAction()
    for i in range(acts.nActions):
        if acts.getName(i).lower() == name:
            return acts, i
    return None, -1


def press(node):
    acts, i = action(node, "press")
    if acts is None:
        acts, i = action(node, "toggle")
    return acts is not None and acts.doAction(i)


def cells(table):
    """Every cell of the device table: (row, column, name, description, actions)."""
    t = table.queryTable()
    out = []
    for row in range(t.nRows):
        for column in range(t.nColumns):
            cell = t.getAccessibleAt(row, column)
            if cell is None:
                continue
            try:
                acts = cell.queryAction()
                names = [acts.getName(i) for i in range(acts.nActions)]
            except NotImplementedError:
                names = []
            out.append((row, column, cell.name, cell.description, names, cell))
    return out


frame = window()
if not check(frame is not None, "the window is on the accessibility bus"):
    sys.exit(1)

# Each control by the name that says what it is, in the role it has.
R = pyatspi
controls = {
    "device table": (R.ROLE_TABLE, "Devices found"),
    "Search": (R.ROLE_PUSH_BUTTON, "Search"),
    "Save": (R.ROLE_PUSH_BUTTON, "Save"),
    "Clear": (R.ROLE_PUSH_BUTTON, "Clear"),
    "Repeat": (R.ROLE_CHECK_BOX, "Repeat"),
    "Repeat period": (R.ROLE_SPIN_BUTTON, "Repeat period in seconds"),
    "gone after": (R.ROLE_SPIN_BUTTON, "Gone after missed searches"),
}
found = {}
for what, (role, name) in controls.items():
    found[what] = named(frame, role, name)
    of_role = [n for n in walk(frame) if n.getRole() == role]
    check(found[what] is not None, "%s: %s named \"%s\" (of that role: %r)"
          % (what, str(role).split(".")[-1].split(" ")[0], name, [n.name for n in of_role]))
    # The rest is checked on what there is, named or not.
    if found[what] is None and of_role:
        found[what] = next((n for n in of_role if n.name.startswith(what)), of_role[0])
# A combo box is read by its entry, and what it is by the label it has.
boxes = [n for n in walk(frame) if n.getRole() == R.ROLE_COMBO_BOX]
labels = []
for box in boxes:
    for relation in box.getRelationSet():
        if relation.getRelationType() == R.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
check(len(boxes) == 1 and (boxes[0].name == "Network interface" or "Network interface" in labels),
      "the interface box is labelled \"Network interface\": %r" % labels)

if found["Search"] is None or found["device table"] is None or found["Repeat"] is None:
    sys.exit(len(failures))
check(found["Search"].description != "", "Search has a description")

# The count label reads as a sentence.
counts = [n for n in walk(frame) if n.getRole() == R.ROLE_LABEL and n.name.startswith("Devices found:")]
check(len(counts) == 1 and counts[0].name.endswith("."), "the counts read as a sentence")

# Search, pressed as a reader presses it; the cycle is 8 s.
check(press(found["Search"]), "Search offers its press action")
time.sleep(9.5)
table = found["device table"]
grid = cells(table)
rows = {row for row, *_ in grid}
check(len(rows) == 5, "the search listed the 5 devices (%d rows)" % len(rows))

# The two units on one address: needs attention, in words, in every cell.
shared = [c for c in grid if c[2] == "Lobby"]
check(len(shared) == 2, "both units named Lobby are listed")
for row, column, name, description, *_ in shared:
    check(description.startswith("needs attention:") and "reported by 2 devices" in description,
          "row %d tells its warning in words: %r" % (row, description))
    others = [c for c in grid if c[0] == row]
    check(all(c[3].startswith("needs attention:") for c in others),
          "every cell of row %d tells it" % row)
plain = [c for c in grid if c[2] == "Stage"]
check(len(plain) == 1 and "needs attention" not in plain[0][3], "a clean row tells no warning")

# A right-to-left override reaches the reader as the screen shows it: an
# escape, not a reversal.
hostile = [c for c in grid if c[1] == 2 and "room" in c[2]]
check(len(hostile) == 1 and "\\u202e" in hostile[0][2] and "\u202e" not in hostile[0][2],
      "the hostile name is read as it is shown: %r" % (hostile[0][2] if hostile else None))

# The IP cell is a link: it says so, and its action opens the device's page.
ip = [c for c in grid if c[1] == 4 and c[0] == plain[0][0]] if plain else []
if check(len(ip) == 1, "the clean row has an IP cell"):
    check("link" in ip[0][3], "the IP cell says it is a link: %r" % ip[0][3])

# A watch: Repeat on by its own action; its first search lists what is
# there, then one device leaves and the next search finds it gone.
check(press(found["Repeat"]), "Repeat offers its action")
time.sleep(9)
with open(os.path.join(WORK, "leaving.pid")) as f:
    os.kill(int(f.read().strip()), signal.SIGTERM)
time.sleep(11)
state = found["Repeat"].getState()
check(state.contains(R.STATE_CHECKED), "Repeat is checked")
grid = cells(table)
leaving = [c for c in grid if c[2] == "Leaves"]
if check(len(leaving) == 1, "the device that left keeps its row"):
    row = leaving[0][0]
    words = [c[3] for c in grid if c[0] == row]
    check(all("gone since " in w for w in words),
          "every cell of the gone row says so: %r" % words[0])
    ip = [c for c in grid if c[0] == row and c[1] == 4]
    check(len(ip) == 1 and "link" not in ip[0][3], "a gone device's address is no link")
stage = [c for c in grid if c[2] == "Stage"]
check(len(stage) == 1 and "gone" not in stage[0][3], "a device that answers is not gone")

print("%d failures" % len(failures))
sys.exit(min(len(failures), 100))
