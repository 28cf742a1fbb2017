#!/usr/bin/env python3
"""End-to-end test of the built Linux program on an X display with PulseAudio.

The program is driven from outside, the way a user drives it: clicks at its gadget
rectangles (the window layout is fixed in 1/96 inch, which is pixels on the 96-DPI
virtual display) and windows found by their titles, through the robustness runs'
driver (python-xlib), keys through xdotool. What it does is
read from what it leaves behind: the file it holds open (/proc/PID/fd), its stream
on the sound server (pactl), the INI file, the autostart entry and its exit code.

It runs under a real window manager, as users have one: openbox is started on the
display unless one runs there already, so that the close box and minimizing go
through it. The tray cases start trayer when the display has no tray.

Usage: e2e_test.py PATH-TO-SHUFFLO   (needs DISPLAY, a PulseAudio server, xdotool, wmctrl, openbox,
trayer, python3-xlib, pactl, sox, lame, strace and ImageMagick's import)
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "robustness"))
from program_driver import (CONFIG_BUTTON, PAUSE_BUTTON, SKIP_BUTTON, QUIT_BUTTON,  # noqa: E402
                            AUTOSTART_BOX, OK_BUTTON, MAIN_TITLE, CONFIG_TITLE, MAIN_LAST_GADGET,
                            CONFIG_LAST_GADGET, run, wait_for, find_window, wait_for_window, click,
                            wm_state, tray_icon, start_window_manager, start_tray)

PROGRAM = None
PROGRAM_CLASS = "Shufflo"  # the WM_CLASS Qt gives the program's windows and tray icon

# Main window rectangles (left, top, right, bottom) read from its screenshots.
TRACK_TEXT = (10, 10, 350, 25)
PUSH_BUTTONS = {"Pause": (55, 48, 110, 68), "Skip": (165, 48, 220, 68), "Quit": (270, 48, 325, 68)}
EMPTY_SPOTS = ((30, 58), (240, 58))  # bare window background beside the buttons


def screenshot(window):
    """The window's contents as a function of (x, y) giving (r, g, b), or None while
    the window cannot be read (not mapped yet)."""
    result = subprocess.run(["import", "-silent", "-window", window, "-depth", "8", "ppm:-"], capture_output=True)
    if result.returncode != 0 or not result.stdout.startswith(b"P6"):
        return None
    data = result.stdout
    fields, position = [], 2
    while len(fields) < 3:  # width, height, maximum value; comments never appear here
        while data[position:position + 1].isspace():
            position += 1
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[position:end]))
        position = end
    if fields[2] != 255:
        raise AssertionError("expected one byte per channel from import, got maximum %d" % fields[2])
    width, pixels = fields[0], data[position + 1:]

    def pixel(x, y):
        offset = (y * width + x) * 3
        return tuple(pixels[offset:offset + 3])
    return pixel


def is_dark(colour):
    return sum(colour) < 3 * 96


def drawing_faults(pixel):
    """What in a main window screenshot is not drawn as it should be: the face colour
    behind everything, dark text in the track line and on each push button."""
    faults = []
    face = pixel(*EMPTY_SPOTS[0])
    if any(pixel(*spot) != face for spot in EMPTY_SPOTS) or min(face) < 160:
        faults.append("background %s is not a light face colour" % (face,))

    def region(box):
        return [pixel(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2])]
    line = region(TRACK_TEXT)
    if line.count(face) < len(line) // 2:
        faults.append("the track line is not on the face colour")
    if sum(map(is_dark, line)) < 40:
        faults.append("the track line has no dark text")
    for name, box in PUSH_BUTTONS.items():
        if sum(map(is_dark, region(box))) < 10:
            faults.append("the %s button shows no text" % name)
    return faults


def child_process(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


def open_folders(pid, root):
    """The folders below root the process holds open: a listing in progress."""
    return [path for path in open_music_files(pid, root) if os.path.isdir(path)]


def open_music_files(pid, folder):
    files = []
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if target.startswith(folder):
            files.append(target)
    return files


def sink_inputs(pid):
    """The program's streams on the sound server: (index, corked) pairs."""
    out = run("pactl", "list", "sink-inputs")
    streams = []
    for block in out.split("Sink Input #")[1:]:
        index = int(block.split("\n", 1)[0].strip())
        if re.search(r'application\.process\.id = "%d"' % pid, block):
            corked = re.search(r"Corked: (\w+)", block).group(1) == "yes"
            streams.append((index, corked))
    return streams


def sound_environment():
    """The environment with the sound server named outright: libpulse looks for its
    socket and cookie below XDG_CONFIG_HOME, which the test points elsewhere."""
    env = dict(os.environ)
    server = re.search(r"Server String: (\S+)", run("pactl", "info")).group(1)
    env["PULSE_SERVER"] = server if ":" in server else "unix:" + server
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config")
    for cookie in (os.path.join(config, "pulse", "cookie"), os.path.expanduser("~/.pulse-cookie")):
        if os.path.exists(cookie):
            env["PULSE_COOKIE"] = cookie
            break
    return env


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="shufflo-e2e-")
        self.music = os.path.join(self.root, "My Music")
        self.config = os.path.join(self.root, "config")
        os.makedirs(self.music)
        os.makedirs(self.config)
        self.process = None
        self.traced = None  # the program's own process id where it runs under a tracer

    def tearDown(self):
        if self.traced is not None:
            try:
                os.kill(self.traced, signal.SIGKILL)  # a killed tracer would let it run on
            except ProcessLookupError:
                pass
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def make_tracks(self, names, seconds=20):
        wav = os.path.join(self.root, "tone.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(seconds), "sine", "440")
        for name in names:
            run("lame", "-S", wav, os.path.join(self.music, name))
        os.remove(wav)

    def write_ini(self, text):
        with open(os.path.join(self.config, "Shufflo.ini"), "w") as f:
            f.write(text)

    def read_ini(self):
        with open(os.path.join(self.config, "Shufflo.ini")) as f:
            return f.read()

    def start(self, wrapper=()):
        env = sound_environment()
        env["XDG_CONFIG_HOME"] = self.config
        if wrapper:
            # A sanitizer build's leak check refuses to run under a tracer and fails the exit.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        self.process = subprocess.Popen([*wrapper, PROGRAM], env=env, cwd=self.root,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process.pid

    def exit_code(self, timeout=10):
        return self.process.wait(timeout=timeout)

    @staticmethod
    def box_mark(dialog):
        """The dark pixels inside the autostart box, or None while it cannot be read."""
        pixel = screenshot(dialog)
        if pixel is None:
            return None
        return sum(is_dark(pixel(x, y)) for y in range(AUTOSTART_BOX[1] - 6, AUTOSTART_BOX[1] + 7)
                   for x in range(AUTOSTART_BOX[0] - 6, AUTOSTART_BOX[0] + 7))

    def configure(self, window, tick):
        click(window, CONFIG_BUTTON)
        dialog = wait_for_window(CONFIG_TITLE, CONFIG_LAST_GADGET)
        if tick:
            before = self.box_mark(dialog)
            click(dialog, AUTOSTART_BOX)
            # Under a window manager a click goes through its grab first: Ok is pressed
            # once the box shows its new state, as a user would.
            wait_for("the autostart box to change its mark", lambda: self.box_mark(dialog) not in (None, before))
        click(dialog, OK_BUTTON)
        wait_for("the configuration window to close", lambda: find_window(CONFIG_TITLE) is None)

    def test_plays_pauses_skips_configures_and_quits(self):
        self.make_tracks(["first track.mp3", "second track.mp3"])
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        pid = self.start()

        window = wait_for_window(MAIN_TITLE, MAIN_LAST_GADGET)
        self.assertEqual(run("xdotool", "getwindowname", window).strip(), MAIN_TITLE)
        self.assertEqual(run("xdotool", "getwindowgeometry", window).split("Geometry: ")[1].split()[0], "385x90")

        playing = wait_for("a track to be open", lambda: open_music_files(pid, self.music))
        self.assertEqual(len(playing), 1, playing)
        # libmpv may open its stream corked and start it a moment later.
        stream = wait_for("the stream on the sound server, playing",
                          lambda: [s for s in sink_inputs(pid) if not s[1]])
        self.assertEqual(len(sink_inputs(pid)), 1, stream)

        click(window, PAUSE_BUTTON)
        wait_for("the stream to pause", lambda: any(corked for _, corked in sink_inputs(pid)))
        click(window, PAUSE_BUTTON)
        resumed = wait_for("the stream to resume",
                           lambda: [s for s in sink_inputs(pid) if not s[1]])

        first_stream = resumed[0][0]
        click(window, SKIP_BUTTON)
        wait_for("a new track's stream",
                 lambda: any(index != first_stream for index, _ in sink_inputs(pid)))
        self.assertEqual(len(open_music_files(pid, self.music)), 1)

        self.configure(window, tick=True)
        self.assertEqual(self.read_ini(), "[Config]\nBaseDir=%s/\nAutoStart=1\n" % self.music)
        entry_path = os.path.join(self.config, "autostart", "Shufflo.desktop")
        with open(entry_path) as f:
            entry = f.read()
        program = os.path.realpath(PROGRAM)
        self.assertIn('Exec="%s"\n' % program, entry)
        self.assertIn("Type=Application\n", entry)

        self.configure(window, tick=True)  # ticked again: now off
        self.assertIn("AutoStart=0\n", self.read_ini())
        self.assertFalse(os.path.exists(entry_path), "unticking removes the autostart entry")
        self.assertEqual(self.process.poll(), None, "still running after the configuration window")

        click(window, QUIT_BUTTON)
        self.assertEqual(self.exit_code(), 0)

    def test_window_is_drawn_while_a_slow_folder_is_scanned(self):
        # Every listing of the music folders is held up at the system call, as on a slow
        # share: the scan takes seconds, during which the program handles no events. Only
        # these folders are slowed (-P), not the ones Qt reads its plugins and fonts from.
        folders = [self.music]
        for index in range(30):
            folders.append(os.path.join(self.music, "album %02d" % index))
            os.makedirs(folders[-1])
        self.make_tracks([os.path.join("album 29", "last track.mp3")], seconds=5)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        slow = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=getdents64",
                "-e", "inject=getdents64:delay_enter=150000"]
        for folder in folders:
            slow += ["-P", folder]
        tracer = self.start(slow)
        pid = self.traced = wait_for("the program under strace", lambda: child_process(tracer))
        window = wait_for("the main window", lambda: find_window(MAIN_TITLE))
        wait_for("the scan to start", lambda: open_folders(pid, self.music))

        def drawn_mid_scan():
            if not open_folders(pid, self.music):
                raise AssertionError("the scan ended before the window was seen drawn")
            pixel = screenshot(window)
            if pixel is None or drawing_faults(pixel):
                return None
            return pixel if open_folders(pid, self.music) else None
        try:
            wait_for("the main window drawn while the scan goes on", drawn_mid_scan, timeout=8)
        except AssertionError:
            pixel = screenshot(window)
            print("last screenshot:", drawing_faults(pixel) if pixel else "unreadable", file=sys.stderr)
            raise

        # A click during the scan is neither handled then nor lost: Quit takes effect
        # once the scan is over and the play loop runs.
        click(window, QUIT_BUTTON)
        self.assertTrue(open_folders(pid, self.music), "still scanning after the click")
        self.assertEqual(self.exit_code(timeout=30), 0)

    def minimize(self, window):
        """Minimizes the window through the window manager and waits until the program
        has hidden it (withdrawn, not merely iconic) with its icon docked in the tray."""
        run("xdotool", "windowminimize", window)
        return wait_for("the window hidden and its icon in the tray, after a minimize",
                        lambda: wm_state(window) == "withdrawn" and tray_icon(PROGRAM_CLASS))

    def test_minimizing_hides_to_the_tray_and_the_icon_brings_the_window_back(self):
        tray = start_tray()
        if tray is not None:
            self.addCleanup(lambda: (tray.kill(), tray.wait()))
        self.make_tracks(["track.mp3"], seconds=60)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        self.start()
        window = wait_for_window(MAIN_TITLE, MAIN_LAST_GADGET)
        self.assertIsNone(tray_icon(PROGRAM_CLASS), "no icon while the window is shown")

        for button, name in ((1, "left"), (3, "right")):
            with self.subTest(click=name):
                icon = self.minimize(window)
                self.assertIsNone(find_window(MAIN_TITLE))
                click(icon, (5, 5), button)
                wait_for_window(MAIN_TITLE, MAIN_LAST_GADGET)
                wait_for("the icon gone with the window back (%s click)" % name,
                         lambda: tray_icon(PROGRAM_CLASS) is None and wm_state(window) == "normal")

        # Minimized again as soon as the window is back: the window manager's answers to
        # the restore must not be taken for this minimize nor undo it.
        with self.subTest(case="minimize right after a restore"):
            icon = self.minimize(window)
            click(icon, (5, 5))
            wait_for_window(MAIN_TITLE, MAIN_LAST_GADGET)
            self.minimize(window)
        self.assertIsNone(self.process.poll(), "still running after the tray round trips")

    def test_close_box_ends_the_program(self):
        self.make_tracks(["track.mp3"], seconds=60)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        pid = self.start()
        window = wait_for_window(MAIN_TITLE, MAIN_LAST_GADGET)
        wait_for("a track to be open", lambda: open_music_files(pid, self.music))
        run("wmctrl", "-i", "-c", window)  # what the frame's close box sends
        self.assertEqual(self.exit_code(), 0)

    def test_folder_without_music_reports_error_and_clears_base_dir(self):
        with open(os.path.join(self.music, "notes.txt"), "w") as f:
            f.write("no music here\n")
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=1\n" % self.music)
        self.start()
        box = wait_for_window("ERROR")
        self.assertIsNotNone(find_window(MAIN_TITLE), "shown over the main window")
        # The box's one button takes the Return key; focus is given by hand on a display
        # that may have no window manager.
        run("xdotool", "windowfocus", "--sync", box)
        run("xdotool", "key", "Return")
        self.assertEqual(self.exit_code(), 0)
        self.assertEqual(self.read_ini(), "[Config]\nBaseDir=\nAutoStart=1\n")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs DISPLAY (scripts/test starts Xvfb)")
    manager = start_window_manager()
    try:
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        if manager is not None:
            manager.terminate()
            manager.wait()
    sys.exit(0 if result.wasSuccessful() else 1)
