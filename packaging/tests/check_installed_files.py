#!/usr/bin/env python3
"""Checks an installed Shufflo the way a Linux desktop reads it.

    check_installed_files.py --app-id ID [--version 3.2.0] PREFIX

PREFIX is where it was installed (/usr, or a scratch --prefix); ID names the
desktop entry and the AppStream file (ID.desktop, ID.metainfo.xml). Checks the
program in bin/, the desktop entry (desktop-file-validate, its name, categories,
command and icon), the hicolor icons (each PNG's real size matches its folder;
16 x 16 and larger ones, and the scalable SVG), the AppStream metadata
(appstreamcli validate --pedantic, its launchable entry, its licence, its newest
release), the manual page (groff's warnings, man rendering it) and the Debian
documentation (the machine-readable copyright file, the gzipped changelog).
Prints one line per check, exits 1 when any fails.
"""
import argparse
import configparser
import email.utils
import glob
import gzip
import os
import re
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


def run_quietly(command, path, what, report, **options):
    """The command on the file must succeed and print nothing."""
    if not shutil.which(command[0]):
        return report.check(False, what, "%s is not installed" % command[0])
    result = subprocess.run(command + [path], capture_output=True, text=True, **options)
    output = (result.stdout + result.stderr).strip()
    return report.check(result.returncode == 0 and not output, what,
                        "exit status %d: %s" % (result.returncode, output))


def gzip_is_reproducible(path):
    """gzip -n's header: no file name, no time (RFC 1952: FLG bit 3, MTIME)."""
    with open(path, "rb") as f:
        head = f.read(10)
    return len(head) == 10 and head[:3] == b"\x1f\x8b\x08" and not head[3] & 0x08 and head[4:8] == b"\0\0\0\0"


# What appstreamcli validate --pedantic may still say. The component id keeps the
# capital of the desktop entry's name, com.example.Shufflo.desktop, which desktops
# already know the program by (autostart entries, pinned favourites, Qt's
# desktopFileName); renaming it for an all-lowercase id would orphan those.
APPSTREAM_ACCEPTED = {"cid-contains-uppercase-letter"}


def check_appstream_validation(report, path):
    if not shutil.which("appstreamcli"):
        report.check(False, "appstreamcli validate --pedantic accepts %s" % os.path.basename(path),
                     "appstreamcli is not installed")
        return
    result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", path],
                            capture_output=True, text=True)
    output = result.stdout + result.stderr
    # One line per finding: "P: com.example.Shufflo:5: cid-contains-uppercase-letter ..."
    findings = re.findall(r"^([EWIP]): \S+?:(?:\d+:)? (\S+)", output, re.M)
    unexpected = [tag for _, tag in findings if tag not in APPSTREAM_ACCEPTED]
    report.check(result.returncode == 0 and not unexpected,
                 "appstreamcli validate --pedantic accepts %s" % os.path.basename(path),
                 output.strip())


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
    scalable = os.path.join(share, "icons", "hicolor", "scalable", "apps", "%s.svg" % icon_name)
    try:
        svg = ET.parse(scalable).getroot().tag
    except (OSError, ET.ParseError) as error:
        svg = str(error)
    report.check(svg == "{http://www.w3.org/2000/svg}svg",
                 "icon scalable/%s.svg is an SVG picture" % icon_name, svg)

    release_date = None
    path = os.path.join(share, "metainfo", args.app_id + ".metainfo.xml")
    metadata = [path] if os.path.isfile(path) else []
    report.check(bool(metadata), "AppStream file share/metainfo/%s.metainfo.xml" % args.app_id, "missing")
    for path in metadata:
        check_appstream_validation(report, path)
        root = ET.parse(path).getroot()
        launchable = root.findtext("launchable") or ""
        report.check(launchable == args.app_id + ".desktop",
                     "AppStream launchable names the desktop entry", "found %r" % launchable)
        report.check(root.findtext("id", "") == args.app_id, "AppStream component id " + args.app_id,
                     "found %r" % root.findtext("id", ""))
        report.check(root.findtext("project_license") == "MIT", "AppStream project licence MIT",
                     "found %r" % root.findtext("project_license"))
        if args.version:
            # Newest first, as software centres show them.
            releases = root.findall("releases/release")
            newest = releases[0] if releases else None
            report.check(newest is not None and newest.get("version") == args.version and
                         newest.find("description") is not None,
                         "AppStream's newest release is %s, with a description" % args.version,
                         "releases %s" % [r.get("version") for r in releases])
            release_date = newest.get("date") if newest is not None else None

    page = os.path.join(share, "man", "man1", "shufflo.1.gz")
    if report.check(os.path.isfile(page), "manual page share/man/man1/shufflo.1.gz", "missing"):
        report.check(gzip_is_reproducible(page), "shufflo.1.gz is gzipped without name and time")
        with gzip.open(page, "rt", encoding="utf-8") as f:
            source = f.read()
        # -ww: every warning; -z: no output but them.
        run_quietly(["groff", "-ww", "-z", "-man"], "-", "groff -ww -man warns of nothing in shufflo(1)",
                    report, input=source)
        if shutil.which("man"):
            shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                   env=dict(os.environ, MANPAGER="cat", MANWIDTH="80", LC_ALL="C.UTF-8"))
            text = re.sub(r".\x08", "", shown.stdout)
            report.check(shown.returncode == 0 and "NAME" in text and "EXIT STATUS" in text and
                         (not args.version or "shufflo " + args.version in text),
                         "man -l renders shufflo(1), naming the version",
                         "exit status %d: %s" % (shown.returncode, (shown.stderr or text[:300]).strip()))
        else:
            report.check(False, "man -l renders shufflo(1)", "man is not installed")

    doc = os.path.join(share, "doc", "shufflo")
    copyright_path = os.path.join(doc, "copyright")
    try:
        with open(copyright_path, encoding="utf-8") as f:
            copyright_text = f.read()
    except OSError as error:
        copyright_text = ""
        report.check(False, "copyright file share/doc/shufflo/copyright", str(error))
    if copyright_text:
        paragraphs = [p for p in re.split(r"\n\s*\n", copyright_text.strip()) if p]
        fields = [dict(re.findall(r"^(\S+?): ?(.*)$", p, re.M)) for p in paragraphs]
        report.check(fields[0].get("Format") ==
                     "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                     "copyright file is in the machine-readable format",
                     "Format: %r" % fields[0].get("Format"))
        everything = [f for f in fields if f.get("Files") == "*"]
        report.check(bool(everything) and everything[0].get("License") == "MIT" and
                     any(f.get("License") == "MIT" and len(f) == 1 for f in fields),
                     "copyright file: every file MIT, the licence's text given")
        report.check(all(name in copyright_text for name in ("Qt 6", "libmpv", "LGPL-3", "GPL-3")),
                     "copyright file names Qt 6 and libmpv, and their licences")
    changelog = os.path.join(doc, "changelog.gz")
    if report.check(os.path.isfile(changelog), "changelog share/doc/shufflo/changelog.gz", "missing"):
        report.check(gzip_is_reproducible(changelog), "changelog.gz is gzipped without name and time")
        with gzip.open(changelog, "rt", encoding="utf-8") as f:
            entries = f.read()
        first = entries.partition("\n")[0]
        top = re.match(r"^shufflo \(([^)]+)\) \S+; urgency=\S+$", first)
        report.check(bool(top) and (not args.version or top.group(1) == args.version),
                     "changelog's newest entry is %s" % (args.version or "a shufflo entry"),
                     "first line %r" % first)
        # The manual page's date comes from the entry's, the software centre's from AppStream.
        trailer = re.search(r"^ -- .+?>  (.+)$", entries, re.M)
        try:
            entry_date = email.utils.parsedate_to_datetime(trailer.group(1)).date().isoformat()
        except (AttributeError, TypeError, ValueError):
            entry_date = None
        report.check(entry_date is not None and entry_date == release_date,
                     "changelog's newest entry has AppStream's release date",
                     "changelog %s, AppStream %s" % (entry_date, release_date))

    if report.failures:
        print("%s: %d check(s) failed" % (prefix, report.failures))
        return 1
    print("%s: all checks passed" % prefix)
    return 0


if __name__ == "__main__":
    sys.exit(main())
