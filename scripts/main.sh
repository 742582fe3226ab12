#!/usr/bin/env bash
# Builds what the main job runs (the game and its content tool, not the tests) and runs it: the
# sample content made into the game's data folder, then the play flow in the game window
# (--window --shell). With an X display the player clicks from the main menu through a song to
# its results, the left mouse button as touch (fingers too on a touch screen). Without one
# content/scripts/play-flow.ui clicks it under Xvfb by auto-play on virtual time, on a fresh
# copy of the data folder each run (build/main-run/data: the walk expects the first run's
# prompts), writing a picture of each screen (build/main-run/NN-<screen>.png) and the result
# lines (build/main-run/result.txt). Either way each song's result is printed (one JSON object).
set -euo pipefail
cd "$(dirname "$0")/.."
# Configured as scripts/test.sh configures it, so that the test command after this one reuses
# what this one built (decision 751).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYX_WERROR=ON >/dev/null
cmake --build build --target tunelark vqcontent

# The programs by target name, wherever their folder puts them in the build tree.
program() {
  local found
  mapfile -t found < <(find build -name "$1" -type f -perm -u+x -not -path '*/CMakeFiles/*')
  if [ "${#found[@]}" -ne 1 ]; then
    echo "main.sh: expected one built $1 under build/, found ${#found[@]}" >&2
    exit 1
  fi
  echo "${found[0]}"
}
vqcontent=$(program vqcontent)
tunelark=$(program tunelark)

"$vqcontent" build content/game build/data
if [ -n "${DISPLAY:-}" ] && "$tunelark" --window --check-display 2>/dev/null; then
  "$tunelark" --window --shell --data build/data
else
  echo "no X display here: the play flow is clicked under Xvfb by content/scripts/play-flow.ui"
  if ! command -v xvfb-run >/dev/null; then
    echo "main.sh: no X display and no xvfb-run (scripts/install-deps.sh installs xvfb)" >&2
    exit 1
  fi
  run=$PWD/build/main-run
  rm -rf "$run"
  mkdir -p "$run"
  cp -r build/data "$run/data"
  rm -rf "$run/data/Documents" "$run/data/Library"
  sed "s#OUT/#$run/#" content/scripts/play-flow.ui > "$run/play-flow.ui"
  XDG_CONFIG_HOME="$run/config" xvfb-run -a -s "-screen 0 320x480x24 -noreset" "$tunelark" --window --shell \
    --mute --virtual-time --autoplay --seed 1 --data "$run/data" --ui-script "$run/play-flow.ui" \
    > "$run/log" 2>&1 || { tail -n 20 "$run/log"; echo "main.sh: the play flow's walk failed (build/main-run/log)" >&2; exit 1; }
  grep 'ERROR' "$run/log" || true
  grep '^{"song":' "$run/log" | tee "$run/result.txt"
  echo "the screens: $(cd "$run" && ls [0-9][0-9]-*.png | grep -v "\.text-" | tr '\n' ' ')(build/main-run)"
fi
