#!/usr/bin/python3
"""The built Linux program in a Wayland session, under Weston's headless backend.

With XWayland in the session the program must run on X11 (its window is found on
XWayland's display), so that it is centred and hides to the tray as on an X11
desktop. Without XWayland, or with a DISPLAY that no X server answers, it must run
as a Wayland client and still play and obey its buttons.

There is no way to move a pointer on the headless backend, so the buttons are
pressed through the accessibility bus (AT-SPI), the way a screen reader presses
them: by their names, on the program's own accessible tree. What the program does
is read from its stream on the sound server and its exit code.

The backend's own side of it, what a minimize does to a Wayland client's window,
is a test program of its own (wayland_toolkit_test.cpp), run here inside Weston.

Usage: wayland_test.py PATH-TO-SHUFFLO PATH-TO-linux_wayland_toolkit_test
(needs weston, xwayland, qt6-wayland, at-spi2-core, gir1.2-atspi-2.0, dbus-x11,
xdotool, a PulseAudio server, sox, lame; runs under Debian's python3, for which
gir1.2-atspi-2.0 is installed)
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from program_driver import run, sink_inputs, sound_environment, wait_for  # noqa: E402

PROGRAM = None
TOOLKIT_TEST = None
Atspi = None
TITLE = "Tunemixer by Korvath"
# Every read of the accessible tree waits for the program's next turn of its play loop,
# so one look through the tree takes a while on a busy machine.
ACCESSIBLE_SECONDS = 60


def start_accessibility_bus(stack):
    """A private session bus, whose asking for the accessibility bus starts it; the
    environment names it for this process and the programs it starts. Ending the
    session bus ends the accessibility bus with it."""
    runtime = tempfile.mkdtemp(prefix="shufflo-a11y-")  # where the bus puts its socket
    stack.append(lambda: shutil.rmtree(runtime, ignore_errors=True))
    out = subprocess.run(["dbus-launch", "--sh-syntax"], env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                         check=True, capture_output=True, text=True).stdout
    for name in ("DBUS_SESSION_BUS_ADDRESS", "DBUS_SESSION_BUS_PID"):
        found = re.search(name + r"='?([^';\n]*)", out)
        if found is None:
            raise AssertionError("dbus-launch named no %s: %r" % (name, out))
        os.environ[name] = found.group(1)
    stack.append(lambda: os.kill(int(os.environ["DBUS_SESSION_BUS_PID"]), signal.SIGTERM))

    def bus_up():
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                               "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                              capture_output=True).returncode == 0
    wait_for("the accessibility bus", bus_up)


class Weston:
    """A headless Weston on a socket of its own, optionally with XWayland."""

    def __init__(self, runtime, xwayland):
        self.socket = "shufflo-wl-%d-%s" % (os.getpid(), "x" if xwayland else "w")
        self.log = os.path.join(runtime, self.socket + ".log")
        args = ["weston", "--backend=headless-backend.so", "--socket=" + self.socket,
                "--idle-time=0", "--log=" + self.log]
        if xwayland:
            args.append("--xwayland")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for("Weston's socket " + self.socket,
                 lambda: os.path.exists(os.path.join(runtime, self.socket)))
        self.x_display = None
        if xwayland:
            self.x_display = wait_for("XWayland's display in " + self.log, self.logged_display)

    def logged_display(self):
        with open(self.log, errors="replace") as f:
            found = re.search(r"xserver listening on display (:\d+)", f.read())
        return found.group(1) if found else None

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def application(pid):
    """The program's accessible application, found by its process id."""
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find_accessible(root, role, name):
    """The first accessible under root with that role name and name."""
    if root is None:
        return None
    root.clear_cache()
    pending = [root]
    while pending:
        node = pending.pop(0)
        try:
            if node.get_role_name() == role and node.get_name() == name:
                return node
            pending.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
        except Exception:  # a node that went away while it was read
            continue
    return None


def free_x_display():
    """A display number no X server has taken, for a DISPLAY nobody answers."""
    for n in range(150, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise AssertionError("no free display number in :150 to :199")


class WaylandSessionTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="shufflo-wayland-")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.music = os.path.join(self.root, "Music")
        config = os.path.join(self.root, "config")
        os.makedirs(self.music)
        os.makedirs(config)
        wav = os.path.join(self.root, "tone.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "30", "sine", "440")
        for name in ("first.mp3", "second.mp3"):
            run("lame", "-S", wav, os.path.join(self.music, name))
        with open(os.path.join(config, "Shufflo.ini"), "w") as f:
            f.write("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        self.env = sound_environment()
        for name in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                     "XDG_SESSION_DESKTOP"):
            self.env.pop(name, None)
        self.env.update(XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=self.runtime,
                        XDG_SESSION_TYPE="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.weston = None
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.weston is not None:
            self.weston.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, xwayland, display=None):
        """Weston, then the program in its session; DISPLAY is XWayland's when it
        runs, else the one given."""
        self.weston = Weston(self.runtime, xwayland)
        self.env["WAYLAND_DISPLAY"] = self.weston.socket
        display = self.weston.x_display or display
        if display is not None:
            self.env["DISPLAY"] = display
        self.process = subprocess.Popen([PROGRAM], env=self.env, cwd=self.root,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process.pid

    def press(self, pid, name):
        button = wait_for("the %s button" % name,
                          lambda: find_accessible(application(pid), "push button", name),
                          timeout=ACCESSIBLE_SECONDS)
        self.assertTrue(Atspi.Action.do_action(button, 0), "pressing " + name)

    def quit_and_check_exit(self, pid):
        self.press(pid, "Quit")
        self.assertEqual(self.process.wait(timeout=10), 0)

    def test_with_xwayland_the_window_is_an_x11_window(self):
        pid = self.start(xwayland=True)
        weston = self.weston
        x_env = dict(os.environ, DISPLAY=weston.x_display)

        def x11_window():
            out = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name",
                                  "^" + re.escape(TITLE) + "$"],
                                 env=x_env, capture_output=True, text=True).stdout.split()
            return out[0] if out else None
        window = wait_for("the main window on XWayland's display " + weston.x_display, x11_window)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", window], env=x_env,
                                  capture_output=True, text=True).stdout
        self.assertIn("Geometry: 385x90", geometry)
        # Where the program asks to be put; Weston's own window manager adds its frame,
        # the desktops' window managers honour the place asked for.
        width, height = map(int, re.search(r"dimensions:\s+(\d+)x(\d+)", subprocess.run(
            ["xdpyinfo"], env=x_env, capture_output=True, text=True).stdout).groups())
        hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], env=x_env,
                               capture_output=True, text=True).stdout
        self.assertIn("specified location: %d, %d\n" % ((width - 385) // 2, (height - 90) // 2),
                      hints, "centred on XWayland's %dx%d screen" % (width, height))
        wait_for("its stream on the sound server", lambda: sink_inputs(pid))
        self.quit_and_check_exit(pid)

    def check_plays_as_wayland_client(self, pid):
        # A stream may be corked for a moment while the track starts.
        wait_for("its stream on the sound server, playing",
                 lambda: (streams := sink_inputs(pid)) and not streams[0][1])
        self.assertEqual(len(sink_inputs(pid)), 1, "one stream")
        wait_for("the main window in the accessible tree",
                 lambda: find_accessible(application(pid), "filler", TITLE) or
                 find_accessible(application(pid), "frame", TITLE), timeout=ACCESSIBLE_SECONDS)

        self.press(pid, "Pause")
        # Each look is one reading of the sound server: a stream can end between two.
        wait_for("the stream to pause", lambda: (streams := sink_inputs(pid)) and streams[0][1])
        self.press(pid, "Resume")
        resumed = wait_for("the stream to resume",
                           lambda: (streams := sink_inputs(pid)) and not streams[0][1] and streams)
        first = resumed[0][0]
        self.press(pid, "Skip")
        wait_for("a new track's stream",
                 lambda: (streams := sink_inputs(pid)) and streams[0][0] != first)

        # The gear button shows a picture: it is named by its tooltip.
        self.press(pid, "Configuration")
        wait_for("the configuration window",
                 lambda: find_accessible(application(pid), "push button", "Cancel"),
                 timeout=ACCESSIBLE_SECONDS)
        self.press(pid, "Cancel")
        wait_for("the configuration window to close",
                 lambda: find_accessible(application(pid), "push button", "Cancel") is None,
                 timeout=ACCESSIBLE_SECONDS)
        self.assertIsNone(self.process.poll(), "still running after the configuration window")
        self.quit_and_check_exit(pid)

    def test_without_xwayland_it_plays_as_a_wayland_client(self):
        self.check_plays_as_wayland_client(self.start(xwayland=False))

    def test_display_that_nobody_answers_falls_back_to_wayland(self):
        self.check_plays_as_wayland_client(self.start(xwayland=False, display=free_x_display()))

    def test_minimizing_a_wayland_client_never_hides_it(self):
        self.weston = Weston(self.runtime, xwayland=False)
        env = dict(self.env, WAYLAND_DISPLAY=self.weston.socket)
        result = subprocess.run([TOOLKIT_TEST], env=env, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


def main():
    global PROGRAM, TOOLKIT_TEST, Atspi
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    TOOLKIT_TEST = os.path.abspath(sys.argv.pop(1))
    for tool in ("weston", "dbus-launch", "xdotool", "pactl"):
        if shutil.which(tool) is None:
            sys.exit("needs %s (scripts/install-deps installs it)" % tool)
    stack = []
    try:
        start_accessibility_bus(stack)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as atspi
        Atspi = atspi
        # libatspi gives up on a call after 0.8 s; the program answers only between
        # its turns of the play loop, and a busy machine can take longer than that.
        Atspi.set_timeout(20000, 20000)
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        for stop in reversed(stack):
            stop()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
