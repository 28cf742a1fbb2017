#!/usr/bin/env python3
"""End-to-end test of the built Linux program on an X display with PulseAudio.

The program is driven from outside, the way a user drives it: clicks at its gadget
rectangles (the window layout is fixed in 1/96 inch, which is pixels on the 96-DPI
virtual display) and windows found by their titles, through the robustness runs'
driver (python-xlib), keys through xdotool. What it does is
read from what it leaves behind: the file it holds open (/proc/PID/fd), its stream
on the sound server (pactl), the INI file, the autostart entry and its exit code.

Usage: e2e_test.py PATH-TO-SHUFFLO   (needs DISPLAY, a PulseAudio server, xdotool, python3-xlib,
pactl, sox and lame)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "robustness"))
from program_driver import (CONFIG_BUTTON, PAUSE_BUTTON, SKIP_BUTTON, QUIT_BUTTON,  # noqa: E402
                            AUTOSTART_BOX, OK_BUTTON, MAIN_TITLE, CONFIG_TITLE, MAIN_LAST_GADGET,
                            CONFIG_LAST_GADGET, run, wait_for, find_window, wait_for_window, click)

PROGRAM = None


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

    def tearDown(self):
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

    def start(self):
        env = sound_environment()
        env["XDG_CONFIG_HOME"] = self.config
        self.process = subprocess.Popen([PROGRAM], env=env, cwd=self.root,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process.pid

    def exit_code(self, timeout=10):
        return self.process.wait(timeout=timeout)

    def configure(self, window, tick):
        click(window, CONFIG_BUTTON)
        dialog = wait_for_window(CONFIG_TITLE, CONFIG_LAST_GADGET)
        if tick:
            click(dialog, AUTOSTART_BOX)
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
        stream = wait_for("the stream on the sound server", lambda: sink_inputs(pid))
        self.assertEqual(len(stream), 1, stream)
        self.assertFalse(stream[0][1], "playing, not corked")

        click(window, PAUSE_BUTTON)
        wait_for("the stream to pause", lambda: sink_inputs(pid) and sink_inputs(pid)[0][1])
        click(window, PAUSE_BUTTON)
        wait_for("the stream to resume", lambda: sink_inputs(pid) and not sink_inputs(pid)[0][1])

        first_stream = sink_inputs(pid)[0][0]
        click(window, SKIP_BUTTON)
        wait_for("a new track's stream",
                 lambda: sink_inputs(pid) and sink_inputs(pid)[0][0] != first_stream)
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
    unittest.main(verbosity=2)
