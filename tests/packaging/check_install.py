#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The ALTORA terminal suite developers
"""Installs the build into a temporary prefix and checks the tree as the tools that read it
would: every declared program in bin/ with its manual page, answering --version; the desktop
entries (desktop-file-validate), the AppStream metadata (appstreamcli), the udev rule (udevadm
verify where it exists, a parse check otherwise), every manual page (man -l), and the
documents of the package."""

import argparse
import gzip
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PACKAGE = "altora-terminal-suite"
UDEV_RULE = "lib/udev/rules.d/60-altora-ftdi.rules"
DESKTOP_DIR = "share/applications"
ICON_DIR = "share/icons/hicolor/scalable/apps"
METAINFO = "share/metainfo/com.norvane.Maldrin_USB.metainfo.xml"
DESKTOP_ENTRIES = [
    "com.norvane.Maldrin_USB.desktop",
    "com.norvane.Quorvel_2_USB.LINEAR_1.desktop",
]
DOCS = ["README.md", "copyright", "changelog.gz"]
USER_UNIT = "lib/systemd/user/altora-web.service"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, **kwargs)


# ---- udev rules, for a udevadm without "verify" ------------------------------------------

# Keys that only compare, keys that only assign, keys that do both; which take {attribute}.
MATCH_KEYS = {"ACTION", "DEVPATH", "KERNEL", "KERNELS", "SUBSYSTEM", "SUBSYSTEMS", "DRIVER",
              "DRIVERS", "ATTRS", "TAGS", "TEST", "PROGRAM", "RESULT", "CONST"}
ASSIGN_KEYS = {"OWNER", "GROUP", "MODE", "RUN", "LABEL", "GOTO", "IMPORT", "OPTIONS",
               "SECLABEL"}
BOTH_KEYS = {"ENV", "ATTR", "TAG", "NAME", "SYMLINK", "SYSCTL"}
NEED_ATTRIBUTE = {"ATTR", "ATTRS", "ENV", "SYSCTL", "CONST", "SECLABEL"}
MAY_HAVE_ATTRIBUTE = NEED_ATTRIBUTE | {"TEST", "IMPORT", "RUN"}
TOKEN = re.compile(r'\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*')


def udev_rule_errors(text):
    """What udev would refuse in a rules file: unknown keys, a comparison where only an
    assignment can be (or the other way round), missing quotes or commas."""
    errors = []
    logical = []
    pending = ""
    for number, line in enumerate(text.splitlines(), 1):
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        logical.append((number, pending + line))
        pending = ""
    if pending:
        errors.append("the file ends inside a continued line")
    for number, line in logical:
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        position = 0
        while True:
            token = TOKEN.match(line, position)
            if not token:
                errors.append(f"line {number}: cannot read from column {position + 1}")
                break
            key, attribute, operator, value = token.groups()
            comparing = operator in ("==", "!=")
            if key not in MATCH_KEYS | ASSIGN_KEYS | BOTH_KEYS:
                errors.append(f"line {number}: unknown key {key}")
            elif comparing and key in ASSIGN_KEYS:
                errors.append(f"line {number}: {key} can only be assigned")
            elif not comparing and key in MATCH_KEYS:
                errors.append(f"line {number}: {key} can only be compared")
            if attribute is None and key in NEED_ATTRIBUTE:
                errors.append(f"line {number}: {key} needs {{attribute}}")
            if attribute is not None and key not in MAY_HAVE_ATTRIBUTE:
                errors.append(f"line {number}: {key} takes no {{attribute}}")
            if key == "MODE" and not re.fullmatch(r"0?[0-7]{3,4}", value):
                errors.append(f"line {number}: MODE \"{value}\" is not octal")
            position = token.end()
            if position == len(line):
                break
            if line[position] != ",":
                errors.append(f"line {number}: a comma is missing at column {position + 1}")
                break
            position += 1
    return errors


def udevadm_has_verify():
    try:
        return run(["udevadm", "verify", "--help"]).returncode == 0
    except (FileNotFoundError, subprocess.TimeoutExpired):
        return False


# ---- the checks --------------------------------------------------------------------------

def check_programs(prefix, programs, version):
    bindir = os.path.join(prefix, "bin")
    installed = sorted(os.listdir(bindir)) if os.path.isdir(bindir) else []
    # Every program comes through quorvel_install_program, so none is without its page.
    if installed != sorted(programs):
        fail(f"bin/ holds {installed}, the declared programs are {sorted(programs)}")
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    for program in programs:
        path = os.path.join(bindir, program)
        if not os.access(path, os.X_OK):
            fail(f"bin/{program} is missing or not executable")
            continue
        # Answers without a display: nothing of the GUI may start for --version.
        result = run([path, "--version"], env=environment)
        if result.returncode != 0 or version not in result.stdout:
            fail(f"{program} --version: exit {result.returncode}, printed {result.stdout!r}, "
                 f"expected the version {version}; stderr {result.stderr!r}")
        if not os.path.isfile(os.path.join(prefix, "share/man/man1", program + ".1.gz")):
            fail(f"no manual page share/man/man1/{program}.1.gz")


def check_manual_pages(pages):
    environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    for page in pages:
        result = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=environment)
        if result.returncode != 0 or result.stderr.strip() or not result.stdout.strip():
            fail(f"man -l {page}: exit {result.returncode}: {result.stderr.strip()}")
        # whatis and apropos find a page by the program named in its NAME section.
        name = os.path.basename(page).split(".")[0]
        opener = gzip.open if page.endswith(".gz") else open
        with opener(page, "rt", encoding="utf-8") as source:
            text = source.read()
        if not re.search(r"^\.SH NAME\n" + re.escape(name.replace("-", r"\-")) + r" \\- ",
                         text, re.MULTILINE):
            fail(f"{page} does not name {name} in its NAME section")


def check_desktop_entries(prefix, programs):
    for name in DESKTOP_ENTRIES:
        path = os.path.join(prefix, DESKTOP_DIR, name)
        if not os.path.isfile(path):
            fail(f"no desktop entry {DESKTOP_DIR}/{name}")
            continue
        result = run(["desktop-file-validate", path])
        if result.returncode != 0 or result.stdout.strip() or result.stderr.strip():
            fail(f"desktop-file-validate {name}: {result.stdout}{result.stderr}")
        with open(path, encoding="utf-8") as source:
            fields = dict(line.rstrip("\n").split("=", 1) for line in source if "=" in line)
        command = fields.get("Exec", "").split()
        if not command or command[0] not in programs:
            fail(f"{name} starts {command}, which is not an installed program")
        icon = os.path.join(prefix, ICON_DIR, fields.get("Icon", "") + ".svg")
        if not os.path.isfile(icon):
            fail(f"{name} shows the icon {fields.get('Icon')!r}, not installed in {ICON_DIR}")
            continue
        root = ET.parse(icon).getroot()
        if root.tag != "{http://www.w3.org/2000/svg}svg":
            fail(f"{icon} is not an SVG image")


def check_metainfo(prefix, programs):
    path = os.path.join(prefix, METAINFO)
    if not os.path.isfile(path):
        fail(f"no AppStream metadata {METAINFO}")
        return
    result = run(["appstreamcli", "validate", "--no-net", path])
    if result.returncode != 0:
        fail(f"appstreamcli validate: {result.stdout}{result.stderr}")
    root = ET.parse(path).getroot()
    for launchable in root.iter("launchable"):
        if not os.path.isfile(os.path.join(prefix, DESKTOP_DIR, launchable.text)):
            fail(f"the metadata launches {launchable.text}, which is not installed")
    if root.findtext("project_license") != "GPL-3.0-or-later":
        fail("the metadata does not give the project's licence GPL-3.0-or-later")
    for binary in root.iter("binary"):
        if binary.text not in programs:
            fail(f"the metadata provides {binary.text}, which is not installed")


def check_udev_rule(prefix):
    path = os.path.join(prefix, UDEV_RULE)
    if not os.path.isfile(path):
        fail(f"no udev rule {UDEV_RULE}")
        return
    if udevadm_has_verify():
        result = run(["udevadm", "verify", path])
        if result.returncode != 0:
            fail(f"udevadm verify: {result.stdout}{result.stderr}")
    with open(path, encoding="utf-8") as source:
        for error in udev_rule_errors(source.read()):
            fail(f"{UDEV_RULE}: {error}")


def check_user_unit(prefix, programs):
    path = os.path.join(prefix, USER_UNIT)
    if not os.path.isfile(path):
        fail(f"no systemd user unit {USER_UNIT}")
        return
    with open(path, encoding="utf-8") as source:
        text = source.read()
    started = re.search(r"^ExecStart=(\S+)", text, re.M)
    if not started or os.path.basename(started.group(1)) not in programs:
        fail(f"{USER_UNIT} starts no installed program")
    if "WantedBy=" not in text:
        fail(f"{USER_UNIT} has no [Install] target to be enabled by")


def check_docs(prefix, version):
    docdir = os.path.join(prefix, "share/doc", PACKAGE)
    copyright_path = os.path.join(docdir, "copyright")
    copyright_text = ""
    if os.path.isfile(copyright_path):
        with open(copyright_path, encoding="utf-8") as source:
            copyright_text = source.read()
    if not copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                     "copyright-format/1.0/") \
            or "License: GPL-3+" not in copyright_text:
        fail("the copyright file is not the machine-readable GPL-3+ statement")
    for name in DOCS:
        if not os.path.isfile(os.path.join(docdir, name)):
            fail(f"no share/doc/{PACKAGE}/{name}")
    changelog = os.path.join(docdir, "changelog.gz")
    if os.path.isfile(changelog):
        with gzip.open(changelog, "rt", encoding="utf-8") as source:
            first = source.readline()
        if not first.startswith(f"{PACKAGE} ({version}) "):
            fail(f"the changelog starts {first!r}, not with the package's version {version}")


def self_test_udev_check():
    """The parse check must refuse what udev refuses, or it checks nothing."""
    bad = [
        'SUBSYSTEM=="tty", ATRS{idVendor}=="0403", GROUP="dialout"',   # unknown key
        'SUBSYSTEM=="tty", GROUP=="dialout"',                          # compare an assignment
        'SUBSYSTEM="tty", GROUP="dialout"',                            # assign a match key
        'SUBSYSTEM=="tty" GROUP="dialout"',                            # comma missing
        'SUBSYSTEM=="tty", GROUP=dialout',                             # quotes missing
        'SUBSYSTEM=="tty", ATTR="1"',                                  # attribute missing
        'SUBSYSTEM=="tty", MODE="rw-rw----"',                          # mode not octal
        'SUBSYSTEM=="tty", \\',                                        # continued past the end
    ]
    good = '# comment\n\nSUBSYSTEM=="tty", \\\n  ENV{ID_MM_DEVICE_IGNORE}="1", MODE="0660"\n'
    for rule in bad:
        if not udev_rule_errors(rule + "\n"):
            fail(f"the udev parse check accepts {rule!r}")
    if udev_rule_errors(good):
        fail(f"the udev parse check refuses a sound rule: {udev_rule_errors(good)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--programs", required=True, help="file with one program a line")
    parser.add_argument("--pages", required=True, help="folder of the manual pages' sources")
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    with open(args.programs, encoding="utf-8") as source:
        programs = [line.strip() for line in source if line.strip()]
    self_test_udev_check()
    with tempfile.TemporaryDirectory() as prefix:
        result = run([args.cmake, "--install", args.build_dir, "--prefix", prefix])
        if result.returncode != 0:
            print(result.stdout + result.stderr)
            return 1
        check_programs(prefix, programs, args.version)
        check_desktop_entries(prefix, programs)
        check_metainfo(prefix, programs)
        check_udev_rule(prefix)
        check_user_unit(prefix, programs)
        check_docs(prefix, args.version)
        # Installed pages and the pages of programs not built yet.
        installed = [os.path.join(prefix, "share/man/man1", p + ".1.gz") for p in programs]
        sources = [os.path.join(args.pages, name) for name in sorted(os.listdir(args.pages))]
        check_manual_pages([p for p in installed if os.path.isfile(p)] + sources)
    print(f"{len(failures)} failures" if failures else "The installed tree is whole.")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
