#!/bin/sh
# Runs a Windows program under Wine with the prefix's Windows folder read-only, as a
# standard user finds C:\Windows on Windows (Wine lets everyone write it): the folder is
# bind-mounted onto itself and remounted read-only for the run, and unmounted after.
# mount needs root; without it the run is skipped (exit 77, which CTest counts as a skip).
#   readonly_windows.sh <program.exe> [arguments...]
set -u
if [ "$(id -u)" != 0 ]; then
  echo "skipped: making the Windows folder read-only takes mount --bind, which needs root"
  exit 77
fi
windows=${WINEPREFIX:-$HOME/.wine}/drive_c/windows
if [ ! -d "$windows" ]; then
  echo "no Windows folder at $windows: the Wine prefix is not made yet" >&2
  exit 1
fi
# The Wine server outlives the program and keeps files of the folder open (the system
# DLLs), so the mount is detached from the tree at once and goes away with the last of
# them: later runs see the writable folder again.
release() { umount -l "$windows" || echo "could not unmount $windows" >&2; }
# The folder is never a mount point of its own in a test prefix: one is left over from
# a run that was killed.
while mountpoint -q "$windows"; do umount -l "$windows" || exit 1; done
mount --bind "$windows" "$windows" || exit 1
trap release EXIT
trap 'exit 143' HUP INT TERM
mount -o remount,bind,ro "$windows" || exit 1
wine "$@"
