#!/usr/bin/env bash
# Takes docs/linux-main-window.png and docs/linux-config-window.png: runs the built
# Linux program on a virtual display of its own (no window manager, no tray, so the
# shots are the windows' client areas), with a prepared Shufflo.ini and one track.
# Each window is shot once it and its last gadget are there, as the accessibility
# bus shows them: the main window when its length text is filled in and a second or
# so has played, the configuration window when its Cancel button exists.
# Usage: tests/linux/take_screenshots.sh <build dir>   (after scripts/install-deps)
set -euo pipefail
build=$(realpath "${1:?build directory}")
here=$(cd "$(dirname "$0")" && pwd)
docs=$(realpath "$here/../../docs")
program="$build/src/platform/linux/shufflo"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

# A display of its own: a desktop already running would lend its theme and tray.
unset DISPLAY WAYLAND_DISPLAY
source "$here/../../scripts/services"
shufflo_start_display --no-tray
shufflo_start_sound

# A fixed folder name, since the configuration window shows it.
work=/tmp/shufflo-screenshots
rm -rf "$work" && mkdir -p "$work/Music" "$work/config"
program_pid=
finish() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  shufflo_stop_services
  rm -rf "$work"
}
trap finish EXIT

# A session bus of its own, whose first question for the accessibility bus starts it
# (with its socket in $work/run); ending the session bus ends it too.
mkdir -m 700 "$work/run"
eval "$(XDG_RUNTIME_DIR="$work/run" dbus-launch --sh-syntax)"
shufflo_started_pids+=("$DBUS_SESSION_BUS_PID")
a11y_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1
}
for i in $(seq 1 100); do a11y_bus && break; sleep 0.1; done
a11y_bus || { echo "the accessibility bus did not start in 10 s (at-spi2-core)" >&2; exit 1; }

sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 8 sine 440
lame -S "$work/tone.wav" "$work/Music/Morning Light.mp3" >/dev/null 2>&1
printf '[Config]\nBaseDir=%s/\nAutoStart=1\n' "$work/Music" >"$work/config/Shufflo.ini"

# wait_for_accessible PID WINDOW-TITLE ROLE NAME-PATTERN [INDEX]: waits, 20 s at
# most, for the program's window of that title to hold an accessible of that role
# whose name matches the pattern (at that child index, when one is given).
wait_for_accessible() {
  /usr/bin/python3 - "$@" <<'EOF'
import re, sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
Atspi.set_timeout(20000, 20000)  # a program busy with its play loop answers late

pid, title, role, pattern = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
index = int(sys.argv[5]) if len(sys.argv) > 5 else None


def window():
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            top = app.get_child_at_index(j)
            if top is not None and top.get_name() == title:
                return top
    return None


def children(top):
    # Each call waits for the program's next turn of its event loop: read as few as can be.
    count = top.get_child_count()
    if index is None:
        return [top.get_child_at_index(k) for k in range(count)]
    return [top.get_child_at_index(index % count)] if -count <= index < count else []


def found():
    top = window()
    return top is not None and any(
        child is not None and child.get_role_name() == role and
        re.fullmatch(pattern, child.get_name() or "") for child in children(top))


def seen():
    top = window()
    if top is None:
        return "nothing of the program"
    return [(c.get_role_name(), c.get_name()) for c in children(top) if c is not None]


deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    try:
        if found():
            sys.exit(0)
    except gi.repository.GLib.Error:
        pass  # a window that went away while it was read
    time.sleep(0.05)
sys.exit("timed out waiting for a %s named %r in the window %r; it showed %s" %
         (role, pattern, title, seen()))
EOF
}

wait_for_window() {
  local title=$1 i id
  for i in $(seq 1 200); do
    id=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for the window \"$title\"" >&2
  return 1
}

xdotool mousemove 0 799  # the pointer away from the links, which light up under it
XDG_CONFIG_HOME="$work/config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/log" 2>&1 &
program_pid=$!

# The main window once the length text (the last gadget) is set, a little into the
# track (the one track plays again and again, should its start be missed).
main=$(wait_for_window "Tunemixer by Korvath")
wait_for_accessible "$program_pid" "Tunemixer by Korvath" label '00:00:08' -1
wait_for_accessible "$program_pid" "Tunemixer by Korvath" label '00:00:0[1-3]' -2
import -window "$main" "$docs/linux-main-window.png"

# The gear button (355, 0, 25 x 25) opens the configuration window over it.
xdotool mousemove --window "$main" 367 12 click 1
config=$(wait_for_window "Shufflo Configuration")
wait_for_accessible "$program_pid" "Shufflo Configuration" "push button" Cancel
xdotool mousemove 0 799
import -window "$config" "$docs/linux-config-window.png"

# Cancel, then Quit, so that the program ends as a user would end it.
xdotool mousemove --window "$config" 300 59 click 1  # Cancel: 270, 49, 60 x 20
for i in $(seq 1 100); do
  xdotool search --name "^Shufflo Configuration\$" >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool mousemove --window "$main" 297 58 click 1  # Quit: 270, 48, 55 x 20
for i in $(seq 1 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
wait "$program_pid" && program_pid= || { echo "the program did not end with 0 after Quit" >&2; exit 1; }
identify "$docs/linux-main-window.png" "$docs/linux-config-window.png"
