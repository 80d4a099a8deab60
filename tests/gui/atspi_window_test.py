#!/usr/bin/python3
"""The real ddsdial as a screen reader reads it: over the AT-SPI bus, with
pyatspi, as Orca does. Run inside tests/gui/a11y_session.sh (an accessibility
bus on Xvfb); /usr/bin/python3, whose modules Debian's python3-pyatspi are.

Starts the program from a scratch folder with ddssim plugged in as COM7, then
checks the table of controls (role, name, text or value, states), the events
after a wheel step, a typed digit, a caret move and a set from a script
(--set), the link's loss as the lamp and the status text tell it, and About
and Close from the keyboard alone. At each step the field's accessible text
must be the text the field shows (settings.ini's F= with its blanks as 0).

  atspi_window_test.py DDSDIAL DDSSIM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

DDSDIAL, DDSSIM = sys.argv[1], sys.argv[2]
failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, file=sys.stderr)


def check(cond, what):
    if not cond:
        fail(what)
    return cond


def pump(seconds=0.0):
    """Runs the main loop that delivers AT-SPI events for a while."""
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.pending():
            ctx.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def until(cond, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump()
        if cond():
            return True
        time.sleep(0.05)
    pump()
    return cond()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


# ---- the program and the simulated generator -------------------------------

work = tempfile.mkdtemp()
prog = os.path.join(work, "ddsdial")
shutil.copy(DDSDIAL, prog)
ini = os.path.join(work, "settings.ini")
sim = subprocess.Popen([DDSSIM, prog], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, text=True)
dial = subprocess.Popen([prog], cwd=work, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "stderr"), "w"))


def finish(status):
    for p in (dial, sim):
        if p.poll() is None:
            p.kill()
        p.wait()
    shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (1 if status == 0 else 0, 0 if status == 0 else 1))
    sys.exit(status)


def field_text_shown():
    """The text the field shows, from the F= it saved: its blanks are 0."""
    try:
        with open(ini, encoding="cp1251") as f:
            for line in f.read().splitlines():
                if line.startswith("F="):
                    return line[2:].replace(" ", "0")
    except OSError:
        pass
    return None


# ---- the window's tree ------------------------------------------------------

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "ddsdial" and app.childCount > 0:
            return app
    return None


if not until(lambda: application() is not None and field_text_shown() is not None, 30):
    fail("ddsdial did not appear on the accessibility bus")
    finish(1)
app = application()
frame = app[0]


def controls():
    found = []

    def walk(o):
        for c in o:
            if c is None:
                continue
            found.append(c)
            # A combo box's drop-down list holds one item per port: not the window's.
            if c.getRoleName() != "combo box":
                walk(c)

    walk(frame)
    return found


def find(role, name_start=""):
    for c in controls():
        if c.getRoleName() == role and c.name.startswith(name_start):
            return c
    return None


def states(o):
    s = o.getState()
    return {pyatspi.stateToString(x) for x in s.getStates()}


def text_of(o):
    t = o.queryText()
    return t.getText(0, -1)


check(frame.getRoleName() == "frame" and frame.name == "ddsdial",
      "the window is a %s named %r, not a frame named ddsdial" % (frame.getRoleName(), frame.name))
check(until(lambda: find("image", "Link: connected") is not None), "the link lamp never said connected")

field = find("text", "Frequency")
if not check(field is not None, "no text named Frequency"):
    finish(1)

# role, name, what it reads (text, value or description), states it must have
table = [
    ("text", "Frequency", lambda o: (text_of(o), o.description, o.queryValue().currentValue),
     ("03.000.000", "3 000 000 Hz", 3000000.0), {"editable", "focusable", "focused"}),
    ("label", "DDS connected in USB", None, None, set()),
    ("label", "Hz", None, None, set()),
    ("image", "Link: connected", lambda o: o.description,
     "Green while the generator's port is open, red once it is lost", set()),
    ("image", "Sent: ", None, None, set()),
    ("push button", "Close", lambda o: [o.queryAction().getName(i) for i in range(o.queryAction().nActions)],
     ["Press"], set()),
    ("combo box", "COM7", None, None, {"focusable"}),
]
print("controls of the running window:")
for c in controls():
    print("  %-12s %-28r %s" % (c.getRoleName(), c.name, " ".join(sorted(states(c)))))
for role, name, read, expected, wanted in table:
    o = find(role, name)
    if not check(o is not None, "no %s named %r" % (role, name)):
        continue
    if read is not None:
        got = read(o)
        check(got == expected, "%s %r reads %r, not %r" % (role, name, got, expected))
    check(wanted <= states(o), "%s %r lacks the states %s" % (role, name, wanted - states(o)))
for c in controls():
    if c.getRoleName() not in ("filler",):
        check(c.name != "" or c.getRoleName() == "text", "a %s without a name" % c.getRoleName())


# Where a client finds the window and its parts on the screen (a magnifier
# following the focus, a review by the mouse): the window centred on the
# 1024 x 768 screen to the pixel, each part within it, the background the
# window's own rectangle.
def extents(o):
    e = o.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


own = extents(frame)
check(own == ((1024 - 346) // 2, (768 - 178) // 2, 346, 178), "the window lies at %r, not centred" % (own,))
for c in controls():
    x, y, w, h = extents(c)
    check(own[0] <= x and own[1] <= y and x + w <= own[0] + own[2] and y + h <= own[1] + own[3],
          "the %s %r lies at %r, out of the window at %r" % (c.getRoleName(), c.name, (x, y, w, h), own))
check(any(extents(c) == own for c in frame), "no part of the window is the window's own rectangle (the background)")

# ---- events -----------------------------------------------------------------

told = []


def listener(event):
    if event.host_application is not None and event.host_application.name == "ddsdial":
        told.append((event.type, event.source.name if event.source else "", event.detail1, event.any_data))


for kind in ("object:text-changed", "object:text-caret-moved", "object:state-changed:focused", "object:property-change:accessible-name",
             "object:property-change:accessible-value", "object:property-change:accessible-description",
             "object:value-changed"):
    pyatspi.Registry.registerEventListener(listener, kind)
pump(0.5)


def told_of(kind, name):
    return [t for t in told if t[0].startswith(kind) and t[1].startswith(name)]


def step(what, run, shown, inserted=True):
    told.clear()
    run()
    ok = until(lambda: field_text_shown() == shown and text_of(field) == shown)
    check(ok, "%s: the field shows %r and reads %r, not %r" % (what, field_text_shown(), text_of(field), shown))
    if inserted:
        check(until(lambda: told_of("object:text-changed:insert", "Frequency")),
              "%s: no text-changed event from the field" % what)
        check(until(lambda: told_of("object:property-change:accessible-value", "Frequency")
                    or told_of("object:value-changed", "Frequency")),
              "%s: no value change told" % what)
    check(field.queryText().caretOffset >= 0, "%s: no caret" % what)
    print("%s: the field reads %r, %r; told %s" % (what, text_of(field), field.description,
                                                 sorted({t[0] for t in told})))


x = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
# The pointer over the field's first digit: the wheel steps the digit at the
# caret, which start-up's click put there.
xdotool("mousemove", str(x.x + 8), str(x.y + x.height // 2))
step("a wheel step up", lambda: xdotool("click", "4"), "13.000.000")
step("a wheel step down", lambda: xdotool("click", "5"), "03.000.000")
step("a typed 9", lambda: xdotool("type", "9"), "93.000.000")
before = field.queryText().caretOffset
told.clear()
xdotool("key", "Left")
check(until(lambda: field.queryText().caretOffset == before - 1 and told_of("object:text-caret-moved", "Frequency")),
      "Left moved no caret that was told (it is at %d)" % field.queryText().caretOffset)
step("Escape", lambda: xdotool("key", "Escape"), "03.000.000")
step("a set from a script", lambda: subprocess.run([prog, "--set", "7050000"], check=True, cwd=work), "07.050.000")
check(field.description == "7 050 000 Hz", "after --set the field's description is %r" % field.description)
check(field.queryValue().currentValue == 7050000.0, "after --set its value is %r" % field.queryValue().currentValue)

# The generator unplugged: at the next tick the lamp and the status say so.
told.clear()
sim.stdin.write("unplug\n")
sim.stdin.flush()
check(until(lambda: told_of("object:property-change:accessible-name", "Link: not connected"), 10),
      "the link's loss was not told by its lamp")
check(until(lambda: told_of("object:property-change:accessible-name", "DDS not connect in USB"), 2),
      "the link's loss was not told by the status text")
check(find("image", "Link: not connected") is not None, "the lamp does not read 'Link: not connected'")

# ---- About and Close by keyboard alone ----------------------------------------

# Tab to the port list, Shift+F10: the window's menu, About first.
xdotool("key", "Tab")
check(until(lambda: "focused" in states(find("combo box")) or any(
    "focused" in states(c) for c in find("combo box"))), "Tab did not reach the port list")
# A menu is no window of the application's tree: a screen reader learns of it
# by the focus its first item takes, and reads that item.
told.clear()
xdotool("key", "shift+F10")
check(until(lambda: any(t[0].startswith("object:state-changed:focused") and t[1] == "About" and t[2] == 1
                        for t in told)),
      "Shift+F10 in the port list opened no menu whose About took the focus (told %s)" % told[-5:])


def visible_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(dial.pid)], capture_output=True,
                         text=True).stdout
    return len(out.split())


xdotool("key", "Return")
# The menu gone, the notice up: without a tray or a notification service on
# this private bus, the program's own balloon beside the window.
check(until(lambda: visible_windows() == 2, 5), "About showed no notice (%d windows)" % visible_windows())
check(dial.poll() is None, "About ended the program")
before_close = open(ini, "rb").read()
# Alt+F4 with the focus back in the window.
subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(dial.pid), "--name", "^ddsdial$",
                "windowfocus", "--sync"], check=False)
xdotool("key", "alt+F4")
try:
    dial.wait(10)
except subprocess.TimeoutExpired:
    fail("Alt+F4 did not close the window")
else:
    check(dial.returncode == 0, "ddsdial ended with %d" % dial.returncode)
    check(open(ini, "rb").read() == before_close, "settings.ini changed at the close")

if failures:
    finish(1)
print("ok: the window's controls named, the field's text its shown text through wheel, typing, Left, Escape "
      "and --set with its events, the link's loss told, About and Close by keys")
finish(0)
