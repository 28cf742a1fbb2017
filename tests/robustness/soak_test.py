#!/usr/bin/env python3
"""Soak run of the built Linux program: 1,000 track changes on short tracks, nineteen
in twenty by Skip and the rest at the tracks' ends (through the sound server those
take a couple of seconds each, however short the track), with the configuration
window and Pause in between. Open descriptors, threads and resident memory are
sampled after a warm-up and at the end, each time with a track just settled in: they
must not grow beyond noise, which a leaked player (a thread set and megabytes each),
descriptor, window or timer per track would do a thousandfold.

Usage: soak_test.py PATH-TO-SHUFFLO   (needs DISPLAY, a PulseAudio server, python3-xlib, python3-gi,
at-spi2-core, sox, lame, ffmpeg)
"""
import os
import random
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import program_driver as d  # noqa: E402

PROGRAM = None
CHANGES = 1000
WARM_UP = 50
# Noise: a track's player is between one and seven threads; libc and Qt keep some
# freed memory. A leak per track would be a thousand times what one track holds.
MORE_DESCRIPTORS = 3
MORE_THREADS = 3
MORE_RESIDENT_KIB = 30 * 1024
TIME_LIMIT = 600


def players(pid):
    """The thread ids of the libmpv players alive now: each has one core thread."""
    found = set()
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                if f.read().strip() == "mpv/mpv core":
                    found.add(int(tid))
        except OSError:
            pass
    return found


class SoakTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="shufflo-soak-")
        self.music = os.path.join(self.root, "music")
        self.config = os.path.join(self.root, "config")
        os.makedirs(self.music)
        os.makedirs(self.config)
        self.program = d.Program(PROGRAM, self.config, self.root)

    def tearDown(self):
        self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_a_thousand_track_changes_leak_nothing(self):
        for i in range(10):
            d.tone(os.path.join(self.music, "short %02d.mp3" % i), 0.6)
            d.tone(os.path.join(self.music, "short %02d.ogg" % i), 0.6, "ogg")
        with open(os.path.join(self.config, "Shufflo.ini"), "w") as f:
            f.write("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        pid = self.program.start()
        window = self.program.window()
        rng = random.Random(99)
        seen = set()
        changes, skips = 0, 0
        start = None
        peak_threads = 0
        deadline = time.monotonic() + TIME_LIMIT

        def settled():
            """Waits until the new track's player has its whole thread set."""
            time.sleep(0.15)
            return d.resources(pid)

        while changes < CHANGES:
            self.assertLess(time.monotonic(), deadline, "only %d track changes in %d s" % (changes, TIME_LIMIT))
            self.assertTrue(self.program.alive(), "the program ended after %d track changes" % changes)
            new = players(pid) - seen
            if not new or not d.open_files(pid, self.music):
                time.sleep(0.005)
                continue
            seen |= new
            changes += 1
            peak_threads = max(peak_threads, d.resources(pid)["threads"])
            if changes == WARM_UP:
                start = settled()
            skip = rng.random() < 0.95
            if skip or changes % 100 == 0:
                # The buttons act on a track that plays: a click while the track still
                # opens (its player and file are there by then) is one between picks,
                # where they do nothing.
                d.wait_for("the new track's stream playing",
                           lambda: any(not corked for _, corked in d.sink_inputs(pid)), 10)
            if changes % 100 == 0:
                # The configuration window and the pause toggle, now and then.
                d.click_gadget(window, *d.GEAR_BUTTON)
                dialog = d.wait_for_window(d.CONFIG_TITLE, True)
                d.click_gadget(dialog, "push button", "Ok")
                d.wait_for("the configuration window to close", lambda: d.find_window(d.CONFIG_TITLE) is None)
                # Named for what it does next, whichever that is when the click comes.
                d.click_gadget(window, "push button", ("Pause", "Resume"))
                time.sleep(0.05)
                d.click_gadget(window, "push button", ("Pause", "Resume"))
            if skip:
                d.click_gadget(window, "push button", "Skip")
                skips += 1
        end = settled()

        print("\n%d track changes (%d by Skip); at change %d: %s; at the end: %s; most threads %d" %
              (changes, skips, WARM_UP, start, end, peak_threads), file=sys.stderr)
        self.assertLessEqual(end["fds"], start["fds"] + MORE_DESCRIPTORS, "descriptors grew")
        self.assertLessEqual(end["threads"], start["threads"] + MORE_THREADS, "threads grew")
        self.assertLessEqual(end["rss_kib"], start["rss_kib"] + MORE_RESIDENT_KIB, "resident memory grew")
        # Players are ended, not left behind: never more than two at once (one ending,
        # one starting) and their threads.
        self.assertLessEqual(peak_threads, start["threads"] + 10, "threads piled up during the run")

        d.click_gadget(window, "push button", "Quit")
        self.assertEqual(self.program.exit_within(5), 0)
        # Nothing failed, so nothing was reported.
        self.assertEqual(self.program.errors(), "", "standard error of a run without failures")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs DISPLAY (scripts/test starts Xvfb)")
    unittest.main(verbosity=2)
