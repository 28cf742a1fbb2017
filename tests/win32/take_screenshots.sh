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
trap 'rm -rf "$work"' EXIT
mkdir "$work/Music"
cp "$build/tests/win32/fixtures/long.mp3" "$work/Music/Morning Light.mp3"
# The caption buttons are drawn in Wine's Marlett font.
cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
music_dos="Z:$(printf '%s' "$work/Music/" | tr / '\\')"
printf '[Config]\r\nBaseDir=%s\r\nAutoStart=1\r\n' "$music_dos" > "$WINEPREFIX/drive_c/windows/Shufflo.ini"

xdotool mousemove 2 2
wine explorer /desktop=shot,600x300 "$exe" >/dev/null 2>&1 &
desktop=$!
sleep 9
win=$(xdotool search --name "shot - Wine desktop" | head -1)

# The main window, centred on the desktop's plain background.
import -window "$win" "$work/main.png"
convert "$work/main.png" -trim +repage "$docs/windows-main-window.png"

# The gear button opens the configuration window over it; the two shots differ there.
read -r x y w h < <(convert "$docs/windows-main-window.png" -format "%w %h" info: |
  awk '{print int((600-$1)/2), int((300-$2)/2), $1, $2}')
xdotool mousemove --window "$win" $((x + w - 24)) $((y + 33)) click 1
xdotool mousemove --window "$win" 598 298
sleep 2
import -window "$win" "$work/config.png"
# Its frame: 340 x 74 of client area, 3 pixels of border, a caption above.
convert "$work/config.png" -crop 346x99+127+100 +repage "$docs/windows-config-window.png"

# Cancel, then Quit, so that the program ends as a user would end it.
xdotool mousemove --window "$win" 430 181 click 1
sleep 1
xdotool mousemove --window "$win" $((x + 3 + 297)) $((y + h - 90 + 58)) click 1
wait "$desktop" || true
