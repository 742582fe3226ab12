#!/usr/bin/env bash
# tunelark --window --shell walks the start-up screen from a UI script: logo 1, black, logo 2
# with the spinner, then the final state once the front end has loaded, where the promotion
# screen replaces it and (no promotion server set) goes on to the main menu at once.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
for script in shell_start_up shell_start_up_final; do
  sed "s#OUT/#$work/#" "$here/$script.ui" > "$work/$script.ui"
  "$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/$script.ui" > "$work/out" 2> "$work/err"
  status=$?
  cat "$work/err"
  [ "$status" -eq 0 ] || { echo "$script: exit $status, not 0"; cat "$work/out"; exit 1; }
done
! grep -q 'ERROR:(StartUpViewController) no class PromotionViewController' "$work/out" ||
  { echo "the promotion screen's class is missing"; cat "$work/out"; exit 1; }
# Until the main menu's class is built its hand-over is logged, once.
menu_missing=$(grep -c 'ERROR:(PromotionViewController) no class MainMenuViewController' "$work/out")
[ "$menu_missing" -le 1 ] || { echo "the main menu's hand-over was tried twice"; cat "$work/out"; exit 1; }
python3 - "$work" "$here" "$menu_missing" <<'PY' || exit 1
import json, sys
work, menu_missing = sys.argv[1], sys.argv[3] == '1'

sys.path.insert(0, sys.argv[2])
from png_rows import mean_rgb

def spinner(path):
    tree = json.load(open(path))
    found = []
    def walk(node):
        if node['class'] == 'ActivityIndicator':
            found.append(node)
        for child in node['children']:
            walk(child)
    walk(tree['window'])
    assert tree['stack'] == ['StartUpViewController'], path + ': stack ' + str(tree['stack'])
    assert len(found) == 1, path + ': not one spinner'
    return found[0]

logo1, black, logo2 = (mean_rgb(work + '/' + n + '.png') for n in ('logo1', 'black', 'logo2'))
# The two logos are told apart by their colours (green, then brown); black is darker than both.
assert logo1[1] > logo1[0], 'logo 1 is not shown first: %s' % logo1
assert logo2[0] > logo2[1], 'logo 2 is not shown second: %s' % logo2
assert sum(black) < 0.8 * min(sum(logo1), sum(logo2)), 'no fade to black: %s' % black
assert spinner(work + '/logo1.json')['hidden'], 'the spinner shows with logo 1'
assert not spinner(work + '/logo2.json')['hidden'], 'no spinner with logo 2'
final = json.load(open(work + '/final.json'))
expected = ['PromotionViewController'] if menu_missing else ['MainMenuViewController']
assert final['stack'] == expected, 'final: stack %s, not %s' % (final['stack'], expected)
print('logo 1', logo1, 'black', black, 'logo 2', logo2)
PY
echo "start-up screen as expected"
