#!/usr/bin/env bash
# Without an X display, --window --shell exits 1 within a second with one line naming it: the
# check of no_display.sh, run on the shell's command line.
exec "$(dirname "$0")/no_display.sh" "$1" --shell --mute
