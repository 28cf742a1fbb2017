#!/usr/bin/env python3
"""The built Linux program against bad files, unplayable folders, hostile trees and
settings faults, run from outside on an X display with a sound server.

A music player runs for days over folders nobody curated: whatever the folder, the
files or the machine do, the program must go on, answer at once, stay idle when
there is nothing to play, and never damage its settings file.

Usage: program_faults_test.py PATH-TO-SHUFFLO   (needs DISPLAY, python3-xlib, python3-gi,
at-spi2-core, xdotool, sox, lame, ImageMagick; the settings-fault rows on their own file system need root)
"""
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import program_driver as d  # noqa: E402

PROGRAM = None
PATH_MAX = 4096

# A program that spins holds a core (100 %); one that waits between tries of a bad
# file uses about 1 % here. 5 % leaves room for a loaded machine.
IDLE_CPU_SHARE = 0.05
# Quit and the close box must end the program also while it waits between tries of
# files that will not open. The program answers within a tenth of a second or so; the
# deadline is generous so that a busy machine cannot fail the check, while a program
# that never looks at its events still does.
ANSWER_SECONDS = 10.0


class Run(unittest.TestCase):
    """A private folder with a music folder and a settings folder for one run."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="shufflo-robust-")
        os.chmod(self.root, 0o755)
        self.music = os.path.join(self.root, "music")
        self.config = os.path.join(self.root, "config")
        os.makedirs(self.music)
        os.makedirs(self.config)
        self.ini = os.path.join(self.config, "Shufflo.ini")
        self.program = d.Program(PROGRAM, self.config, self.root)
        self.mounts = []

    def tearDown(self):
        self.program.stop()
        for mount in reversed(self.mounts):
            subprocess.run(["umount", "-l", mount], capture_output=True)
        remove_tree(self.root)

    def write_ini(self, content):
        with open(self.ini, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())

    def read_ini(self):
        with open(self.ini, "rb") as f:
            return f.read()

    def settings_for(self, folder, autostart=0, before="", after=""):
        return "%s[Config]\nBaseDir=%s/\nAutoStart=%d\n%s" % (before, folder, autostart, after)

    def start_playing(self, folder=None, timeout=30):
        """Starts the program on the music folder and waits until a track is open."""
        pid = self.program.start()
        window = self.program.window(timeout)
        d.wait_for("a track to open", lambda: d.open_files(pid, folder or self.music), timeout)
        return window

    def mount_tmpfs(self, folder, size="64k"):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "tmpfs", folder],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + result.stderr.strip())
        self.mounts.append(folder)

    def quit_ends_it(self, window):
        start = time.monotonic()
        d.click_gadget(window, "push button", "Quit")
        code = self.program.exit_within(ANSWER_SECONDS)
        self.assertEqual(code, 0, "Quit did not end the program within %.0f s (%.2f s gone)" %
                         (ANSWER_SECONDS, time.monotonic() - start))


def remove_tree(path):
    """Removes a tree that may hold folders too deep for their paths, by descriptor."""
    def remove_at(fd, name):
        info = os.lstat(name, dir_fd=fd)
        if stat.S_ISDIR(info.st_mode):
            os.chmod(name, 0o700, dir_fd=fd)
            child = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            try:
                for inner in os.listdir(child):
                    remove_at(child, inner)
            finally:
                os.close(child)
            os.rmdir(name, dir_fd=fd)
        else:
            os.unlink(name, dir_fd=fd)
    parent = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
    try:
        remove_at(parent, os.path.basename(path))
    except FileNotFoundError:
        pass
    finally:
        os.close(parent)


def temporary_files(folder):
    """What a failed or cut-short replace of a settings file would leave: the
    writers put their temporary files next to the target as ".<name>.XXXXXX"."""
    return [os.path.join(top, name) for top, _, names in os.walk(folder) for name in names if name.startswith(".")]


def make_bad_files(folder):
    """Files with music names that hold no playable sound, as they turn up in the wild."""
    open(os.path.join(folder, "zero bytes.mp3"), "wb").close()
    with open(os.path.join(folder, "text.mp3"), "w") as f:
        f.write("This is not music.\n" * 50)
    picture = os.path.join(folder, "picture.png")
    d.run("convert", "-size", "64x64", "xc:red", picture)
    os.rename(picture, os.path.join(folder, "picture.ogg"))
    full = os.path.join(folder, "full.tmp")
    d.tone(full, 5)
    with open(full, "rb") as f:
        head = f.read(300)  # the first frames' headers and not one whole frame more
    with open(os.path.join(folder, "truncated.mp3"), "wb") as f:
        f.write(head)
    os.unlink(full)
    os.mkfifo(os.path.join(folder, "named pipe.mp3"))
    os.symlink(os.path.join(folder, "nowhere.mp3"), os.path.join(folder, "dangling link.mp3"))


class BadFilesTest(Run):
    def test_bad_files_among_good_ones_are_passed_over(self):
        good = os.path.join(self.music, "good.mp3")
        d.tone(good, 2)
        make_bad_files(self.music)
        for name in ("deleted after the scan.mp3", "a pipe after the scan.mp3", "a folder after the scan.wma"):
            shutil.copyfile(good, os.path.join(self.music, name))
        self.write_ini(self.settings_for(self.music))
        window = self.start_playing()
        # The scan is over: now files go away or turn into what cannot be read, even by root.
        os.unlink(os.path.join(self.music, "deleted after the scan.mp3"))
        os.unlink(os.path.join(self.music, "a pipe after the scan.mp3"))
        os.mkfifo(os.path.join(self.music, "a pipe after the scan.mp3"))
        os.unlink(os.path.join(self.music, "a folder after the scan.wma"))
        os.mkdir(os.path.join(self.music, "a folder after the scan.wma"))

        # The good track keeps coming back: each bad pick is passed over at once.
        plays, was_open = 0, False
        deadline = time.monotonic() + 25
        while time.monotonic() < deadline and plays < 4:
            is_open = os.fsencode(good) in d.open_files(self.program.pid, self.music)
            plays += 1 if is_open and not was_open else 0
            was_open = is_open
            self.assertTrue(self.program.alive(), "the program ended")
            time.sleep(0.02)
        self.assertGreaterEqual(plays, 4, "the good track played %d times in 25 s among 9 bad files" % plays)
        self.quit_ends_it(window)

    def test_with_every_file_bad_it_stays_idle_and_answers(self):
        make_bad_files(self.music)
        self.write_ini(self.settings_for(self.music))
        for how in ("Quit", "close box"):
            with self.subTest(how):
                try:
                    pid = self.program.start()
                    window = self.program.window()
                    # Past the first rounds of tries, when the waits have grown.
                    time.sleep(20)
                    share = d.cpu_share(pid, 16)
                    self.assertLess(share, IDLE_CPU_SHARE, "%.1f %% of a core with nothing playable" % (100 * share))
                    start = time.monotonic()
                    if how == "Quit":
                        d.click_gadget(window, "push button", "Quit")
                    else:
                        d.request_close(window)
                    code = self.program.exit_within(ANSWER_SECONDS)
                    self.assertEqual(code, 0, "%s did not end the program within %.0f s (%.2f s gone)" %
                                     (how, ANSWER_SECONDS, time.monotonic() - start))
                finally:
                    self.program.stop()

    def test_music_folders_without_music_report_the_error(self):
        rows = {
            "a folder that does not exist": os.path.join(self.root, "gone"),
            "a file in place of the folder": os.path.join(self.root, "a file"),
            "a folder of links to nowhere and files of other kinds": self.music,
        }
        with open(rows["a file in place of the folder"], "w") as f:
            f.write("x")
        os.symlink(os.path.join(self.root, "nothing"), os.path.join(self.music, "link to nowhere"))
        with open(os.path.join(self.music, "cover.jpg"), "w") as f:
            f.write("x")
        for what, folder in rows.items():
            with self.subTest(what):
                self.write_ini(self.settings_for(folder, autostart=1, before="; mine\n", after="[Other]\nx=1\n"))
                self.program.start()
                box = d.wait_for_window("ERROR")
                d.run("xdotool", "windowfocus", "--sync", box)
                d.run("xdotool", "key", "Return")
                self.assertEqual(self.program.exit_within(10), 0)
                # Only a folder that was listed and holds no music is cleared: one that
                # cannot be listed may be a drive not mounted yet, and keeps its setting.
                expected = self.settings_for(folder, autostart=1, before="; mine\n", after="[Other]\nx=1\n")
                if folder == self.music:
                    expected = "; mine\n[Config]\nBaseDir=\nAutoStart=1\n[Other]\nx=1\n"
                self.assertEqual(self.read_ini().decode(), expected)


class HostileTreeRunTest(Run):
    def test_every_hostile_name_plays(self):
        names = [b'say "hi", it\'s.mp3', b"line\nbreak.mp3", b"bad \xff\xfe utf8.mp3",
                 "\u65e5\u672c\u8a9e \u2013 \u00dcn\u00ef.ogg".encode(), b"..leading dots.mp3", b"-dash first.m4a",
                 b"$HOME %s \\ *.wma"]
        sources = {"mp3": None, "ogg": None, "m4a": None, "wma": None}
        for kind in sources:
            sources[kind] = os.path.join(self.root, "tone." + kind)
            d.tone(sources[kind], 1, kind)
        music = os.fsencode(self.music)
        wanted = []
        for name in names:
            path = os.path.join(music, name)
            shutil.copyfile(sources[name.rsplit(b".", 1)[1].decode()], path)
            wanted.append(path)
        # One at the longest path a file may have, PATH_MAX less its terminator.
        edge = b"edge.mp3"
        folder, fd = music, os.open(music, os.O_RDONLY | os.O_DIRECTORY)
        while len(folder) + 1 + len(edge) < PATH_MAX - 1:
            left = PATH_MAX - 1 - len(edge) - 1 - len(folder) - 1  # for this step's name
            step = b"d" * (left if left <= 200 else min(200, left - 2))
            os.mkdir(step, dir_fd=fd)
            inner = os.open(step, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd, folder = inner, folder + b"/" + step
        with open(sources["mp3"], "rb") as f:
            data = f.read()
        out = os.open(edge, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(out, data)
        os.close(out)
        os.close(fd)
        wanted.append(folder + b"/" + edge)
        self.assertEqual(len(wanted[-1]), PATH_MAX - 1)
        # Links that loop back into the tree: the walk must end.
        os.symlink(b".", os.path.join(music, b"self"))
        os.mkdir(os.path.join(music, b"sub"))
        os.symlink(b"..", os.path.join(music, b"sub", b"up"))

        self.write_ini(self.settings_for(self.music))
        window = self.start_playing()
        # Skipped as soon as a track is open, so that many picks come in little time.
        seen = set()
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and len(seen) < len(wanted):
            playing = d.open_files(self.program.pid, self.music)
            seen.update(playing)
            if playing:
                d.click_gadget(window, "push button", "Skip")
                time.sleep(0.1)
            self.assertTrue(self.program.alive(), "the program ended")
            time.sleep(0.02)
        missing = [p for p in wanted if p not in seen]
        self.assertEqual(missing, [], "never played in 120 s: %r" % missing)
        self.quit_ends_it(window)

    def test_a_hundred_thousand_files_in_one_folder(self):
        big = os.path.join(self.music, "big")
        os.makedirs(big)
        sources = [os.path.join(self.root, "a.mp3"), os.path.join(self.root, "b.mp3")]
        for source in sources:
            d.tone(source, 1)
        # ext4 takes 65,000 links to one file at most.
        for i in range(100000):
            os.link(sources[i % 2], os.path.join(big, "track %06d.mp3" % i))
        self.write_ini(self.settings_for(self.music))
        window = self.start_playing(timeout=60)
        # It plays on from track to track.
        first = d.open_files(self.program.pid, self.music)
        d.wait_for("another track", lambda: d.open_files(self.program.pid, self.music) not in ([], first), 30)
        self.quit_ends_it(window)


# The settings file as the tests leave it: lines the program does not own around its own.
BEFORE = "; my notes, kept\n[Other]\nkeep=1\n\n"
AFTER = "Extra=yes\n\n[Tail]\nz=9\n"


class SettingsFaultsTest(Run):
    def make_music(self):
        d.tone(os.path.join(self.music, "a.mp3"), 30)

    def assert_alive_after_ok(self, window, tick=True):
        self.program.configure_ok(window, tick)
        time.sleep(0.3)
        self.assertTrue(self.program.alive(), "the program ended after Ok")

    def assert_failed_save_shown(self, window):
        """Ticks the box and presses Ok: the save fails, the "ERROR" box says so over the
        configuration window, which stays open until Cancel."""
        d.click_gadget(window, *d.GEAR_BUTTON)
        dialog = d.wait_for_window(d.CONFIG_TITLE, True)
        d.click_gadget(dialog, *d.AUTOSTART_CHECK)
        d.click_gadget(dialog, "push button", "Ok")
        d.close_refused_save(dialog)
        self.assertTrue(self.program.alive(), "the program ended after the failed save")

    def test_read_only_settings_folder(self):
        self.make_music()
        self.mount_tmpfs(self.config)
        content = self.settings_for(self.music, before=BEFORE, after=AFTER).encode()
        self.write_ini(content)
        subprocess.run(["mount", "-o", "remount,ro", self.config], check=True)
        window = self.start_playing()
        self.assert_failed_save_shown(window)
        self.assertEqual(self.read_ini(), content)
        self.quit_ends_it(window)

    def test_full_disk(self):
        self.make_music()
        self.mount_tmpfs(self.config)
        content = self.settings_for(self.music, before=BEFORE, after=AFTER).encode()
        self.write_ini(content)
        filler = os.open(os.path.join(self.config, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        for size in (4096, 1):  # to the last byte
            try:
                while os.write(filler, b"f" * size) > 0:
                    pass
            except OSError:
                pass
        os.close(filler)
        window = self.start_playing()
        self.assert_failed_save_shown(window)
        self.assertEqual(self.read_ini(), content)
        self.assertEqual(temporary_files(self.config), [], "temporary files were left")
        # Room again: the next Ok stores the flag the failed one could not.
        os.unlink(os.path.join(self.config, "filler"))
        self.assert_alive_after_ok(window, tick=True)
        self.assertEqual(self.read_ini(), content.replace(b"AutoStart=0\n", b"AutoStart=1\n"))
        self.quit_ends_it(window)

    def test_binary_garbage(self):
        self.make_music()
        garbage = random.Random(7).randbytes(256 * 1024)
        # Without a folder stored the program asks for one; cancelling ends it, and the
        # file is untouched.
        self.write_ini(garbage)
        self.program.start()
        prompt = d.wait_for_window("Select Directory for M4A:MP3:OGG:WMA")
        d.run("xdotool", "windowfocus", "--sync", prompt)
        d.run("xdotool", "key", "Escape")
        self.assertEqual(self.program.exit_within(10), 0)
        self.assertEqual(self.read_ini(), garbage)

        # With the group inside the garbage: it plays, and Ok keeps every byte around it.
        content = garbage + b"\n" + self.settings_for(self.music).encode() + garbage[:5000]
        self.write_ini(content)
        window = self.start_playing()
        self.assert_alive_after_ok(window)
        self.assertEqual(self.read_ini(), content.replace(b"AutoStart=0\n", b"AutoStart=1\n", 1))
        self.quit_ends_it(window)

    def test_ten_megabyte_settings_file(self):
        self.make_music()
        lines = ["[Group%d]\nkey=%s\n" % (i, "v" * 200) for i in range(49000)]
        content = ("".join(lines) + self.settings_for(self.music, after=AFTER)).encode()
        self.assertGreater(len(content), 10 * 1000 * 1000)
        self.write_ini(content)
        window = self.start_playing()
        self.assert_alive_after_ok(window)
        self.assertEqual(self.read_ini(), content.replace(b"AutoStart=0\n", b"AutoStart=1\n"))
        self.quit_ends_it(window)

    def test_file_replaced_while_the_program_runs(self):
        self.make_music()
        self.write_ini(self.settings_for(self.music))
        window = self.start_playing()
        replacement = self.settings_for(self.music, before="[Mine]\nkeep=1\n", after="New=2\n").encode()
        with open(self.ini + ".new", "wb") as f:
            f.write(replacement)
        os.replace(self.ini + ".new", self.ini)
        self.assert_alive_after_ok(window)
        # Written into the file as it is now, not as it was at start.
        self.assertEqual(self.read_ini(), replacement.replace(b"AutoStart=0\n", b"AutoStart=1\n"))
        self.quit_ends_it(window)

    def test_killed_during_a_thousand_ok_writes(self):
        """SIGKILL at random moments among 1,000 Ok writes: afterwards the file is
        always the old or the new content, never part of either."""
        self.make_music()
        states = [self.settings_for(self.music, autostart=a, before=BEFORE, after=AFTER).encode() for a in (0, 1)]
        self.write_ini(states[0])
        rng = random.Random(1234)
        writes, kills, leftovers = 0, 0, set()
        while writes < 1000:
            window = self.start_playing()
            kill_after = rng.randint(20, 120)
            for n in range(kill_after):
                d.click_gadget(window, *d.GEAR_BUTTON)
                dialog = d.wait_for_window(d.CONFIG_TITLE, True, step=0.002)
                d.click_gadget(dialog, *d.AUTOSTART_CHECK)
                d.click_gadget(dialog, "push button", "Ok")
                writes += 1
                if n == kill_after - 1 or writes == 1000:
                    # Into the write: the Ok has been sent, its two writes follow.
                    time.sleep(rng.uniform(0, 0.02))
                    os.kill(self.program.pid, signal.SIGKILL)
                    self.program.process.wait()
                    kills += 1
                    break
                d.wait_for("the configuration window to close after Ok",
                           lambda: d.find_window(d.CONFIG_TITLE) is None, step=0.002)
            content = self.read_ini()
            self.assertIn(content, states, "after %d writes and kill %d the file reads %r" %
                          (writes, kills, content[:300]))
            leftovers.update(temporary_files(self.config))
        print("\n%d Ok writes, %d kills, %d temporary files left by killed writes" %
              (writes, kills, len(leftovers)), file=sys.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs DISPLAY (scripts/test starts Xvfb)")
    unittest.main(verbosity=2)
