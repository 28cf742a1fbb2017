#!/usr/bin/env python3
"""End-to-end test of the built Linux program on an X display with PulseAudio.

The program is driven from outside, the way a user drives it: clicks at its gadgets,
found by their roles and names on the accessibility bus, and windows found by their
titles, through the robustness runs' driver (python-xlib, python3-gi), keys through
xdotool. What it does is
read from what it leaves behind: the file it holds open (/proc/PID/fd), its stream
on the sound server (pactl), the INI file, the autostart entry and its exit code.

It runs under a real window manager, as users have one: openbox is started on the
display unless one runs there already, so that the close box and minimizing go
through it. The tray cases start trayer when the display has no tray. Every run of the
program gets a session bus of the test's own (dbus-daemon), with nobody on it but the
driver's pointer to the accessibility bus and the StatusNotifier watcher and host
(status_notifier_host.py) that the cases for KDE's and GNOME's kind of tray start, as
such a panel would.

Usage: e2e_test.py PATH-TO-SHUFFLO   (needs DISPLAY, a PulseAudio server, xdotool, wmctrl, openbox,
trayer, dbus-daemon, python3-xlib, python3-gi, at-spi2-core, pactl, sox, lame, strace
and ImageMagick's import)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import Gio, GLib
from Xlib import display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from program_driver import (MAIN_TITLE, CONFIG_TITLE, run, wait_for, find_window,  # noqa: E402
                            wait_for_window, click, click_gadget, gadget_centre, gadget_rect, GEAR_BUTTON,
                            AUTOSTART_CHECK, PATH_TEXT, wm_state, own_display,
                            tray_icon, start_window_manager, start_tray, child_process, open_files,
                            open_folders, sink_inputs, sound_environment, accessible_environment,
                            close_message_box, close_refused_save, read_line)

PROGRAM = None
PROGRAM_CLASS = "Shufflo"  # the WM_CLASS Qt gives the program's windows and tray icon
SESSION_BUS = None  # the private session bus every run of the program is given
STATUS_NOTIFIER_HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "status_notifier_host.py")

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


class SessionBus:
    """A session bus of the test's own (dbus-daemon), on which a panel's StatusNotifier
    watcher and host can be started and its items looked at and clicked as a panel does."""

    def __init__(self):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.connection = None
        try:
            self.address = read_line(self.daemon.stdout, "dbus-daemon to print its address")
            self.connection = Gio.DBusConnection.new_for_address_sync(
                self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.connection is not None:
            self.connection.close_sync(None)
        self.daemon.terminate()
        self.daemon.wait()
        self.daemon.stdout.close()

    def start_host(self):
        """The panel's StatusNotifierWatcher with its host registered; returns the
        process once programs can find it."""
        host = subprocess.Popen([sys.executable, STATUS_NOTIFIER_HOST], stdout=subprocess.PIPE,
                                env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address))
        try:
            if read_line(host.stdout, "the StatusNotifierWatcher to own its name") != "ready":
                raise AssertionError("the StatusNotifierWatcher did not start")
        except BaseException:
            host.kill()
            host.wait()
            raise
        return host

    @staticmethod
    def stop_host(host):
        host.terminate()
        host.wait()
        host.stdout.close()

    def call(self, service, path, interface, method, arguments=None, reply="()"):
        return self.connection.call_sync(service, path, interface, method, arguments,
                                         GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def items(self):
        """The StatusNotifierItems registered with the watcher, as "bus-name/path"; none
        while no watcher runs."""
        if not self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)), "(b)")[0]:
            return []
        return self.call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                         "(v)")[0]

    def item_property(self, item, name):
        service, _, path = item.partition("/")
        return self.call(service, "/" + path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), "(v)")[0]

    def click(self, item, method):
        """What a panel calls on a click: Activate (left button), ContextMenu (right
        button) or SecondaryActivate (middle button), at a point of the screen."""
        service, _, path = item.partition("/")
        self.call(service, "/" + path, "org.kde.StatusNotifierItem", method, GLib.Variant("(ii)", (1200, 790)))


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
        env = accessible_environment(sound_environment())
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
        centre = gadget_centre(dialog, *AUTOSTART_CHECK)
        pixel = screenshot(dialog)
        if pixel is None:
            return None
        return sum(is_dark(pixel(x, y)) for y in range(centre[1] - 6, centre[1] + 7)
                   for x in range(centre[0] - 6, centre[0] + 7))

    def configure(self, window, tick):
        click_gadget(window, *GEAR_BUTTON)
        dialog = wait_for_window(CONFIG_TITLE, True)
        if tick:
            before = self.box_mark(dialog)
            click_gadget(dialog, *AUTOSTART_CHECK)
            # Under a window manager a click goes through its grab first: Ok is pressed
            # once the box shows its new state, as a user would.
            wait_for("the autostart box to change its mark", lambda: self.box_mark(dialog) not in (None, before))
        click_gadget(dialog, "push button", "Ok")
        wait_for("the configuration window to close", lambda: find_window(CONFIG_TITLE) is None)

    def test_plays_pauses_skips_configures_and_quits(self):
        self.make_tracks(["first track.mp3", "second track.mp3"])
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        pid = self.start()

        window = wait_for_window(MAIN_TITLE, True)
        self.assertEqual(run("xdotool", "getwindowname", window).strip(), MAIN_TITLE)
        self.assertEqual(run("xdotool", "getwindowgeometry", window).split("Geometry: ")[1].split()[0], "385x90")

        playing = wait_for("a track to be open", lambda: open_files(pid, self.music))
        self.assertEqual(len(playing), 1, playing)
        # libmpv may open its stream corked and start it a moment later.
        stream = wait_for("the stream on the sound server, playing",
                          lambda: [s for s in sink_inputs(pid) if not s[1]])
        self.assertEqual(len(sink_inputs(pid)), 1, stream)

        click_gadget(window, "push button", "Pause")
        wait_for("the stream to pause", lambda: any(corked for _, corked in sink_inputs(pid)))
        # The same button, named for what it does now.
        click_gadget(window, "push button", "Resume")
        resumed = wait_for("the stream to resume",
                           lambda: [s for s in sink_inputs(pid) if not s[1]])

        first_stream = resumed[0][0]
        click_gadget(window, "push button", "Skip")
        wait_for("a new track's stream",
                 lambda: any(index != first_stream for index, _ in sink_inputs(pid)))
        self.assertEqual(len(open_files(pid, self.music)), 1)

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

        click_gadget(window, "push button", "Quit")
        self.assertEqual(self.exit_code(), 0)

    def test_window_is_drawn_while_a_slow_folder_is_scanned(self):
        # Every listing of the music folders is held up at the system call, as on a slow
        # share: the scan takes seconds, during which the program handles no user input.
        # It must outlast the start of the toolkit, slow on a busy machine or under ASan.
        # The folders are nested, so that listing several at once cannot shorten it. Only
        # these folders are slowed (-P), not the ones Qt reads its plugins and fonts from.
        folders = [self.music]
        for index in range(30):
            folders.append(os.path.join(folders[-1], "level %02d" % index))
        os.makedirs(folders[-1])
        self.make_tracks([os.path.join(folders[-1], "last track.mp3")], seconds=5)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        slow = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=getdents64",
                "-e", "inject=getdents64:delay_enter=250000"]
        for folder in folders:
            slow += ["-P", folder]
        tracer = self.start(slow)
        pid = self.traced = wait_for("the program under strace", lambda: child_process(tracer))
        window = wait_for("the main window", lambda: find_window(MAIN_TITLE))
        # Where Quit is, is read now: the click on it must come while the scan goes on.
        gadget_rect(window, "push button", "Quit")
        wait_for("the scan to start", lambda: open_folders(pid, self.music))

        def drawn_mid_scan():
            if not open_folders(pid, self.music):
                raise AssertionError("the scan ended before the window was seen drawn")
            pixel = screenshot(window)
            if pixel is None or drawing_faults(pixel):
                return None
            return pixel if open_folders(pid, self.music) else None

        def wait_drawn(what):
            try:
                wait_for(what, drawn_mid_scan, timeout=8)
            except AssertionError:
                pixel = screenshot(window)
                print("last screenshot:", drawing_faults(pixel) if pixel else "unreadable", file=sys.stderr)
                raise
        wait_drawn("the main window drawn while the scan goes on")

        # A window put over it and taken away again: the part it uncovers is drawn again
        # while the scan goes on.
        display = xdisplay.Display()
        root = display.screen().root
        target = display.create_resource_object("window", int(window))
        geometry = target.get_geometry()
        at = root.translate_coords(target, 0, 0)
        cover = root.create_window(at.x, at.y, geometry.width, geometry.height, 0, display.screen().root_depth,
                                   background_pixel=display.screen().black_pixel, override_redirect=True)
        cover.map()
        display.sync()

        def covered():
            pixel = screenshot(window)
            return pixel is not None and all(is_dark(pixel(*spot)) for spot in EMPTY_SPOTS)
        wait_for("a black window over the main window", covered)
        cover.destroy()
        display.sync()
        display.close()
        wait_drawn("the main window drawn again once uncovered, while the scan goes on")

        # A click during the scan is neither handled then nor lost: Quit takes effect
        # once the scan is over and the play loop runs.
        click_gadget(window, "push button", "Quit")
        self.assertTrue(open_folders(pid, self.music), "still scanning after the click")
        self.assertEqual(self.exit_code(timeout=30), 0)

    def minimize(self, window):
        """Minimizes the window through the window manager and waits until the program
        has hidden it (withdrawn, not merely iconic) with its icon docked in the tray."""
        run("xdotool", "windowminimize", window)
        return wait_for("the window hidden and its icon in the tray, after a minimize",
                        lambda: wm_state(window) == "withdrawn" and tray_icon(PROGRAM_CLASS))

    def minimize_to_item(self, window):
        """Minimizes the window through the window manager and waits until the program
        has hidden it with its StatusNotifierItem registered; returns the item."""
        run("xdotool", "windowminimize", window)
        items = wait_for("the window hidden and its StatusNotifierItem registered, after a minimize",
                         lambda: wm_state(window) == "withdrawn" and SESSION_BUS.items())
        self.assertEqual(len(items), 1, items)
        return items[0]

    def restore_from_item(self, window, item, method):
        SESSION_BUS.click(item, method)
        wait_for_window(MAIN_TITLE, True)
        wait_for("the item gone with the window back (%s)" % method,
                 lambda: not SESSION_BUS.items() and wm_state(window) == "normal")

    def test_minimizing_shows_a_status_notifier_item_that_brings_the_window_back(self):
        # KDE's and GNOME's panels show only StatusNotifierItems; the item must show the
        # program's icon and tooltip, and each way a panel has of clicking it restores.
        host = SESSION_BUS.start_host()
        self.addCleanup(SESSION_BUS.stop_host, host)
        self.make_tracks(["track.mp3"], seconds=60)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        self.start()
        window = wait_for_window(MAIN_TITLE, True)
        self.assertEqual(SESSION_BUS.items(), [], "no item while the window is shown")

        for method, button in (("Activate", "left"), ("ContextMenu", "right"), ("SecondaryActivate", "middle")):
            with self.subTest(click=button):
                item = self.minimize_to_item(window)
                self.assertIsNone(find_window(MAIN_TITLE))
                self.assertIsNone(tray_icon(PROGRAM_CLASS), "shown as a StatusNotifierItem, not docked")
                self.assertEqual(SESSION_BUS.item_property(item, "Status"), "Active")
                pixmaps = SESSION_BUS.item_property(item, "IconPixmap")
                self.assertTrue(any(width > 0 and len(data) == 4 * width * height for width, height, data in pixmaps),
                                "the item carries the program's icon: %s" % [p[:2] for p in pixmaps])
                self.assertEqual(SESSION_BUS.item_property(item, "ToolTip")[2], "Restore Tunemixer")
                self.restore_from_item(window, item, method)

        with self.subTest(case="the window manager brings the hidden window back"):
            self.minimize_to_item(window)
            run("wmctrl", "-i", "-a", window)
            wait_for_window(MAIN_TITLE, True)
            wait_for("the item gone with the window back", lambda: not SESSION_BUS.items())
            self.minimize_to_item(window)
        self.assertIsNone(self.process.poll(), "still running after the round trips")

    def test_minimizing_hides_to_the_tray_and_the_icon_brings_the_window_back(self):
        tray = start_tray()
        if tray is not None:
            self.addCleanup(lambda: (tray.kill(), tray.wait()))
        self.make_tracks(["track.mp3"], seconds=60)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        self.start()
        window = wait_for_window(MAIN_TITLE, True)
        self.assertIsNone(tray_icon(PROGRAM_CLASS), "no icon while the window is shown")

        for button, name in ((1, "left"), (3, "right")):
            with self.subTest(click=name):
                icon = self.minimize(window)
                self.assertIsNone(find_window(MAIN_TITLE))
                click(icon, (5, 5), button)
                wait_for_window(MAIN_TITLE, True)
                wait_for("the icon gone with the window back (%s click)" % name,
                         lambda: tray_icon(PROGRAM_CLASS) is None and wm_state(window) == "normal")

        # Minimized again as soon as the window is back: the window manager's answers to
        # the restore must not be taken for this minimize nor undo it.
        with self.subTest(case="minimize right after a restore"):
            icon = self.minimize(window)
            click(icon, (5, 5))
            wait_for_window(MAIN_TITLE, True)
            self.minimize(window)

        # A window manager can put a window hidden to the tray back on the screen (from
        # its taskbar, or asked to activate it): the program shows it, drawn, takes its
        # icon away, and hides it again at the next minimize.
        with self.subTest(case="the window manager brings the hidden window back"):
            run("wmctrl", "-i", "-a", window)
            wait_for_window(MAIN_TITLE, True)
            wait_for("the icon gone with the window back", lambda: tray_icon(PROGRAM_CLASS) is None)
            self.minimize(window)
        self.assertIsNone(self.process.poll(), "still running after the tray round trips")

    def test_a_tray_that_starts_after_the_program_is_used_once_it_is_there(self):
        # Autostart at logon can start the program before the panel. The cases have a
        # display of their own, where no tray runs until they start one. Before that the
        # window is minimized (it stays on the taskbar, with nothing to hide it to) and
        # restored through the window manager; a minimize once the tray is there hides it.
        def start_xembed_tray():
            tray = start_tray()
            return tray, lambda: self.minimize(window), lambda icon: click(icon, (5, 5))

        def start_status_notifier_host():
            host = SESSION_BUS.start_host()
            return host, lambda: self.minimize_to_item(window), lambda item: SESSION_BUS.click(item, "Activate")

        self.make_tracks(["track.mp3"], seconds=60)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        with own_display():
            manager = start_window_manager()
            try:
                for kind, start_panel in (("XEmbed", start_xembed_tray),
                                          ("StatusNotifierItem", start_status_notifier_host)):
                    with self.subTest(tray=kind):
                        self.start()
                        panel = None
                        try:
                            window = wait_for_window(MAIN_TITLE, True)
                            run("xdotool", "windowminimize", window)
                            wait_for("the window minimized and left on the taskbar, with no tray to hide it to",
                                     lambda: wm_state(window) == "iconic")
                            run("wmctrl", "-i", "-a", window)
                            wait_for("the window manager to bring the window back",
                                     lambda: wm_state(window) == "normal" and find_window(MAIN_TITLE))
                            # Drawn again, so the program has taken the restore: Qt reads the
                            # window's state when it takes the change, and a minimize sent
                            # before then would read as no change at all.
                            wait_for_window(MAIN_TITLE, True)
                            self.assertIsNone(tray_icon(PROGRAM_CLASS))
                            self.assertEqual(SESSION_BUS.items(), [])

                            panel, minimize, click_icon = start_panel()
                            click_icon(minimize())
                            wait_for_window(MAIN_TITLE, True)
                            wait_for("the icon gone with the window back",
                                     lambda: tray_icon(PROGRAM_CLASS) is None and not SESSION_BUS.items())
                        finally:
                            if self.process.poll() is None:
                                self.process.kill()
                                self.process.wait()
                            if panel is not None:
                                panel.terminate()
                                panel.wait()
                                if panel.stdout is not None:
                                    panel.stdout.close()
            finally:
                if manager is not None:
                    manager.terminate()
                    manager.wait()

    def test_close_box_ends_the_program(self):
        self.make_tracks(["track.mp3"], seconds=60)
        self.write_ini("[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music)
        pid = self.start()
        window = wait_for_window(MAIN_TITLE, True)
        wait_for("a track to be open", lambda: open_files(pid, self.music))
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

    def as_user(self):
        """A wrapper under which file modes apply to the program, as they do to a user's."""
        if os.geteuid() != 0:
            return ()
        return ("setpriv", "--bounding-set=-dac_override,-dac_read_search")

    def test_a_stored_folder_that_cannot_be_listed_keeps_its_setting(self):
        # A share or drive not mounted yet at logon, and a folder without access: the
        # box is shown, and the next start tries the same folder again.
        locked = os.path.join(self.root, "locked")
        os.makedirs(locked)
        self.make_tracks(["track.mp3"])
        shutil.move(os.path.join(self.music, "track.mp3"), locked)
        os.chmod(locked, 0)
        for folder in (os.path.join(self.root, "not mounted"), locked):
            ini = "[Config]\nBaseDir=%s/\nAutoStart=1\n" % folder
            self.write_ini(ini)
            self.start(self.as_user())
            close_message_box()
            self.assertEqual(self.exit_code(), 0, folder)
            self.assertEqual(self.read_ini(), ini, folder)

    def test_a_save_that_fails_is_shown_and_changes_nothing(self):
        self.make_tracks(["track.mp3"])
        ini = "[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music
        self.write_ini(ini)
        os.chmod(os.path.join(self.config, "Shufflo.ini"), 0o444)
        pid = self.start(self.as_user())
        window = wait_for_window(MAIN_TITLE, True)
        wait_for("a track to be open", lambda: open_files(pid, self.music))
        click_gadget(window, *GEAR_BUTTON)
        dialog = wait_for_window(CONFIG_TITLE, True)
        before = self.box_mark(dialog)
        click_gadget(dialog, *AUTOSTART_CHECK)
        wait_for("the autostart box to change its mark", lambda: self.box_mark(dialog) not in (None, before))
        click_gadget(dialog, "push button", "Ok")
        close_refused_save(dialog)
        self.assertEqual(self.read_ini(), ini)
        self.assertFalse(os.path.exists(os.path.join(self.config, "autostart")), "no autostart entry")
        click_gadget(window, "push button", "Quit")
        self.assertEqual(self.exit_code(), 0)

    def test_a_folder_longer_than_the_file_reads_back_is_refused(self):
        self.make_tracks(["track.mp3"])
        ini = "[Config]\nBaseDir=%s/\nAutoStart=0\n" % self.music
        self.write_ini(ini)
        pid = self.start()
        window = wait_for_window(MAIN_TITLE, True)
        wait_for("a track to be open", lambda: open_files(pid, self.music))
        click_gadget(window, *GEAR_BUTTON)
        dialog = wait_for_window(CONFIG_TITLE, True)
        click_gadget(dialog, *PATH_TEXT)
        run("xdotool", "key", "--clearmodifiers", "ctrl+a")
        run("xdotool", "type", "--delay", "1", "/" + "x" * 511)  # 512 characters
        click_gadget(dialog, "push button", "Ok")
        close_refused_save(dialog)
        self.assertEqual(self.read_ini(), ini)
        click_gadget(window, "push button", "Quit")
        self.assertEqual(self.exit_code(), 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs DISPLAY (scripts/test starts Xvfb)")
    # Every run of the program gets a session bus with nobody on it but what a case starts
    # and the driver's pointer to the accessibility bus.
    SESSION_BUS = SessionBus()
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = SESSION_BUS.address
    manager = start_window_manager()
    try:
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        if manager is not None:
            manager.terminate()
            manager.wait()
        SESSION_BUS.stop()
    sys.exit(0 if result.wasSuccessful() else 1)
