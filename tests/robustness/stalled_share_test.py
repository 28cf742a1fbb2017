#!/usr/bin/env python3
"""The built Linux program playing from a share that stops answering, run from outside
on an X display with a sound server.

The share is the benchmarks' FUSE share (bench/slow_share.cpp) with its commands: it
holds the reads of a file past a given offset, or a file's open, until told to let go,
and says when a call starts to wait. A track whose reads stop coming plays what it has
and then stands still: the play loop's 10 s guard ends it, although its player cannot
be torn down while the read waits; a track whose open never returns is given up after
10 s. Either way the window goes on answering, the next track plays, and Quit ends the
program with 0 while the share still holds its calls.

Usage: stalled_share_test.py PATH-TO-SHUFFLO PATH-TO-BENCH_SLOW_SHARE   (needs root for
FUSE, DISPLAY, a PulseAudio server, python3-xlib, sox and lame)
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import program_driver as d  # noqa: E402

PROGRAM = None
SHARE = None

TRACKS = ["one.mp3", "two.mp3", "three.mp3"]
BITRATE = 320  # kbit/s: 40,000 bytes a second
# The reads of a file from this offset on are held: a track sounds for at most
# 200,000 / 40,000 = 5 s, then its data stops coming.
HELD_FROM = 200000
HEARD_SECONDS = HELD_FROM / (BITRATE * 1000 / 8)
GUARD_SECONDS = 10  # the play loop ends a track that stood still this long
OPEN_SECONDS = 10  # and gives up an open that has not returned after this long
# Closing the stalled player (given a second), opening the next track and its sound
# server stream starting, on a busy machine.
MARGIN_SECONDS = 6
ANSWER_SECONDS = 5


class HeldShare:
    """bench_slow_share over a folder, taking commands on its standard input."""

    def __init__(self, source, mount):
        self.mount = mount
        os.makedirs(mount, exist_ok=True)
        self.process = subprocess.Popen([SHARE, source, mount, "0", "--commands"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
        self.pending = ""
        self.reports = []
        try:
            d.wait_for("the share to be mounted at " + mount, lambda: os.path.ismount(mount) or
                       self.process.poll() is not None, 10)
        finally:
            if not os.path.ismount(mount):
                self.stop()
        if self.process.returncode is not None:
            raise AssertionError("bench_slow_share ended: " + self.process.stderr.read())

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def read_reports(self, seconds=0.0):
        """Takes what the share said within `seconds`."""
        deadline = time.monotonic() + seconds
        out = self.process.stdout.fileno()
        while True:
            ready, _, _ = select.select([out], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return
            chunk = os.read(out, 4096).decode()
            if not chunk:
                return
            self.pending += chunk
            *lines, self.pending = self.pending.split("\n")
            self.reports += lines

    def wait_for_report(self, start, seconds, also=lambda: None):
        """The first report starting with `start`, waiting up to `seconds` and calling
        `also` between looks."""
        def found():
            self.read_reports(0.05)
            also()
            return next((line for line in self.reports if line.startswith(start)), None)
        return d.wait_for('the share to report "%s"' % start, found, seconds, step=0)

    def stop(self):
        if self.process.poll() is None:
            self.command("let-go")
            subprocess.run(["fusermount3", "-u", "-z", self.mount], capture_output=True)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if os.path.ismount(self.mount):
            subprocess.run(["umount", "-l", self.mount], capture_output=True)


class StalledShareTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
            self.skipTest("the share is mounted over FUSE, which needs root and /dev/fuse")
        self.root = tempfile.mkdtemp(prefix="shufflo-stalled-")
        os.chmod(self.root, 0o755)
        source = os.path.join(self.root, "source")
        os.makedirs(source)
        wav = os.path.join(self.root, "tone.wav")
        d.run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "30", "sine", "440")
        for name in TRACKS:
            # A title tag, so that opening the MP3 reads no old tag at its end.
            d.run("lame", "-S", "-b", str(BITRATE), "--tt", name, "--add-id3v2", wav, os.path.join(source, name))
        self.share = HeldShare(source, os.path.join(self.root, "share"))
        self.config = os.path.join(self.root, "config")
        os.makedirs(self.config)
        with open(os.path.join(self.config, "Shufflo.ini"), "w") as f:
            f.write("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.share.mount)
        self.program = d.Program(PROGRAM, self.config, self.root)

    def tearDown(self):
        # A program still waiting for the share ends only once the share lets go.
        if self.program.alive():
            self.program.process.kill()
        self.share.stop()
        self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def sounding_stream(self, besides=()):
        """The index of the program's stream while it plays, uncorked, unless it is one
        of `besides`."""
        streams = d.sink_inputs(self.program.pid)
        playing = [index for index, corked in streams if not corked and index not in besides]
        return playing[0] if playing else None

    def answers_while(self, still):
        """Has the window drawn again after being covered, over and over while `still()`
        holds; returns how often."""
        times = 0
        while still():
            self.assertLess(d.redraws(self.window, ANSWER_SECONDS), ANSWER_SECONDS)
            times += 1
        return times

    def test_a_share_that_stops_answering_mid_track_and_at_open(self):
        d.sound_environment()  # a sound server must answer: the tracks are heard there
        self.program.start()
        self.window = self.program.window()
        first = d.wait_for("a track to sound", self.sounding_stream, 30)

        # The reads of the next file opened stop past its first 3 s of sound.
        self.share.command("hold-read %d *" % HELD_FROM)
        d.click_gadget(self.window, "push button", "Skip")
        held = self.share.wait_for_report("held read ", ANSWER_SECONDS + 5)
        held_at, said = time.monotonic(), len(self.program.errors())
        self.share.command("clear")
        stalled = held.split()[2]
        stream = d.wait_for("the stalled track to sound", lambda: self.sounding_stream({first}), 10)
        self.assertTrue(d.open_files(self.program.pid, self.share.mount), "the stalled track is open")
        limit = HEARD_SECONDS + GUARD_SECONDS + MARGIN_SECONDS
        redrawn = self.answers_while(lambda: self.sounding_stream({first, stream}) is None and
                                     time.monotonic() - held_at < limit)
        self.assertGreater(redrawn, 3, "the window was seen drawn again only %d times while the track stood" % redrawn)
        second = d.wait_for("the next track to sound", lambda: self.sounding_stream({first, stream}),
                            max(0.0, limit - (time.monotonic() - held_at)))
        stalled_for = time.monotonic() - held_at
        self.assertEqual(self.program.errors()[said:], "shufflo: %s%s made no progress for 10 s\n" %
                         (self.share.mount, stalled), "what the program said of the track that stood still")

        # The next file's open never returns: it is given up after 10 s.
        self.share.command("hold-open *")
        d.click_gadget(self.window, "push button", "Skip")
        held = self.share.wait_for_report("held open ", ANSWER_SECONDS + 5)
        held_at, said = time.monotonic(), len(self.program.errors())
        self.share.command("clear")
        unopened = held.split()[2]
        limit = OPEN_SECONDS + MARGIN_SECONDS
        redrawn = self.answers_while(lambda: self.sounding_stream({first, stream, second}) is None and
                                     time.monotonic() - held_at < limit)
        self.assertGreater(redrawn, 3, "the window was seen drawn again only %d times while the open waited" % redrawn)
        d.wait_for("a track to sound after the open was given up",
                   lambda: self.sounding_stream({first, stream, second}),
                   max(0.0, limit - (time.monotonic() - held_at)))
        unopened_for = time.monotonic() - held_at
        # Nothing more: the open given up is not heard of again.
        self.assertEqual(self.program.errors()[said:], "shufflo: %s%s did not open within 10 s\n" %
                         (self.share.mount, unopened), "what the program said of the open that never returned")

        # Quit, with a read and an open still held by the share.
        self.share.read_reports()
        self.assertNotIn("interrupted", " ".join(self.share.reports))
        quit_at = time.monotonic()
        d.click_gadget(self.window, "push button", "Quit")
        self.assertEqual(self.program.exit_within(ANSWER_SECONDS), 0,
                         "Quit did not end the program with 0 within %d s (%.1f s gone)" %
                         (ANSWER_SECONDS, time.monotonic() - quit_at))
        print("\n%s stood still, the next track sounded %.1f s after its read was held; %s did not open,"
              " the next track sounded %.1f s after; Quit took %.1f s" %
              (stalled, stalled_for, unopened, unopened_for, time.monotonic() - quit_at), file=sys.stderr)
        # The held open was still waiting: the kernel asks the share to give it up once
        # the process has gone.
        self.share.wait_for_report("interrupted open " + unopened, ANSWER_SECONDS)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    SHARE = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs DISPLAY (scripts/test starts Xvfb)")
    unittest.main(verbosity=2)
