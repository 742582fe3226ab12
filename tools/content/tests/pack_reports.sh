#!/usr/bin/env bash
# Malformed data in the content pack: the sample source copied, one case's edit run in its
# pack folder, the data built from it, and the check must report the text given (exit 1).
set -u
tool=$1 source=$2
source "$(dirname "$0")/support_reports.sh"
cases=(
  # A challenge that completes itself: the tracker refuses it, so the check names it.
  "sed -i 's|ref=\"this.play\"|ref=\"this.self\"|; s|</kqx>|<object refname=\"self\" type=\"ChallengeComponentChallengeCompleted\"><var name=\"_challengeToComplete\" ref=\"this.ch_nightbus\"/></object></kqx>|' Kqx/ChallengeDataPack0001.kqz.kqx"
  "Documents/ContentPack0001.kqa: Kqx/ChallengeDataPack0001.kqz: challenge 'Last Ride' is reached again through a completed-challenge component"
  # A pack's challenge named as one of the game's: the save store keeps progress by name.
  "sed -i 's|Localizable.ch_nightbus_name|Localizable.ch_first_name|' Kqx/ChallengeDataPack0001.kqz.kqx"
  "Documents/ContentPack0001.kqa: Kqx/ChallengeDataPack0001.kqz: 2 challenges are named 'Localizable.ch_first_name': their saved progress is told apart only by their order"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  edit=${cases[i]} expected=${cases[i + 1]}
  rm -rf "$work/src" "$work/out" && cp -r "$source" "$work/src"
  (cd "$work/src/pack" && eval "$edit")
  if ! "$tool" build "$work/src" "$work/out" > "$work/build.log" 2>&1; then
    echo "[$edit]: the build failed"; tail -3 "$work/build.log"; failed=1; continue
  fi
  expect_reported "$work/out" "$edit" "$expected" "$work/failed"
  if [ -e "$work/failed" ]; then cat "$work/failed"; rm "$work/failed"; failed=1; fi
done
exit $failed
