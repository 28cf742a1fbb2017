#!/usr/bin/env bash
# Takes docs/windows-main-window.png and docs/windows-config-window.png: runs the
# cross-built shufflo.exe in a Wine virtual desktop (so that Wine draws the window
# frames) on the X display in $DISPLAY, with a prepared Shufflo.ini and one track.
# Usage: DISPLAY=:92 WINEPREFIX=... tests/win32/take_screenshots.sh <build dir>
set -euo pipefail
build=$(realpath "${1:?build directory}")
docs=$(realpath "$(dirname "$0")/../../docs")
exe="$build/src/platform/win32/shufflo.exe"
: "${WINEPREFIX:?}" "${DISPLAY:?}"
export WINEDEBUG=-all

# A fixed folder name, since the configuration window shows it.
work=/tmp/shufflo-screenshots
rm -rf "$work" && mkdir -p "$work"
desktop=
trap 'rm -rf "$work"; [ -z "$desktop" ] || kill "$desktop" 2>/dev/null || true' EXIT
mkdir "$work/Music"
cp "$build/tests/win32/fixtures/long.mp3" "$work/Music/Morning Light.mp3"
# The caption buttons are drawn in Wine's Marlett font.
cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
music_dos="Z:$(printf '%s' "$work/Music/" | tr / '\\')"
printf '[Config]\r\nBaseDir=%s\r\nAutoStart=1\r\n' "$music_dos" > "$WINEPREFIX/drive_c/windows/Shufflo.ini"

# Waits until the command holds, for at most SECONDS, or gives up naming WHAT.
wait_until() {  # seconds what command...
  local seconds=$1 what=$2 deadline=$((SECONDS + $1))
  shift 2
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "error: gave up after $seconds s waiting for $what" >&2
      exit 1
    fi
    sleep 0.2
  done
}
desktop_window() {
  win=$(xdotool search --onlyvisible --name "^shot - Wine desktop\$" 2>/dev/null | head -1 || true)
  [ -n "$win" ]
}
# Whether this part (WxH+X+Y) of a shot of the desktop shows text: a plain face, or
# the plain desktop, is one colour.
shows_text() {  # shot part
  [ "$(convert "$1" -crop "$2" +repage -format %k info:)" -gt 1 ]
}
signature() {  # shot part
  convert "$1" -crop "$2" +repage -format '%#' info:
}
# The main window on the plain desktop: once its length text, the gadget it gets
# last, shows the track's length, the shot is trimmed to the window.
main_window_drawn() {
  import -window "$win" "$work/main.png"
  read -r w h < <(convert "$work/main.png" -trim +repage -format "%w %h\n" info: 2>/dev/null) || return 1
  [ "$w" -gt 385 ] && [ "$h" -gt 90 ] || return 1
  x=$(((600 - w) / 2)) y=$(((300 - h) / 2))
  shows_text "$work/main.png" "45x15+$((x + 3 + 330))+$((y + h - 90 - 3 + 30))"
}
# The configuration window over it, once Cancel, the gadget it gets last, shows
# where the main window showed something else.
config_window_drawn() {
  import -window "$win" "$work/config.png"
  shows_text "$work/config.png" "$cancel" &&
    [ "$(signature "$work/config.png" "$cancel")" != "$(signature "$work/main.png" "$cancel")" ]
}

xdotool mousemove 2 2
wine explorer /desktop=shot,600x300 "$exe" >/dev/null 2>&1 &
desktop=$!
wait_until 60 "the Wine desktop window" desktop_window
wait_until 60 "the main window with its length text" main_window_drawn
convert "$work/main.png" -trim +repage "$docs/windows-main-window.png"

# The gear button opens the configuration window over it; the two shots differ there.
read -r x y w h < <(convert "$docs/windows-main-window.png" -format "%w %h" info: |
  awk '{print int((600-$1)/2), int((300-$2)/2), $1, $2}')
xdotool mousemove --window "$win" $((x + w - 24)) $((y + 33)) click 1
xdotool mousemove --window "$win" 598 298
# Its frame: 340 x 74 of client area, 3 pixels of border, a caption above; Cancel, the
# gadget it gets last, at 270,49 (60 x 20) of the client area.
cancel=60x20+400+171
wait_until 20 "the configuration window's Cancel button" config_window_drawn
convert "$work/config.png" -crop 346x99+127+100 +repage "$docs/windows-config-window.png"

# Cancel, then Quit, so that the program ends as a user would end it.
shown=$(signature "$work/config.png" "$cancel")
xdotool mousemove --window "$win" 430 181 click 1
config_closed() {
  import -window "$win" "$work/now.png"
  [ "$(signature "$work/now.png" "$cancel")" != "$shown" ]
}
wait_until 20 "the configuration window to close" config_closed
xdotool mousemove --window "$win" $((x + 3 + 297)) $((y + h - 90 + 58)) click 1
wait "$desktop" || true
