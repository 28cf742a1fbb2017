#!/usr/bin/env python3
"""Checks an installed Shufflo the way a Linux desktop reads it.

    check_installed_files.py --app-id ID [--version 3.2.0] PREFIX

PREFIX is where it was installed (/usr, or a scratch --prefix); ID names the
desktop entry and the AppStream file (ID.desktop, ID.metainfo.xml). Checks the
program in bin/, the desktop entry (desktop-file-validate, its name, categories,
command and icon), the hicolor icons (each PNG's real size matches its folder;
16 x 16 and larger ones), and the AppStream metadata (appstreamcli validate, its
launchable entry, its release version). Prints one line per check, exits 1 when
any fails.
"""
import argparse
import configparser
import glob
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

CATEGORIES = "AudioVideo;Audio;Player;"


class Report:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what, detail=""):
        print("%s  %s%s" % ("ok  " if ok else "FAIL", what, (": " + detail) if detail and not ok else ""))
        if not ok:
            self.failures += 1
        return ok


def run_validator(report, command, path):
    if not shutil.which(command[0]):
        report.check(False, "%s accepts %s" % (command[0], os.path.basename(path)),
                     "%s is not installed" % command[0])
        return
    result = subprocess.run(command + [path], capture_output=True, text=True)
    report.check(result.returncode == 0, "%s accepts %s" % (command[0], os.path.basename(path)),
                 (result.stdout + result.stderr).strip())


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("prefix")
    parser.add_argument("--app-id", required=True, help="the desktop entry's and AppStream id")
    parser.add_argument("--version", help="the release the AppStream metadata must name")
    args = parser.parse_args()
    prefix = args.prefix
    share = os.path.join(prefix, "share")
    report = Report()

    program = os.path.join(prefix, "bin", "shufflo")
    elf = False
    if os.path.isfile(program):
        with open(program, "rb") as f:
            elf = f.read(4) == b"\x7fELF"
    report.check(elf and os.access(program, os.X_OK), "bin/shufflo is an executable program")

    entry = os.path.join(share, "applications", args.app_id + ".desktop")
    entries = [entry] if os.path.isfile(entry) else []
    report.check(bool(entries), "desktop entry share/applications/%s.desktop" % args.app_id, "missing")
    icon_name = None
    for entry in entries:
        run_validator(report, ["desktop-file-validate"], entry)
        desktop = configparser.ConfigParser(interpolation=None, strict=False)
        desktop.optionxform = str
        desktop.read(entry, encoding="utf-8")
        group = desktop["Desktop Entry"] if desktop.has_section("Desktop Entry") else {}
        report.check(group.get("Name") == "Shufflo", "desktop entry is named Shufflo",
                     "Name=%s" % group.get("Name"))
        report.check(group.get("Categories") == CATEGORIES, "desktop entry categories " + CATEGORIES,
                     "Categories=%s" % group.get("Categories"))
        command = (group.get("Exec") or "").split()
        report.check(bool(command) and os.path.basename(command[0]) == "shufflo" and
                     os.path.isfile(os.path.join(prefix, "bin", os.path.basename(command[0]))),
                     "desktop entry starts the installed program", "Exec=%s" % group.get("Exec"))
        icon_name = group.get("Icon")

    icons = sorted(glob.glob(os.path.join(share, "icons", "hicolor", "*", "apps", "%s.png" % icon_name)))
    sizes = []
    for icon in icons:
        folder = icon.split(os.sep)[-3]
        found = png_size(icon)
        if report.check(found is not None and "%dx%d" % found == folder,
                        "icon %s/%s.png is %s pixels" % (folder, icon_name, folder),
                        "the PNG is %s" % ("%dx%d" % found if found else "unreadable")):
            sizes.append(found[0])
    report.check(16 in sizes and any(s > 16 for s in sizes),
                 "the desktop entry's icon %r at 16 x 16 and larger" % icon_name,
                 "found sizes %s" % sorted(sizes))

    path = os.path.join(share, "metainfo", args.app_id + ".metainfo.xml")
    metadata = [path] if os.path.isfile(path) else []
    report.check(bool(metadata), "AppStream file share/metainfo/%s.metainfo.xml" % args.app_id, "missing")
    for path in metadata:
        run_validator(report, ["appstreamcli", "validate", "--no-net"], path)
        root = ET.parse(path).getroot()
        launchable = root.findtext("launchable") or ""
        report.check(launchable == args.app_id + ".desktop",
                     "AppStream launchable names the desktop entry", "found %r" % launchable)
        report.check(root.findtext("id", "") == args.app_id, "AppStream component id " + args.app_id,
                     "found %r" % root.findtext("id", ""))
        if args.version:
            releases = [r.get("version") for r in root.iter("release")]
            report.check(args.version in releases, "AppStream release %s" % args.version,
                         "releases %s" % releases)

    if report.failures:
        print("%s: %d check(s) failed" % (prefix, report.failures))
        return 1
    print("%s: all checks passed" % prefix)
    return 0


if __name__ == "__main__":
    sys.exit(main())
