#!/usr/bin/env python3
"""The built Linux program over the corpus of broken files (make_broken_corpus.py), run
from outside on an X display with a sound server.

A track the device cannot play is passed over, one that stops short ends where its
sound ends, and one that stands still ends by the play loop's 10 s guard: the program
never stays on a track longer than the sound in it plus that guard. Meanwhile the good
tracks sound, and the window answers. Each good track is skipped once it has sounded
for a second, so that the minute goes to the broken files.

Usage: broken_corpus_test.py PATH-TO-SHUFFLO [CORPUS-FOLDER]   (the corpus is made in a
temporary folder when none is given; needs DISPLAY, a PulseAudio server, python3-xlib,
python3-gi, at-spi2-core, ffmpeg, lame and sox)
"""
import atexit
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import make_broken_corpus as corpus  # noqa: E402
import program_driver as d  # noqa: E402

PROGRAM = None
CORPUS = None

RUN_SECONDS = 60
# The play loop ends a track whose position stands still for this long.
GUARD_SECONDS = 10
# Opening, the second before a stopped device is believed, the pass that notices, and a
# busy machine.
MARGIN_SECONDS = 5
# Pause, Skip and the close box each act within this.
ANSWER_SECONDS = 5
# How often the streams on the sound server are asked for while a good track is open.
STREAM_LOOK_SECONDS = 0.5


class Span:
    """One stay of the program on one file: from when it held the file open to when it
    no longer did."""

    def __init__(self, name, start):
        self.name, self.start, self.end = name, start, None
        self.offset = 0  # where the program read in the file when last looked at
        self.skipped = False  # Skip was clicked during the stay
        self.stream = None  # the sound server's index of its player's latest stream
        self.sounded_at = None  # when that stream was first seen playing, uncorked

    def seconds(self, now):
        return (self.end if self.end is not None else now) - self.start

    def limit(self):
        return corpus.CORPUS[self.name][1] + GUARD_SECONDS + MARGIN_SECONDS


class Watch:
    """The files the program holds open in the corpus, looked at again and again."""

    def __init__(self, test, program):
        self.test, self.program = test, program
        self.spans, self.current = [], {}
        self.streams_looked = 0.0

    def look(self):
        now = time.monotonic()
        self.test.assertTrue(self.program.alive(), "the program ended")
        held = {os.path.basename(os.fsdecode(path)): offset
                for path, offset in d.open_file_offsets(self.program.pid, CORPUS).items()}
        for name in list(self.current):
            # The pick may take the same file again at once: read from its start again,
            # it is a new stay.
            if name not in held or held[name] < self.current[name].offset:
                self.current.pop(name).end = now
        for name in held.keys() - set(self.current):
            span = self.current[name] = Span(name, now)
            self.spans.append(span)
        for name, offset in held.items():
            self.current[name].offset = offset
        if any(name in corpus.GOOD for name in self.current) and now - self.streams_looked >= STREAM_LOOK_SECONDS:
            self.streams_looked = now
            self.look_at_streams(now)
        for span in self.current.values():
            self.test.assertLessEqual(
                span.seconds(now), span.limit(),
                "on %r (%s) for %.1f s, more than its sound and the guard" %
                (span.name, corpus.CORPUS[span.name][0], span.seconds(now)))
        return self.current

    def look_at_streams(self, now):
        streams = d.sink_inputs(self.program.pid)
        for name, span in self.current.items():
            if name not in corpus.GOOD or len(streams) != 1:
                continue
            index, corked = streams[0]
            if index != span.stream:
                span.stream, span.sounded_at = index, None
            if not corked and span.sounded_at is None:
                span.sounded_at = now

    def tried(self):
        """The corpus files the program held open or named in a failure line: a file
        that fails at once may be open for less than a look lasts."""
        errors = self.program.errors()
        return {span.name for span in self.spans} | {
            name for name in corpus.CORPUS if '"%s/%s"' % (CORPUS, name) in errors}

    def sounding_good_track(self, seconds):
        """The span of a good track whose stream has been playing for this long, or None."""
        now = time.monotonic()
        for span in self.look().values():
            if span.name in corpus.GOOD and span.sounded_at is not None and now - span.sounded_at >= seconds:
                return span
        return None

    def wait_for(self, what, condition, seconds=ANSWER_SECONDS):
        """Looks at the program while waiting for `condition`, so that no stay goes
        unmeasured meanwhile."""
        def looked():
            self.look()
            return condition()
        return d.wait_for(what, looked, seconds)


class BrokenCorpusTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="shufflo-corpus-")
        self.config = os.path.join(self.root, "config")
        os.makedirs(self.config)
        with open(os.path.join(self.config, "Shufflo.ini"), "w") as f:
            f.write("[Config]\nBaseDir=%s/\nAutoStart=0\n" % CORPUS)
        self.program = d.Program(PROGRAM, self.config, self.root)

    def tearDown(self):
        self.program.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_a_minute_over_the_corpus(self):
        d.sound_environment()  # a sound server must answer: the good tracks are heard there
        self.program.start()
        window = self.program.window()
        watch = Watch(self, self.program)
        start = time.monotonic()
        paused, skipped = False, 0
        while time.monotonic() - start < RUN_SECONDS:
            span = watch.sounding_good_track(1.0)
            if span is None:
                time.sleep(0.05)
                continue
            streams = lambda: d.sink_inputs(self.program.pid)  # noqa: E731
            if not paused:
                # The stream on the sound server shows what each click did.
                d.click_gadget(window, "push button", "Pause")
                watch.wait_for("Pause to cork the stream", lambda: streams() == [(span.stream, True)])
                d.click_gadget(window, "push button", "Resume")
                watch.wait_for("Resume to play it again", lambda: streams() == [(span.stream, False)])
                paused = True
            d.click_gadget(window, "push button", "Skip")
            watch.wait_for("Skip to end the track", lambda: all(index != span.stream for index, _ in streams()))
            skipped += 1

        self.assertTrue(paused, "no good track sounded in %d s" % RUN_SECONDS)
        tried = watch.tried()
        untried = sorted(set(corpus.CORPUS) - tried)
        self.assertGreaterEqual(len(tried), 12, "%d files tried in %d s, never %r" % (len(tried), RUN_SECONDS, untried))
        for span in watch.spans:
            if span.name in corpus.GOOD and span.seconds(time.monotonic()) > 3:
                self.assertIsNotNone(span.sounded_at, "%r was open for %.1f s without sounding" %
                                     (span.name, span.seconds(time.monotonic())))
        print("\n%d files tried, %d good tracks sounded and skipped; never tried: %r" %
              (len(tried), skipped, untried), file=sys.stderr)
        quit_at = time.monotonic()
        d.click_gadget(window, "push button", "Quit")
        self.assertEqual(self.program.exit_within(ANSWER_SECONDS), 0,
                         "Quit did not end the program with 0 within %d s (%.1f s gone)" %
                         (ANSWER_SECONDS, time.monotonic() - quit_at))

    def test_the_close_box_ends_it_among_broken_files(self):
        self.program.start()
        window = self.program.window()
        watch = Watch(self, self.program)

        # A good track is skipped once it has been open for a second, so that five files
        # are tried within the wait whatever the picks, mostly broken ones.
        def five_tried():
            for span in watch.current.values():
                if span.name in corpus.GOOD and not span.skipped and span.seconds(time.monotonic()) >= 1:
                    span.skipped = True
                    d.click_gadget(window, "push button", "Skip")
            return len(watch.tried()) >= 5
        watch.wait_for("five files tried", five_tried, 60)
        closed_at = time.monotonic()
        d.request_close(window)
        self.assertEqual(self.program.exit_within(ANSWER_SECONDS), 0,
                         "the close box did not end the program with 0 within %d s (%.1f s gone)" %
                         (ANSWER_SECONDS, time.monotonic() - closed_at))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        CORPUS = os.path.abspath(sys.argv.pop(1))
    else:
        CORPUS = tempfile.mkdtemp(prefix="shufflo-broken-corpus-")
        atexit.register(shutil.rmtree, CORPUS, True)
        corpus.make(CORPUS)
    if not os.environ.get("DISPLAY"):
        sys.exit("needs DISPLAY (scripts/test starts Xvfb)")
    unittest.main(verbosity=2)
