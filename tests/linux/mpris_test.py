#!/usr/bin/env python3
"""The built Linux program as a media player on the session bus, driven by playerctl.

Each run gets a private session bus (dbus-daemon) that the program, playerctl,
dbus-send and a dbus-monitor share. What a command did is read from the outside:
playerctl's answers, the signals on the bus, the program's stream on the sound server
(corked while paused), its window and tray icon, its exit code. The window manager
(openbox) and the tray (trayer) are started on the display when none runs there.

Usage: mpris_test.py PATH-TO-SHUFFLO   (needs DISPLAY, a PulseAudio server, dbus-daemon,
dbus-send, dbus-monitor, playerctl, openbox, trayer, xdotool, python3-xlib, python3-gi,
at-spi2-core, pactl, sox, ffmpeg and strace)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from program_driver import (CONFIG_TITLE, GEAR_BUTTON, MAIN_TITLE, Program, accessible_environment,  # noqa: E402
                            child_process, click_gadget, find_window, open_files, run, sink_inputs,
                            sound_environment, start_tray, start_window_manager, tray_icon, wait_for,
                            wait_for_window, wm_state)

PROGRAM = None
PROGRAM_CLASS = "Shufflo"  # the WM_CLASS Qt gives the program's windows and tray icon
PLAYER = "shufflo"
BUS_NAME = "org.mpris.MediaPlayer2." + PLAYER
OBJECT_PATH = "/org/mpris/MediaPlayer2"
TAGS = {"title": "Morning Tune", "artist": "The Testers", "album": "Fixture Songs"}
TRACK_SECONDS = 60


def playerctl(*args, player=PLAYER):
    result = subprocess.run(["playerctl", "--player=" + player, *args], capture_output=True, text=True)
    return result.stdout.strip()


def call(member, name=BUS_NAME, interface="org.mpris.MediaPlayer2"):
    """A method call the way a desktop's media controls send it, answered before it returns."""
    run("dbus-send", "--session", "--print-reply", "--dest=" + name, OBJECT_PATH,
        "%s.%s" % (interface, member))


def track_id():
    # playerctl prints an object path in single quotes.
    return playerctl("metadata", "mpris:trackid").strip("'")


def position():
    text = playerctl("position")
    return float(text) if text else None


def kill_group(group):
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


def stream_state(pid):
    """"playing" or "corked" for the program's one stream, None while it has none."""
    streams = sink_inputs(pid, check=False)
    if len(streams) != 1:
        return None
    return "corked" if streams[0][1] else "playing"


class Monitor:
    """The signals the program sends, as dbus-monitor prints them."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "signals.txt")
        self.output = open(self.path, "w")
        self.process = subprocess.Popen(["dbus-monitor", "--session", "type='signal',path='%s'" % OBJECT_PATH],
                                        stdout=self.output, stderr=subprocess.DEVNULL)
        # Listening once a signal of our own on that path comes back.
        wait_for("dbus-monitor to print a probe signal",
                 lambda: run("dbus-send", "--session", "--type=signal", OBJECT_PATH, "org.example.Probe.Ping")
                 is not None and "member=Ping" in self.text())

    def text(self):
        with open(self.path) as f:
            return f.read()

    def signals(self, member):
        return [block for block in self.text().split("\nsignal ") if "member=%s\n" % member in block]

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.output.close()


class MprisTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="shufflo-mpris-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.music = os.path.join(self.root, "music")
        self.config = os.path.join(self.root, "config")
        os.makedirs(self.music)
        os.makedirs(self.config)
        wav = os.path.join(self.root, "tone.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(TRACK_SECONDS), "sine", "440")
        tags = [arg for key, value in TAGS.items() for arg in ("-metadata", "%s=%s" % (key, value))]
        self.track = os.path.join(self.music, "tagged.mp3")
        run("ffmpeg", "-loglevel", "error", "-i", wav, *tags, self.track)
        os.remove(wav)
        with open(os.path.join(self.config, "Shufflo.ini"), "w") as f:
            f.write("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)

        # A bus of this test's own: the program and every client find it through the environment.
        bus = self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        # Continued first: a stopped daemon would not end on SIGTERM.
        self.addCleanup(lambda: (bus.send_signal(signal.SIGCONT), bus.terminate(), bus.wait(), bus.stdout.close()))
        address = bus.stdout.readline().strip()
        self.assertTrue(address, "dbus-daemon named no address")
        saved = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        self.addCleanup(lambda: os.environ.__setitem__("DBUS_SESSION_BUS_ADDRESS", saved) if saved
                        else os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None))
        self.monitor = Monitor(self.root)
        self.addCleanup(self.monitor.stop)

    def start(self):
        """Starts the program and returns it and its main window once it plays."""
        program = Program(PROGRAM, self.config, self.root)
        program.start()
        self.addCleanup(program.stop)
        window = program.window()
        wait_for("playerctl to see the player playing", lambda: playerctl("status") == "Playing")
        # libmpv may open its stream corked and start it a moment later.
        wait_for("the program's stream playing", lambda: stream_state(program.pid) == "playing")
        return program, window

    def assert_no_failure_lines(self, program):
        failures = [line for line in program.errors().splitlines() if line.startswith("shufflo:")]
        self.assertEqual(failures, [], "failure lines on standard error")

    def check_commands(self, program, hidden):
        """play-pause, seeking and next as playerctl sends them; the window stays as it is."""
        pid = program.pid
        changes = len(self.monitor.signals("PropertiesChanged"))
        playerctl("play-pause")
        wait_for("Paused after play-pause", lambda: playerctl("status") == "Paused")
        wait_for("the stream corked after play-pause", lambda: stream_state(pid) == "corked")
        wait_for("PropertiesChanged with the status Paused",
                 lambda: any('"Paused"' in block for block in self.monitor.signals("PropertiesChanged")[changes:]))
        playerctl("play-pause")
        wait_for("Playing after a second play-pause", lambda: playerctl("status") == "Playing")
        wait_for("the stream playing again", lambda: stream_state(pid) == "playing")

        # A Stop key or request pauses, as Pause does; Play resumes.
        stop = "stop" if hidden else "pause"
        playerctl(stop)
        wait_for("Paused after " + stop, lambda: playerctl("status") == "Paused")
        wait_for("the stream corked after " + stop, lambda: stream_state(pid) == "corked")
        playerctl("play")
        wait_for("Playing after play", lambda: playerctl("status") == "Playing")
        wait_for("the stream playing after play", lambda: stream_state(pid) == "playing")

        # Paused, then a seek: it plays on from there, as after a seek on the bar.
        playerctl("pause")
        wait_for("Paused after pause", lambda: playerctl("status") == "Paused")
        seeks = len(self.monitor.signals("Seeked"))
        playerctl("position", "30")
        wait_for("the position at 30 s or just past", lambda: 30.0 <= (position() or 0) < 40.0)
        wait_for("Playing after the seek", lambda: playerctl("status") == "Playing")
        wait_for("a Seeked signal at 30 s",
                 lambda: any("int64 30000000" in block for block in self.monitor.signals("Seeked")[seeks:]))
        playerctl("position", "5-")
        wait_for("the position back at 25 s or just past", lambda: 25.0 <= (position() or 0) < 30.0)

        before = track_id()
        playerctl("next")
        wait_for("another track open after next",
                 lambda: track_id() not in ("", before))
        wait_for("Playing from the start after next",
                 lambda: playerctl("status") == "Playing" and (position() or 99) < 20.0)
        wait_for("the new track's stream playing", lambda: stream_state(pid) == "playing")
        if hidden:
            self.assertEqual(wm_state(self.window), "withdrawn", "the window stays hidden")
            self.assertIsNotNone(tray_icon(PROGRAM_CLASS), "the icon stays in the tray")

    def test_playerctl_drives_the_program_shown_and_hidden_in_the_tray(self):
        program, self.window = self.start()
        self.assertEqual(playerctl("metadata", "--format",
                                   "{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{xesam:url}}"),
                         "|".join([TAGS["title"], TAGS["artist"], TAGS["album"], "file://" + self.track]))
        length = int(playerctl("metadata", "mpris:length"))
        self.assertLess(abs(length - TRACK_SECONDS * 1000000), 200000, "mpris:length in microseconds")
        self.assertTrue(track_id().startswith(OBJECT_PATH + "/"))

        with self.subTest(window="shown"):
            self.check_commands(program, hidden=False)

        with self.subTest(window="hidden in the tray"):
            run("xdotool", "windowminimize", self.window)
            wait_for("the window hidden and its icon in the tray, after a minimize",
                     lambda: wm_state(self.window) == "withdrawn" and tray_icon(PROGRAM_CLASS))
            self.check_commands(program, hidden=True)
            call("Raise")
            wait_for_window(MAIN_TITLE, True)
            wait_for("the icon gone with the window back after Raise",
                     lambda: tray_icon(PROGRAM_CLASS) is None and wm_state(self.window) == "normal")

        # The position is read when asked for, never announced.
        changes = self.monitor.signals("PropertiesChanged")
        self.assertTrue(changes)
        self.assertFalse([block for block in changes if '"Position"' in block])

        # A second program takes the name with its process id appended.
        second = Program(PROGRAM, self.config, self.root)
        second.start()
        self.addCleanup(second.stop)
        instance = "%s.instance%d" % (PLAYER, second.pid)
        wait_for("the second program on the bus as " + instance, lambda: instance in run("playerctl", "-l").split())
        call("Quit", name="org.mpris.MediaPlayer2." + instance)
        self.assertEqual(second.exit_within(10), 0)

        call("Quit")
        self.assertEqual(program.exit_within(10), 0)
        self.assert_no_failure_lines(program)

    def test_commands_are_dropped_while_the_configuration_window_is_open(self):
        program, window = self.start()
        track = track_id()
        click_gadget(window, *GEAR_BUTTON)
        dialog = wait_for_window(CONFIG_TITLE, True)
        # Each command is queued before its call is answered, so all of them wait
        # in the program's queue before the click on Cancel does.
        for command in (("play-pause",), ("pause",), ("stop",), ("next",), ("position", "45")):
            playerctl(*command)
        call("Quit")
        call("Raise")
        click_gadget(dialog, "push button", "Cancel")
        wait_for("the configuration window to close", lambda: find_window(CONFIG_TITLE) is None)
        self.assertIsNone(program.process.poll(), "Quit was dropped")
        self.assertEqual(playerctl("status"), "Playing")
        self.assertEqual(stream_state(program.pid), "playing")
        self.assertEqual(track_id(), track, "next was dropped")
        self.assertLess(position(), 45.0, "the seek was dropped")
        self.assertFalse(self.monitor.signals("Seeked"))

        # Taken again once the window is closed.
        call("Quit")
        self.assertEqual(program.exit_within(10), 0)
        self.assert_no_failure_lines(program)


    def test_a_bus_daemon_that_stops_answering_holds_up_no_track(self):
        """The daemon stopped while the program scans, before it asks for its name: the
        first track still plays at once, and the name is taken once the daemon answers."""
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        env = accessible_environment(sound_environment(check=False))
        env["XDG_CONFIG_HOME"] = self.config
        # The music folder's listing is slowed down so that the daemon can be stopped
        # after the window is up (the toolkit's own calls on the bus are done by then)
        # and before the scan ends.
        slow = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=getdents64",
                "-e", "inject=getdents64:delay_enter=1500000", "-P", self.music]
        # In a process group of their own: a killed strace would leave its tracee running.
        tracer = subprocess.Popen([*slow, PROGRAM], env=env, cwd=self.root, start_new_session=True,
                                  stdout=subprocess.DEVNULL, stderr=errors)
        self.addCleanup(lambda: (kill_group(tracer.pid), tracer.wait()))
        pid = wait_for("the program under strace", lambda: child_process(tracer.pid))
        wait_for_window(MAIN_TITLE, True)
        self.assertFalse(open_files(pid, self.music), "the scan was over before the daemon could be stopped")
        self.bus.send_signal(signal.SIGSTOP)
        try:
            # A call that waits for the daemon would take its 25 s timeout.
            try:
                wait_for("the track open with the bus daemon stopped", lambda: open_files(pid, self.music), 15)
            except AssertionError as timed_out:
                errors.seek(0)
                raise AssertionError("%s (the program %s; its standard error: %r)" % (
                    timed_out, "runs" if os.path.exists("/proc/%d" % pid) else "has ended",
                    errors.read().decode("utf-8", "replace")[-2000:])) from None
            wait_for("the program's stream playing with the bus daemon stopped",
                     lambda: stream_state(pid) == "playing", 10)
        finally:
            self.bus.send_signal(signal.SIGCONT)
        wait_for("playerctl to see the player playing once the daemon answers",
                 lambda: playerctl("status") == "Playing")
        call("Quit")
        self.assertEqual(tracer.wait(timeout=10), 0)
        errors.seek(0)
        failures = [line for line in errors.read().decode("utf-8", "replace").splitlines()
                    if line.startswith("shufflo:")]
        self.assertEqual(failures, [], "failure lines on standard error")

if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs DISPLAY (scripts/test starts Xvfb)")
    manager = start_window_manager()
    tray = start_tray()
    try:
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        for helper in (tray, manager):
            if helper is not None:
                helper.terminate()
                helper.wait()
    sys.exit(0 if result.wasSuccessful() else 1)
