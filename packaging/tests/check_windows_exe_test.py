#!/usr/bin/python3
"""Shows that scripts/check-windows-exe fails exactly the check a fault breaks.

Builds small Windows programs with the cross compiler, one sound and one per
fault (wrong version, no version resource, an execution level, no manifest, a
DLL that does not ship with Windows, a console program, no DPI awareness, older
common controls, a supported system missing, no icon, an icon without its small
image), or alters the sound one afterwards (a 32-bit machine type, a file cut
short, not a program at all), runs the checker on each and compares the checks
it reports as failed with the row's expectation.

Runs under Debian's interpreter, which python3-pefile and python3-pil install for.

    check_windows_exe_test.py [--cxx x86_64-w64-mingw32-g++-posix] [--windres x86_64-w64-mingw32-windres]
"""
import argparse
import os
import subprocess
import sys
import tempfile

import pefile
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
CHECKER = os.path.join(TOP, "scripts", "check-windows-exe")

MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency><dependentAssembly>
    <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="%(controls)s"
        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
  </dependentAssembly></dependency>
  <application xmlns="urn:schemas-microsoft-com:asm.v3"><windowsSettings>
    <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">%(dpi)s</dpiAware>
  </windowsSettings></application>
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application>
%(systems)s
  </application></compatibility>
  %(extra)s
</assembly>
"""
# Vista, 7, 8, 8.1 and 10.
SYSTEMS = ["{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]
ELEVATED = """<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>
    <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
  </requestedPrivileges></security></trustInfo>"""

RC = """%(icon)s
%(manifest)s
%(version)s
"""
VERSION = """1 VERSIONINFO
FILEVERSION %(commas)s
PRODUCTVERSION %(commas)s
FILEOS 0x40004
FILETYPE 1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileVersion", "%(dots)s"
      VALUE "ProductVersion", "%(dots)s"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
"""

PROGRAM = """#include <windows.h>
%s
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { %s return 0; }
"""

SOUND = dict(version="3.2.0.0", extra="", manifest=True, dll=False, gui=True, controls="6.0.0.0",
             dpi="true", systems=SYSTEMS, icon="program", alter=None)


def not_amd64(exe):
    image = pefile.PE(exe)
    image.FILE_HEADER.Machine = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]
    data = image.write()
    image.close()
    with open(exe, "wb") as f:
        f.write(data)


def cut_short(exe):
    """Cuts the last byte of section data (the symbols the linker appends after it go too)."""
    image = pefile.PE(exe, fast_load=True)
    end = max(section.PointerToRawData + section.SizeOfRawData for section in image.sections)
    image.close()
    with open(exe, "r+b") as f:
        f.truncate(end - 1)


def not_a_program(exe):
    with open(exe, "w") as f:
        f.write("MZ, and then nothing a loader could use\n")


# name, what differs from the sound program, the checks that must fail ({exe} is
# the program's path)
ROWS = [
    ("sound program", {}, set()),
    ("wrong version", dict(version="3.1.0.0"),
     {"file version 3.2.0.0", "product version 3.2.0.0", "FileVersion text 3.2.0.0",
      "ProductVersion text 3.2.0.0"}),
    ("execution level requested", dict(extra=ELEVATED), {"manifest requests no execution level"}),
    ("no manifest", dict(manifest=False), {"one embedded manifest, resource 1"}),
    ("no version resource", dict(version=None), {"one version resource"}),
    ("DLL that does not ship with Windows", dict(dll=True),
     {"imports only DLLs that ship with Windows"}),
    ("console program", dict(gui=False), {"GUI subsystem (no console window)"}),
    ("not DPI aware", dict(dpi="false"), {"manifest declares DPI awareness"}),
    ("common controls 5", dict(controls="5.82.0.0"), {"manifest depends on common controls 6.0.0.0"}),
    ("Windows 10 not listed", dict(systems=SYSTEMS[:-1]),
     {"manifest lists Windows Vista to 10 as supported"}),
    ("no icon", dict(icon=None), {"icon resource 1"}),
    ("icon without a 16 x 16, 256-colour image", dict(icon="large"),
     {"icon resource 1 holds a 16 x 16, 256-colour image"}),
    ("32-bit program", dict(alter=not_amd64), {"64-bit x64 program"}),
    ("file cut short by one byte", dict(alter=cut_short), {"the file holds the whole image"}),
    ("not a program", dict(alter=not_a_program), {"{exe} is a readable PE image"}),
]


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit("%s failed:\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return result


def build(work, name, options, cxx, windres):
    folder = os.path.join(work, name.replace(" ", "-").replace(",", ""))
    os.makedirs(folder)
    with open(os.path.join(folder, "app.manifest"), "w") as f:
        f.write(MANIFEST % dict(extra=options["extra"], controls=options["controls"], dpi=options["dpi"],
                                systems="\n".join('    <supportedOS Id="%s"/>' % system
                                                   for system in options["systems"])))
    if options["icon"] == "program":
        icon = os.path.join(TOP, "resources", "shufflo.ico")
    elif options["icon"] == "large":
        # Only a 32 x 32 true-colour image: Windows would scale it down for the
        # small icon instead of using a drawn 16 x 16 one.
        icon = os.path.join(folder, "large.ico")
        Image.open(os.path.join(TOP, "resources", "icons", "shufflo-32.png")).save(
            icon, sizes=[(32, 32)])
    else:
        icon = None
    version = options["version"]
    with open(os.path.join(folder, "app.rc"), "w") as f:
        f.write(RC % dict(icon='1 ICON "%s"' % icon if icon else "",
                          manifest='1 24 "app.manifest"' if options["manifest"] else "",
                          version=VERSION % dict(commas=version.replace(".", ","), dots=version)
                          if version else ""))
    run([windres, "app.rc", "-O", "coff", "-o", "app.res"], cwd=folder)
    objects = ["app.res"]
    if options["dll"]:
        with open(os.path.join(folder, "helper.cpp"), "w") as f:
            f.write('extern "C" __declspec(dllexport) int helper() { return 1; }\n')
        run([cxx, "-shared", "-static", "helper.cpp", "-o", "helper.dll"], cwd=folder)
        objects.append("helper.dll")
        call = ('extern "C" __declspec(dllimport) int helper();', "helper();")
    else:
        call = ("", "")
    with open(os.path.join(folder, "app.cpp"), "w") as f:
        f.write(PROGRAM % call)
    run([cxx, "-static", "-mwindows" if options["gui"] else "-mconsole", "app.cpp"] + objects +
        ["-o", "app.exe"], cwd=folder)
    exe = os.path.join(folder, "app.exe")
    if options["alter"]:
        options["alter"](exe)
    return exe


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", default="x86_64-w64-mingw32-g++-posix")
    parser.add_argument("--windres", default="x86_64-w64-mingw32-windres")
    args = parser.parse_args()
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, change, expected in ROWS:
            exe = build(work, name, dict(SOUND, **change), args.cxx, args.windres)
            expected = {check.format(exe=exe) for check in expected}
            result = subprocess.run([CHECKER, "--version", "3.2.0.0", exe],
                                    capture_output=True, text=True)
            reported = {line[6:].split(":")[0] for line in result.stdout.splitlines()
                        if line.startswith("FAIL  ")}
            ok = reported == expected and (result.returncode != 0) == bool(expected)
            print("%s  %s" % ("ok  " if ok else "FAIL", name))
            if not ok:
                failed += 1
                print("      expected failed checks %s, exit %s;\n      got %s, exit %d\n%s" % (
                    sorted(expected), "1" if expected else "0", sorted(reported),
                    result.returncode, result.stdout + result.stderr))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
