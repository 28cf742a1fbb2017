"""Running the built Linux program from outside, for the end-to-end and robustness runs.

The program is driven as a user drives it: clicks at its gadgets through the X
server's XTEST extension and a close request sent to its window as a window manager
sends one, all through python-xlib on one connection. What it does is read
from the outside: the files it holds open and its resources in /proc, its streams
on the sound server, the files it leaves behind.

The toolkit's gadgets are no windows of their own that could be looked up; they are
found on the accessibility bus (AT-SPI), by role and name, as a screen reader finds
them, and clicked where it says they are. One accessibility bus serves the whole run:
the driver starts it when it is first needed, and every program started through
accessible_environment() puts its gadgets there, whatever session bus it is on.

A window is on the screen before the program has made and drawn its gadgets. So a
window counts as found once its last gadget's rectangle is painted: the program
paints a window only after making all of its gadgets.
"""
import atexit
import contextlib
import os
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib
from Xlib import X, display as xdisplay, error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

MAIN_TITLE = "Tunemixer by Korvath"
CONFIG_TITLE = "Shufflo Configuration"

# Gadgets as (role, name) for click_gadget. The configuration button is a picture named
# by its tooltip; the check box and the text field have no name of their own (their
# captions are texts beside them), each is the one of its role in its window.
GEAR_BUTTON = ("push button", "Configuration")
AUTOSTART_CHECK = ("check box", "")
PATH_TEXT = ("text", "")

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# The program answers on the accessibility bus between its turns of the play loop, and a
# busy machine can take long over a turn.
ACCESSIBLE_SECONDS = 60
ACCESSIBILITY_BUS_NAME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessibility_bus_name.py")


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def wait_for(what, condition, timeout=15.0, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(step)


def read_line(stream, what, timeout=15.0):
    """The next line a started process writes, within the deadline."""
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(stream.fileno(), 1) if ready else b""
        if not chunk:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        line += chunk
    return line.decode().strip()


_accessibility = {}  # the run's accessibility bus: its address, the session bus it hangs on, ...
_bus_names = {}  # session bus address -> the process that owns org.a11y.Bus there


def _stop_accessibility():
    if "connection" in _accessibility:
        _accessibility["connection"].close_sync(None)
    for name in _bus_names.values():
        if name.poll() is None:
            name.terminate()
        name.wait()
        name.stdout.close()
    if "daemon" in _accessibility:
        # The bus launcher ends with its session bus, and the accessibility bus with it.
        _accessibility["daemon"].terminate()
        _accessibility["daemon"].wait()
        _accessibility["daemon"].stdout.close()
    if "runtime" in _accessibility:
        shutil.rmtree(_accessibility["runtime"], ignore_errors=True)


def accessibility_bus():
    """The address of the run's accessibility bus, started on first use: the desktop's
    bus launcher, activated on a session bus of the driver's own. Its socket goes into
    a private runtime folder, and it is kept off the X display, where a bus address on
    the root window would outlive the run for the programs of other tests."""
    if "address" not in _accessibility:
        atexit.register(_stop_accessibility)
        runtime = _accessibility["runtime"] = tempfile.mkdtemp(prefix="shufflo-a11y-")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            env.pop(name, None)
        daemon = _accessibility["daemon"] = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address"], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        session = read_line(daemon.stdout, "dbus-daemon to print its address")

        def address():
            result = subprocess.run(["dbus-send", "--bus=" + session, "--print-reply", "--dest=org.a11y.Bus",
                                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env,
                                    capture_output=True, text=True)
            found = re.search(r'string "([^"]+)"', result.stdout) if result.returncode == 0 else None
            return found.group(1) if found else None
        _accessibility["address"] = wait_for("the accessibility bus launcher to name its bus", address)
        _accessibility["session"] = session
    return _accessibility["address"]


def accessible_environment(env):
    """The environment `env`, changed so that a program started with it puts its
    gadgets on the run's accessibility bus: its session bus, or the driver's where it
    has none, answers for the accessibility bus."""
    address = accessibility_bus()
    session = env.get("DBUS_SESSION_BUS_ADDRESS")
    if not session:
        env["DBUS_SESSION_BUS_ADDRESS"] = session = _accessibility["session"]
    if session != _accessibility["session"]:
        name = _bus_names.get(session)
        if name is None or name.poll() is not None:
            name = subprocess.Popen([sys.executable, ACCESSIBILITY_BUS_NAME, address], stdout=subprocess.PIPE,
                                    env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=session))
            _bus_names[session] = name
            if read_line(name.stdout, "org.a11y.Bus to be owned on the session bus " + session) != "ready":
                raise AssertionError("org.a11y.Bus could not be owned on the session bus " + session)
    # Qt 6.4 connects to a bus named here or on the root window before it listens for
    # the connection, and so never shows anything there.
    env.pop("AT_SPI_BUS_ADDRESS", None)
    # Qt makes its accessible tree only for a session that asks for one (a screen reader).
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return env


_ROOT = "/org/a11y/atspi/accessible/root"
_ACCESSIBLE = "org.a11y.atspi.Accessible"
_SHOWING = 1 << 25  # ATSPI_STATE_SHOWING, in the first word of a state set


def _accessibility_connection():
    """A connection of the driver's own to the run's accessibility bus."""
    if "connection" not in _accessibility:
        _accessibility["connection"] = Gio.DBusConnection.new_for_address_sync(
            accessibility_bus(), Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    return _accessibility["connection"]


def _calls(calls):
    """The answers to these calls on the accessibility bus, (destination, path,
    interface, method, arguments, reply type) each, in their order; None for a call
    that failed (an accessible gone meanwhile). A program answers only between its
    turns of the play loop, so the calls all go out before the first answer is read:
    the program answers them in one turn, where one call after another would take one
    turn each."""
    connection = _accessibility_connection()
    context = GLib.MainContext.new()
    context.push_thread_default()
    answers, left = [None] * len(calls), [len(calls)]
    try:
        for index, (destination, path, interface, method, arguments, reply) in enumerate(calls):
            def done(source, result, index=index):
                try:
                    answers[index] = source.call_finish(result).unpack()
                except GLib.Error:
                    pass
                left[0] -= 1
            connection.call(destination, path, interface, method, arguments, GLib.VariantType(reply),
                            Gio.DBusCallFlags.NONE, ACCESSIBLE_SECONDS * 1000, None, done)
        while left[0]:
            context.iteration(True)
    finally:
        context.pop_thread_default()
    return answers


def _property(destination, path, name):
    """The call that reads a property of an accessible."""
    return (destination, path, "org.freedesktop.DBus.Properties", "Get",
            GLib.Variant("(ss)", (_ACCESSIBLE, name)), "(v)")


def _application(pid):
    """The program's connection to the accessibility bus, found by its process id, or None."""
    names = _calls([("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                     None, "(as)")])[0]
    unique = [name for name in (names[0] if names else []) if name.startswith(":")]
    pids = _calls([("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)") for name in unique])
    return next((name for name, found in zip(unique, pids) if found and found[0] == pid), None)


def _accessible_window(pid, title):
    """(the program's connection, the path of its accessible window of this title), or None."""
    app = _application(pid)
    if app is None:
        return None
    windows = _calls([(app, _ROOT, _ACCESSIBLE, "GetChildren", None, "(a(so))")])[0]
    windows = [path for _, path in (windows[0] if windows else [])]
    names = _calls([_property(app, path, "Name") for path in windows])
    return next(((app, path) for path, name in zip(windows, names) if name and name[0] == title), None)


def _read_window(pid, title, gadgets):
    """The screen rectangle of the program's accessible window of this title, and for
    the gadgets `gadgets` picks from the list of its children's paths, (role, name,
    whether it shows, its screen rectangle) each, in the order the program made them;
    None while there is no such window or it changes while it is read."""
    window = _accessible_window(pid, title)
    if window is None:
        return None
    app, path = window
    children, origin = _calls([(app, path, _ACCESSIBLE, "GetChildren", None, "(a(so))"),
                               (app, path, "org.a11y.atspi.Component", "GetExtents", GLib.Variant("(u)", (0,)),
                                "((iiii))")])
    if children is None or origin is None:
        return None
    paths = gadgets([child for _, child in children[0]])
    answers = _calls([call for child in paths for call in (
        (app, child, _ACCESSIBLE, "GetRoleName", None, "(s)"),
        _property(app, child, "Name"),
        (app, child, _ACCESSIBLE, "GetState", None, "(au)"),
        (app, child, "org.a11y.atspi.Component", "GetExtents", GLib.Variant("(u)", (0,)), "((iiii))"))])
    if None in answers:
        return None
    read = []
    for i in range(0, len(answers), 4):
        (role,), (name,), (state,), (rect,) = answers[i:i + 4]
        read.append((role, name, bool(state and state[0] & _SHOWING), rect))
    return origin[0], read


def _window_owner(window):
    """(process id, the process's start time) of the program whose window this is: a
    process id used again later is another program."""
    display = _display()
    target = display.create_resource_object("window", int(window))
    prop = target.get_full_property(display.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    if prop is None or not len(prop.value):
        raise AssertionError("window %s names no process (_NET_WM_PID)" % window)
    pid = int(prop.value[0])
    try:
        with open("/proc/%d/stat" % pid) as f:
            started = f.read().rsplit(")", 1)[1].split()[19]
    except OSError:
        started = None
    return pid, started


def _window_title(window):
    name = _display().create_resource_object("window", int(window)).get_wm_name()
    return name.decode("utf-8", "replace") if isinstance(name, bytes) else name


# (owner, window title) -> {(role, name): rectangle, "last": rectangle of the last
# gadget}, for the gadgets that showed when the window was read. A window's layout is
# fixed, also for each window of the same title that the program opens again.
_window_layouts = {}


def _in_window(origin, rect):
    """A screen rectangle in the coordinates of the window at `origin`: Qt gives window
    coordinates as screen ones."""
    return (rect[0] - origin[0], rect[1] - origin[1], rect[2], rect[3])


def _read_layout(owner, title):
    """Reads the gadgets of the program's window of this title from the accessibility
    bus into _window_layouts, once they all show; whether they did."""
    read = _read_window(owner[0], title, lambda paths: paths)
    if read is None or not read[1] or not all(showing for _, _, showing, _ in read[1]):
        return False
    origin, gadgets = read
    layout = {}
    for role, name, _, rect in gadgets:
        layout.setdefault((role, name), _in_window(origin, rect))
    layout["last"] = _in_window(origin, gadgets[-1][3])
    _window_layouts[owner, title] = layout
    return True


def _last_gadget_rect(window, title):
    """The rectangle of the last gadget of this window once it shows, or None; only that
    gadget is read, where the window's layout is not known yet."""
    owner = _window_owner(window)
    layout = _window_layouts.setdefault((owner, title), {})
    if "last" not in layout:
        read = _read_window(owner[0], title, lambda paths: paths[-1:])
        if read is None or not read[1] or not read[1][0][2]:
            return None
        layout["last"] = _in_window(read[0], read[1][0][3])
    return layout["last"]


def gadget_rect(window, role, names):
    """The rectangle (x, y, width, height) of the window's gadget of this role (as
    AT-SPI names it: "push button", "check box", "text") and accessible name, or one of
    these names; read from the accessibility bus once for each program and window, and
    again when no gadget there has the name (a button that changed its text)."""
    names = (names,) if isinstance(names, str) else tuple(names)
    owner, title = _window_owner(window), _window_title(window)

    def known():
        layout = _window_layouts.get((owner, title), {})
        return next((layout[role, name] for name in names if (role, name) in layout), None)
    if known() is None:
        what = 'the %s %s of the window "%s" on the accessibility bus' % (
            role, " or ".join('"%s"' % name for name in names), title)
        wait_for(what, lambda: _read_layout(owner, title) and known(), ACCESSIBLE_SECONDS, step=0.2)
    return known()


def gadget_centre(window, role, names):
    x, y, width, height = gadget_rect(window, role, names)
    return (x + width // 2, y + height // 2)


def click_gadget(window, role, names, button=1):
    """A press and release of this button in the middle of the window's gadget of this
    role and name (see gadget_rect)."""
    click(window, gadget_centre(window, role, names), button)


_connection = None


def _display():
    global _connection
    if _connection is None:
        _connection = xdisplay.Display()
    return _connection


def _top_level_windows():
    """The program-level windows: the root's children, and under a window manager
    the windows inside its frames as well."""
    root = _display().screen().root
    for window in root.query_tree().children:
        yield window
        try:
            yield from window.query_tree().children
        except xerror.XError:
            pass  # gone between the listing and the question


def _viewable_window(title):
    """The top-level window of this title that is on the screen, or None (with no
    window manager the program's windows are children of the root, with one they
    are inside its frames)."""
    for window in _top_level_windows():
        try:
            name = window.get_wm_name()
            if isinstance(name, bytes):
                name = name.decode("utf-8", "replace")
            if name == title and window.get_attributes().map_state == X.IsViewable:
                return window
        except xerror.XError:
            pass  # gone between the listing and the question
    return None


def window_with_title(title):
    """The id of the window of this title, on the screen or not, or None."""
    for window in _top_level_windows():
        try:
            name = window.get_wm_name()
            if isinstance(name, bytes):
                name = name.decode("utf-8", "replace")
            if name == title:
                return str(window.id)
        except xerror.XError:
            pass
    return None


def wm_state(window):
    """The ICCCM state the window manager gives the window: "normal", "iconic" or
    "withdrawn" (also when it has none: hidden by the program)."""
    display = _display()
    target = display.create_resource_object("window", int(window))
    atom = display.intern_atom("WM_STATE")
    try:
        prop = target.get_full_property(atom, atom)
    except xerror.XError:
        return "withdrawn"
    state = prop.value[0] if prop is not None and len(prop.value) else 0
    return {1: "normal", 3: "iconic"}.get(state, "withdrawn")


def window_manager_running():
    """Whether a window manager has taken the display: the root names a check window
    that names itself (a manager that has gone leaves the root's property behind)."""
    display = _display()
    atom = display.intern_atom("_NET_SUPPORTING_WM_CHECK")
    prop = display.screen().root.get_full_property(atom, X.AnyPropertyType)
    if prop is None or not len(prop.value):
        return False
    check = display.create_resource_object("window", prop.value[0])
    try:
        own = check.get_full_property(atom, X.AnyPropertyType)
    except xerror.XError:
        return False
    return own is not None and len(own.value) > 0 and own.value[0] == prop.value[0]


@contextlib.contextmanager
def own_display(first_number=200):
    """A virtual display of the caller's own, on the first free number from this one
    on (Xvfb picks it), made the display of the driver and of everything started in
    the block. The display used before is the current one again afterwards."""
    global _connection
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", ":%d" % first_number, "-displayfd", str(write), "-screen", "0",
                               "1280x800x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    previous, previous_connection = os.environ.get("DISPLAY"), _connection
    try:
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read, 16) if ready else b""
            if not chunk:
                raise AssertionError("timed out after 15 s waiting for Xvfb to name its display")
            number += chunk
        os.environ["DISPLAY"] = ":%d" % int(number)
        _connection = None
        yield os.environ["DISPLAY"]
    finally:
        os.close(read)
        if _connection is not None:
            _connection.close()
        _connection = previous_connection
        if previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = previous
        server.terminate()
        server.wait()


def start_window_manager():
    """openbox on the display unless a window manager already runs there; returns
    the process started, or None. Returns once it has taken the display."""
    if window_manager_running():
        return None
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("openbox to take the display (_NET_SUPPORTING_WM_CHECK on the root)", window_manager_running)
    except AssertionError:
        manager.kill()
        manager.wait()
        raise
    return manager


def tray_running():
    """Whether a notification area (an XEmbed tray manager) owns the screen's tray."""
    display = _display()
    selection = display.intern_atom("_NET_SYSTEM_TRAY_S%d" % display.get_default_screen())
    return display.get_selection_owner(selection) not in (X.NONE, None, 0)


def start_tray():
    """trayer docked in the screen's corner unless a tray already runs; returns the
    process started, or None. Returns once it owns the tray."""
    if tray_running():
        return None
    tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                             "--width", "120", "--height", "24"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("trayer to own the notification area (_NET_SYSTEM_TRAY_S0)", tray_running)
    except AssertionError:
        tray.kill()
        tray.wait()
        raise
    return tray


def tray_icon(program_class):
    """The id of the docked notification-area icon of the program of this window
    class (as WM_CLASS gives it) that is on the screen, or None. Docked icons are
    small windows inside the tray's panel, never the root's own children."""
    display = _display()
    pending = list(display.screen().root.query_tree().children)
    while pending:
        window = pending.pop()
        try:
            children = window.query_tree().children
            if window.get_attributes().map_state != X.IsViewable:
                continue
            if window.query_tree().parent != display.screen().root and (window.get_wm_class() or ("", ""))[1] == program_class:
                geometry = window.get_geometry()
                if geometry.width <= 64 and geometry.height <= 64:
                    return str(window.id)
        except xerror.XError:
            continue  # gone between the listing and the question
        pending.extend(children)
    return None


def find_window(title):
    """The id of the window of this title on the screen, or None."""
    window = _viewable_window(title)
    return str(window.id) if window is not None else None


def painted(window, rect):
    """Whether the toolkit has drawn into this rectangle of the window. Until then it
    shows what the server put there, black or the root's black and white weave, where
    the toolkit's faces are grey (a list's white or a text's black covers less)."""
    x, y, width, height = rect
    try:
        pixels = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
    except xerror.XError:
        return False
    unpainted = sum(1 for i in range(0, len(pixels), 4)
                    if pixels[i] == pixels[i + 1] == pixels[i + 2] and pixels[i] in (0, 255))
    return unpainted * 10 < width * height * 9


def redraws(window, seconds):
    """Puts a black window over the window and takes it away again, and returns how long
    the program took to draw the part uncovered again; fails after `seconds`. Only a
    program whose main thread handles the X server's events draws it."""
    display = _display()
    root = display.screen().root
    target = display.create_resource_object("window", int(window))
    geometry = target.get_geometry()
    whole = (0, 0, geometry.width, geometry.height)
    at = root.translate_coords(target, 0, 0)
    cover = root.create_window(at.x, at.y, geometry.width, geometry.height, 0, display.screen().root_depth,
                               background_pixel=display.screen().black_pixel, override_redirect=True)
    cover.map()
    display.sync()
    try:
        wait_for("a black window over the program's", lambda: not painted(target, whole), seconds)
    finally:
        cover.destroy()
        display.sync()
    uncovered = time.monotonic()
    wait_for("the program to draw its window again once uncovered", lambda: painted(target, whole), seconds)
    return time.monotonic() - uncovered


def wait_for_window(title, gadgets=False, timeout=30.0, step=0.05):
    """The id of the window of this title once it is on the screen and painted: with
    gadgets, a window of the program's own, once its last gadget on the accessibility
    bus is painted; else, for a dialog the toolkit lays out itself, once the whole
    window is."""
    state = {"window": None}

    def ready():
        window = state["window"] = _viewable_window(title)
        if window is None:
            return None
        try:
            if gadgets:
                rect = _last_gadget_rect(window.id, title)
            else:
                geometry = window.get_geometry()
                rect = (0, 0, geometry.width, geometry.height)
        except xerror.XError:
            return None  # gone between the listing and the question
        return str(window.id) if rect is not None and painted(window, rect) else None

    what = 'the window "%s" with %s painted' % (title, "its last gadget" if gadgets else "its gadgets")
    try:
        return wait_for(what, ready, timeout, step)
    except AssertionError as timed_out:
        found = "the window is on the screen" if state["window"] is not None else "no such window on the screen"
        raise AssertionError("%s; %s" % (timed_out, found)) from None


def click(window, point, button=1):
    """A press and release of this button at this point of the window."""
    display = _display()
    root = display.screen().root
    target = display.create_resource_object("window", int(window))
    at = root.translate_coords(target, point[0], point[1])
    xtest.fake_input(display, X.MotionNotify, x=at.x, y=at.y)
    xtest.fake_input(display, X.ButtonPress, button)
    xtest.fake_input(display, X.ButtonRelease, button)
    display.sync()


def close_message_box(title="ERROR"):
    """Presses the message box's button with Return and waits for the box to go."""
    box = wait_for_window(title)
    run("xdotool", "windowfocus", "--sync", box)
    run("xdotool", "key", "Return")
    wait_for("the box to close", lambda: find_window(title) is None)


def close_refused_save(dialog):
    """After Ok in the configuration window whose save was refused: closes the "ERROR"
    box, checks that the configuration window is still open, and closes it with Cancel."""
    close_message_box()
    if find_window(CONFIG_TITLE) is None:
        raise AssertionError("the configuration window closed after a refused save")
    click_gadget(dialog, "push button", "Cancel")
    wait_for("the configuration window to close", lambda: find_window(CONFIG_TITLE) is None)


def request_close(window):
    """What the close box does: WM_DELETE_WINDOW to the window (there is no window
    manager on the virtual display to turn a click on a frame into one)."""
    display = _display()
    target = display.create_resource_object("window", int(window))
    message = xevent.ClientMessage(
        window=target, client_type=display.intern_atom("WM_PROTOCOLS"),
        data=(32, [display.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    target.send_event(message)
    display.sync()


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def cpu_share(pid, seconds):
    """The process's share of one core over the next `seconds`."""
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def resources(pid):
    """Open descriptors, threads and resident memory in KiB."""
    fds = len(os.listdir("/proc/%d/fd" % pid))
    status = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            status[key] = value.strip()
    return {"fds": fds, "threads": int(status["Threads"]), "rss_kib": int(status["VmRSS"].split()[0])}


def child_process(pid):
    """The first child of process pid, or None while it has none."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


def _open_below(pid, folder, is_kind):
    """What the process holds open below `folder` (bytes or text) whose mode passes
    is_kind, as (descriptor, path as bytes) pairs; nothing once the process is gone."""
    folder = os.fsencode(folder)
    found = []
    fd_dir = b"/proc/%d/fd" % pid
    try:
        names = os.listdir(fd_dir)
    except OSError:
        return found
    for fd in names:
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if not target.startswith(folder):
            continue
        try:
            if is_kind(os.stat(os.path.join(fd_dir, fd)).st_mode):
                found.append((fd, target))
        except OSError:
            continue  # closed between the two questions
    return found


def open_files(pid, folder):
    """The regular files below `folder` (bytes or text) that the process holds open, as
    bytes. A folder the scan is listing is no track."""
    return [path for _, path in _open_below(pid, folder, stat.S_ISREG)]


def open_file_offsets(pid, folder):
    """{path as bytes: the offset the process reads at} for the regular files below
    `folder` that it holds open. An offset that went back means the file was opened
    again and read from its start."""
    offsets = {}
    for fd, path in _open_below(pid, folder, stat.S_ISREG):
        try:
            with open(b"/proc/%d/fdinfo/%s" % (pid, fd), "rb") as f:
                offsets[path] = int(f.readline().split()[1])  # "pos:\t<offset>"
        except (OSError, IndexError, ValueError):
            continue  # closed meanwhile
    return offsets


def open_folders(pid, folder):
    """The folders below `folder`, itself included, that the process holds open, as
    bytes: listings in progress."""
    return [path for _, path in _open_below(pid, folder, stat.S_ISDIR)]


def sink_inputs(pid, check=True):
    """The program's streams on the sound server: (index, corked) pairs. Without check
    a pactl that fails counts as no streams."""
    out = run("pactl", "list", "sink-inputs", check=check)
    streams = []
    for block in out.split("Sink Input #")[1:]:
        index = int(block.split("\n", 1)[0].strip())
        if re.search(r'application\.process\.id = "%d"' % pid, block):
            corked = re.search(r"Corked: (\w+)", block).group(1) == "yes"
            streams.append((index, corked))
    return streams


def sound_environment(check=True):
    """The environment with the sound server named outright: libpulse looks for its
    socket and cookie below XDG_CONFIG_HOME, which the runs point elsewhere. With check
    a sound server must answer; without, the environment names none when none does."""
    env = dict(os.environ)
    info = run("pactl", "info", check=check)
    server = re.search(r"Server String: (\S+)", info)
    if server:
        server = server.group(1)
        env["PULSE_SERVER"] = server if ":" in server else "unix:" + server
    elif check:
        raise AssertionError("pactl info names no sound server: %r" % info)
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config")
    for cookie in (os.path.join(config, "pulse", "cookie"), os.path.expanduser("~/.pulse-cookie")):
        if os.path.exists(cookie):
            env["PULSE_COOKIE"] = cookie
            break
    return env


_runtime = []


def runtime_folder():
    """A private runtime folder such as a desktop session has (Qt complains on standard
    error without one), made once and removed when the tests end."""
    if not _runtime:
        _runtime.append(tempfile.mkdtemp(prefix="shufflo-runtime-"))
        atexit.register(shutil.rmtree, _runtime[0], True)
    return _runtime[0]


_tones = {}


def tone(path, seconds, kind="mp3"):
    """Copies a sine tone of this many seconds to path (made once per length)."""
    key = (seconds, kind)
    if key not in _tones:
        folder = tempfile.mkdtemp(prefix="shufflo-tone-")
        wav = os.path.join(folder, "tone.wav")
        run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(seconds), "sine", "440")
        out = os.path.join(folder, "tone." + kind)
        if kind == "mp3":
            run("lame", "-S", wav, out)
        else:
            run("ffmpeg", "-loglevel", "error", "-y", "-i", wav, out)
        _tones[key] = out
    shutil.copyfile(_tones[key], path)


class Program:
    """One run of the program with its own settings folder."""

    def __init__(self, binary, config, cwd):
        self.binary = binary
        self.config = config
        self.cwd = cwd
        self.process = None

    def start(self):
        env = accessible_environment(sound_environment(check=False))
        env["XDG_CONFIG_HOME"] = self.config
        if not env.get("XDG_RUNTIME_DIR"):
            env["XDG_RUNTIME_DIR"] = runtime_folder()
        self.errors_file = tempfile.TemporaryFile()
        self.process = subprocess.Popen([self.binary], env=env, cwd=self.cwd,
                                        stdout=subprocess.DEVNULL, stderr=self.errors_file)
        return self.process.pid

    def errors(self):
        """What the program wrote to standard error: a line for each failed platform call."""
        self.errors_file.seek(0)
        return self.errors_file.read().decode("utf-8", "replace")

    @property
    def pid(self):
        return self.process.pid

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def window(self, timeout=30):
        return wait_for_window(MAIN_TITLE, True, timeout)

    def exit_within(self, seconds):
        """The exit code when the process ends within `seconds`, else None."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait()

    def configure_ok(self, window, tick):
        """Opens the configuration window, ticks the autostart box or not, and presses Ok."""
        click_gadget(window, *GEAR_BUTTON)
        dialog = wait_for_window(CONFIG_TITLE, True)
        if tick:
            click_gadget(dialog, *AUTOSTART_CHECK)
        click_gadget(dialog, "push button", "Ok")
        wait_for("the configuration window to close", lambda: find_window(CONFIG_TITLE) is None)
