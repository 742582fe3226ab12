#!/usr/bin/env bash
# tunelark --window --shell walks the life cycle from a UI script: each resign posts {0, 6}
# then {0, 9}; the become-active after two resigns posts {0, 8} then {0, 7} once, on the next
# pass (before the next command starts); background, foreground and a memory warning post
# nothing. Then a failing script exits 1 naming its line, with a dump and a screenshot.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
"$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$here/shell_life_cycle.ui" > "$work/out" 2> "$work/err"
status=$?
cat "$work/err"
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/out"; exit 1; }
grep -E '^(line [0-9]+:|posted )' "$work/out" | sed 's/^\(line [0-9]*\):.*/\1/' > "$work/seen"
cat > "$work/want" <<'LINES'
line 3
line 4
posted {0, 6}
posted {0, 9}
line 5
posted {0, 6}
posted {0, 9}
line 6
posted {0, 8}
posted {0, 7}
line 7
line 8
line 9
line 10
LINES
diff -u "$work/want" "$work/seen" || { echo "the life cycle's messages differ"; exit 1; }

# A failure: the line named, the dump and the picture beside the script.
cp "$here/shell_life_cycle.ui" "$work/fail.ui"
printf 'dump %s/ok.json\ntap "No Such Button"\n' "$work" >> "$work/fail.ui"
"$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/fail.ui" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 1 ] || { echo "a failing script: exit $status, not 1"; cat "$work/err"; exit 1; }
grep -q "fail.ui:12: tap \"No Such Button\": no shown view is labelled \"No Such Button\"" "$work/err" ||
  { echo "the failure does not name its line"; cat "$work/err"; exit 1; }
[ -s "$work/fail.ui.failure.json" ] || { echo "no dump of the failure"; exit 1; }
[ -s "$work/fail.ui.failure.png" ] || { echo "no picture of the failure"; exit 1; }
grep -q '"stack": \["StartUpViewController"\]' "$work/ok.json" || { echo "the dump has not the stack"; exit 1; }
echo "life cycle and failure as expected"
