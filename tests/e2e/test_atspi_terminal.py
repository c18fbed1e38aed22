#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The ALTORA terminal suite developers
"""The real terminal on a simulated amplifier, read as a screen reader reads it: through
AT-SPI. The display's text holds the amplifier's first row (as altora-ctl reads it from
the bus), and after the operator types O the OP lamp is checked.

Usage: test_atspi_terminal.py TERMINAL_BINARY ALTORA_CTL_BINARY
Run under Xvfb inside tests/support/with-atspi-bus. Exits 77 when pyatspi is missing.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed", file=sys.stderr)
    sys.exit(77)

INSTANCE = "LINEAR_1"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def wait_for(probe, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes under us while the terminal starts
            found = None
        if found:
            return found
        time.sleep(0.1)
    return None


def find_all(node, predicate, depth=0):
    found = []
    if node is None or depth > 30:
        return found
    try:
        if predicate(node):
            found.append(node)
        for i in range(node.childCount):
            found += find_all(node.getChildAtIndex(i), predicate, depth + 1)
    except Exception:
        pass
    return found


def terminal_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Quorvel_2_USB":
            return app
    return None


def named(app, name):
    return find_all(app, lambda n: n.name == name)


def display_text(app):
    views = named(app, "Amplifier display")
    if not views:
        return None
    text = views[0].queryText()
    return text.getText(0, text.characterCount)


def main():
    terminal, ctl = sys.argv[1], sys.argv[2]
    home = tempfile.TemporaryDirectory()
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "xcb",
        "QUORVEL_LINK": "sim",
        "QUORVEL_SIM_TRAFFIC": "off",  # a still screen: OPERATE without transmit bursts
        "XDG_CONFIG_HOME": home.name,
    })
    process = subprocess.Popen([terminal, INSTANCE], env=env)
    try:
        app = wait_for(terminal_application)
        if not check(app is not None, "the terminal is on the accessibility bus"):
            return
        text = wait_for(lambda: (lambda t: t if t and "ALTORA" in t else None)(display_text(app)))
        if not check(text is not None, "the display reads as text"):
            return
        view = named(app, "Amplifier display")[0]
        check(view.getRoleName() in ("text", "entry", "paragraph"), "the display is a text")
        check(not view.getState().contains(pyatspi.STATE_EDITABLE), "the display is read-only")
        rows = text.split("\n")
        check(len(rows) == 8 and all(len(r) == 40 for r in rows), "eight rows of 40 characters")

        # The first row as the bus reports it: the same screen, read another way.
        screen = subprocess.run([ctl, "screen", INSTANCE], env=env, capture_output=True,
                                text=True, timeout=20)
        check(screen.returncode == 0, "altora-ctl screen " + INSTANCE)
        first_row = screen.stdout.split("\n")[0]
        check(first_row.startswith("ALTORA") and first_row in text,
              "the display's text holds the amplifier's first row: %r" % first_row)

        lamps = wait_for(lambda: named(app, "OP lamp"))
        if not check(bool(lamps), "the OP lamp is on the accessibility bus"):
            return
        check(all(l.getRoleName() == "check box" for l in lamps), "a lamp is a check box")
        check(all(not l.getState().contains(pyatspi.STATE_CHECKED) for l in lamps),
              "the OP lamp is not checked in standby")
        buttons = [b for b in named(app, "OPERATE") if b.getRoleName() == "push button"]
        check(bool(buttons) and all("Alt+O" in b.description for b in buttons),
              "the OPERATE button names its key")

        # The operator types O on the terminal's window.
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^Quorvel_2_USB "], capture_output=True, text=True, timeout=20)
        window_id = window.stdout.split()[0] if window.stdout.split() else ""
        if not check(bool(window_id), "the terminal's window is shown"):
            return
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], timeout=20)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "o"], timeout=20)

        lit = wait_for(lambda: all(l.getState().contains(pyatspi.STATE_CHECKED)
                                   for l in named(app, "OP lamp")))
        check(bool(lit), "after O the OP lamp is checked")
        check(wait_for(lambda: "OPERATE" in (display_text(app) or "")) is not None,
              "the display's text says OPERATE")
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            failures.append("the terminal did not end on SIGTERM")


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
