#!/bin/sh
# Runs a copy of program_name_child from a folder more than 300 characters deep and
# passes on its verdict. A Wine program starts no program that deep (Wine 8's
# CreateProcessW answers ERROR_PATH_NOT_FOUND and start /unix crashes), but Wine's
# loader takes one from its command line, so this runs outside a test program.
#   run_copy_past_max_path.sh <program_name_child.exe> <scratch folder>
set -eu
child=$1
top=$2
rm -rf "$top"
folder=$top
while [ "${#folder}" -lt 300 ]; do folder="$folder/a folder with a long name"; done
mkdir -p "$folder"
cp "$child" "$folder/shufflo.exe"
# Wine shows the host's file system as drive Z:.
expected="Z:$(printf '%s' "$folder/shufflo.exe" | tr / '\\')"
status=0
wine "$folder/shufflo.exe" "$expected" || status=$?
rm -rf "$top"
exit "$status"
