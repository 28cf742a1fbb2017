#!/usr/bin/env python3
"""How the built Linux program starts from a terminal: its options, a wrong command
line, and a display that is missing or does not answer, each with its exit status and
its one line; and that Qt's own options still reach Qt.

A run that should go on is shown to have started Qt on the platform asked for by the
platform plugin Qt loaded into it (/proc/PID/maps), and is then ended. Every run gets
settings, a runtime folder and an environment of its own, without the session's
DISPLAY, WAYLAND_DISPLAY and Qt platform unless a row gives them.

Usage: program_start_test.py PATH-TO-SHUFFLO VERSION
(the rows for a display that answers need DISPLAY, the test's display)
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
VERSION = None
LIVE_DISPLAY = os.environ.get("DISPLAY", "")

NO_DISPLAY = "shufflo: no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"


def free_x_display():
    """A display number from 59 up that no X server holds, as its socket or lock shows."""
    for number in range(59, 99):
        if not (os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number)):
            return ":%d" % number
    raise AssertionError("no free display number between :59 and :98")


DEAD_X = free_x_display()

# Rows: what, arguments, environment (None removes a variable), and what follows:
# ("ends", status, stdout check, exact stderr) or ("runs", the plugin's library).
# "{runtime}" in a value is the run's runtime folder, "{display}" the test's display.
CASES = [
    ("help", ["--help"], {}, ("ends", 0, "usage", "")),
    ("help with an empty DISPLAY", ["--help"], {"DISPLAY": ""}, ("ends", 0, "usage", "")),
    ("help with a display that does not answer", ["--help"], {"DISPLAY": DEAD_X}, ("ends", 0, "usage", "")),
    ("version", ["--version"], {}, ("ends", 0, "version", "")),
    ("version with an empty DISPLAY", ["--version"], {"DISPLAY": "", "WAYLAND_DISPLAY": ""},
     ("ends", 0, "version", "")),
    ("version with a display that does not answer", ["--version"], {"DISPLAY": DEAD_X},
     ("ends", 0, "version", "")),
    ("unknown option", ["--frobnicate"], {},
     ("ends", 2, "", "shufflo: unknown option '--frobnicate'; try --help\n")),
    ("unknown option beside help", ["--help", "-x"], {},
     ("ends", 2, "", "shufflo: unknown option '-x'; try --help\n")),
    ("unknown option after Qt's", ["-platform", "offscreen", "--frobnicate"], {},
     ("ends", 2, "", "shufflo: unknown option '--frobnicate'; try --help\n")),
    ("a folder given", ["Music"], {}, ("ends", 2, "", "shufflo: unexpected argument 'Music'; try --help\n")),
    ("Qt option without its value", ["-style"], {},
     ("ends", 2, "", "shufflo: option '-style' needs a value; try --help\n")),
    ("no display", [], {}, ("ends", 1, "", NO_DISPLAY)),
    ("empty DISPLAY", [], {"DISPLAY": ""}, ("ends", 1, "", NO_DISPLAY)),
    ("empty DISPLAY and WAYLAND_DISPLAY", [], {"DISPLAY": "", "WAYLAND_DISPLAY": ""}, ("ends", 1, "", NO_DISPLAY)),
    ("Wayland session without its socket", [], {"XDG_SESSION_TYPE": "wayland"}, ("ends", 1, "", NO_DISPLAY)),
    ("X display that does not answer", [], {"DISPLAY": DEAD_X},
     ("ends", 1, "", "shufflo: cannot open display %s\n" % DEAD_X)),
    ("X display named on the command line", ["-display", DEAD_X], {},
     ("ends", 1, "", "shufflo: cannot open display %s\n" % DEAD_X)),
    ("X11 chosen, display does not answer", [], {"QT_QPA_PLATFORM": "xcb", "DISPLAY": DEAD_X},
     ("ends", 1, "", "shufflo: cannot open display %s\n" % DEAD_X)),
    ("Wayland socket missing", [], {"WAYLAND_DISPLAY": "wayland-gone"},
     ("ends", 1, "", "shufflo: cannot open display wayland-gone\n")),
    ("Wayland socket left by a compositor that ended", [], {"WAYLAND_DISPLAY": "wayland-stale"},
     ("ends", 1, "", "shufflo: cannot open display wayland-stale\n")),
    ("Wayland socket by absolute path", [], {"WAYLAND_DISPLAY": "{runtime}/nothing-here"},
     ("ends", 1, "", "shufflo: cannot open display {runtime}/nothing-here\n")),
    ("Wayland without a runtime folder", [], {"WAYLAND_DISPLAY": "wayland-0", "XDG_RUNTIME_DIR": None},
     ("ends", 1, "", "shufflo: cannot open display wayland-0\n")),
    ("XWayland and Wayland both gone", [], {"DISPLAY": DEAD_X, "WAYLAND_DISPLAY": "wayland-gone"},
     ("ends", 1, "", "shufflo: cannot open display %s or wayland-gone\n" % DEAD_X)),
    ("offscreen on the command line", ["-platform", "offscreen"], {}, ("runs", "libqoffscreen.so")),
    ("offscreen over a display that does not answer", ["--platform", "offscreen"], {"DISPLAY": DEAD_X},
     ("runs", "libqoffscreen.so")),
    ("offscreen from the environment", [], {"QT_QPA_PLATFORM": "offscreen"}, ("runs", "libqoffscreen.so")),
    ("Qt options with values", ["-style", "Fusion", "-reverse", "-qwindowtitle", "Music", "-platform", "offscreen"],
     {}, ("runs", "libqoffscreen.so")),
    ("a display that answers", [], {"DISPLAY": "{display}"}, ("runs", "libqxcb.so")),
]


def wait_for(what, condition, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(0.05)


def loaded(pid, library):
    try:
        with open("/proc/%d/maps" % pid) as maps:
            return library in maps.read()
    except OSError:
        return False


class ProgramStart(unittest.TestCase):
    def environment(self, changes, folder):
        runtime = os.path.join(folder, "runtime")
        config = os.path.join(folder, "config")
        for made in (runtime, config):
            os.makedirs(made, mode=0o700, exist_ok=True)
        # A socket file nobody listens on any more, as a compositor that crashed leaves it.
        stale = os.path.join(runtime, "wayland-stale")
        if not os.path.exists(stale):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as left:
                left.bind(stale)
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                       "XDG_SESSION_TYPE")}
        environment.update(XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
        for name, value in changes.items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value.format(runtime=runtime, display=LIVE_DISPLAY)
        return environment, runtime, config

    def check_end(self, result, status, stdout_check, stderr, config):
        self.assertEqual(result.stderr, stderr)
        self.assertEqual(result.returncode, status)
        if stdout_check == "usage":
            lines = result.stdout.splitlines()
            self.assertTrue(lines[0].startswith("Usage: shufflo"), result.stdout)
            for said in ("--help", "--version", "-platform", "Exit status",
                         os.path.join(config, "Shufflo.ini")):
                self.assertIn(said, result.stdout)
        elif stdout_check == "version":
            self.assertEqual(result.stdout, "shufflo %s\n" % VERSION)
        else:
            self.assertEqual(result.stdout, "")

    def check_run(self, arguments, environment, library):
        process = subprocess.Popen([PROGRAM] + arguments, env=environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            wait_for("Qt's %s in the program" % library,
                     lambda: loaded(process.pid, library) or process.poll() is not None)
            if process.poll() is not None:
                self.fail("ended with status %d before starting Qt: %s" % (process.returncode,
                                                                          process.stderr.read()))
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
            try:
                process.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()

    def test_start(self):
        for what, arguments, changes, outcome in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                if "{display}" in changes.values() and not LIVE_DISPLAY:
                    self.skipTest("needs DISPLAY")
                environment, runtime, config = self.environment(changes, folder)
                if outcome[0] == "ends":
                    _, status, stdout_check, stderr = outcome
                    result = subprocess.run([PROGRAM] + arguments, env=environment, capture_output=True,
                                            text=True, timeout=30)
                    self.check_end(result, status, stdout_check, stderr.format(runtime=runtime), config)
                else:
                    self.check_run(arguments, environment, outcome[1])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: program_start_test.py PATH-TO-SHUFFLO VERSION")
    PROGRAM, VERSION = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
