#!/usr/bin/env bash
# tunelark --window --shell starts the social session at launch from the data folder's user
# defaults: with no key (the shipped defaults) nothing is made or logged; with a key and a
# provider on 127.0.0.1 the session is made, its seal key opened in the key folder, and a key
# folder that cannot be made is reported.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
prefs=$work/data/Library/Preferences
key=0123456789abcdef0123456789abcdef
printf 'wait ms 100\n' > "$work/script.ui"
: > "$work/blocked" # a file where the key folder's parent would be: no folder can be made

# run NAME CONFIG_HOME DEFAULTS_LINES...: one launch, its stderr in $work/NAME.err.
run() {
  local name=$1 config=$2
  shift 2
  rm -rf "$work/data/Library"
  mkdir -p "$prefs"
  { printf 'vyx-defaults 1\n'; for line in "$@"; do printf '%s\n' "$line"; done; } > "$prefs/standard.defaults"
  XDG_CONFIG_HOME=$config "$tunelark" --window --shell --mute --virtual-time --data "$work/data" \
    --ui-script "$work/script.ui" > "$work/$name.out" 2> "$work/$name.err"
  local status=$?
  [ "$status" -eq 0 ] || { echo "$name: exit $status, not 0"; cat "$work/$name.err" "$work/$name.out"; exit 1; }
}

run empty "$work/blocked/config"
if grep -qi "social" "$work/empty.err"; then
  echo "empty key: the launch logged about the social session"; cat "$work/empty.err"; exit 1
fi
run empty_writable "$work/config0"
[ ! -e "$work/config0/tunelark" ] || { echo "empty key: a key folder was made"; ls -R "$work/config0"; exit 1; }

run keyed "$work/config" "$(printf 's\tSocialApplicationKey\t%s' "$key")" \
  "$(printf 's\tSocialProviderURL\thttp://127.0.0.1:9')"
[ -d "$work/config/tunelark" ] || { echo "keyed: no key folder made at launch"; cat "$work/keyed.err"; exit 1; }
if grep -qi "social session" "$work/keyed.err"; then
  echo "keyed: an error about the session"; cat "$work/keyed.err"; exit 1
fi

run unkept "$work/blocked/config" "$(printf 's\tSocialApplicationKey\t%s' "$key")"
grep -q "the social session is not kept" "$work/unkept.err" || {
  echo "no key folder: the launch did not say the session is not kept"; cat "$work/unkept.err"; exit 1; }
echo "the launch starts the social session only with a key"
