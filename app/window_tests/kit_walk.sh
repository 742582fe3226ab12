#!/usr/bin/env bash
# The kit walk: tunelark --window --shell over a data folder of the test's own, whose main
# interface file roots the screens at the test menu (decision 930), walked by kit_walk.ui as
# a user taps it: a row to the tabs, the tabs, back; a row to a text field, typed text and
# return, back; a row to the pop-ups, the OK one and the Yes/No one answered both ways, back.
# The dumps are read as a user sees the screen; the pictures stay in ARTIFACTS.
set -uo pipefail
artifacts=$3
# A copy of the built data (the file layer follows no links); the interface folder gets the
# walk's files.
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$artifacts"
mkdir -p "$artifacts"
interface=$work/data/Data/Interface
cp "$here"/kit_walk/*.kqx "$interface/"
cat "$data/Data/Interface/en.lproj/Localizable.strings" "$here/kit_walk/Localizable.strings" \
  > "$interface/en.lproj/Localizable.strings"
python3 "$here/root_main_window.py" "$data/Data/Interface/MainWindow.kqx" "$interface/MainWindow.kqx" \
  KitWalkMenuViewController KitWalkMenu || exit 1

sed "s#OUT/#$artifacts/#" "$here/kit_walk.ui" > "$work/kit_walk.ui"
"$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/kit_walk.ui" \
  > "$work/out" 2> "$work/err"
status=$?
cat "$work/err"
cp "$work/out" "$artifacts/out.txt"
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/out"; cp "$work"/kit_walk.ui.failure.* "$artifacts/" 2>/dev/null; exit 1; }
if grep -E 'ERROR:\((KitWalk|VQZorvaAppDelegate|UIImage)' "$work/out"; then
  echo "the walk logged errors"
  exit 1
fi

python3 - "$artifacts" "$here" "$data/Data/Interface/BackBtn_Header_BG.png" <<'PY' || exit 1
import json, sys
out, here, header = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, here)
from png_rows import png_rows

def load(name):
    return json.load(open(out + '/' + name + '.json'))

def shown(tree):
    """Every view a user can see, with its place in the window: (node, x, y)."""
    found = []
    def walk(node, x, y):
        if node['hidden'] or node['alpha'] <= 0:
            return
        fx, fy = x + node['frame'][0], y + node['frame'][1]
        found.append((node, fx, fy))
        for child in node['children']:
            walk(child, fx, fy)
    walk(tree['window'], -tree['window']['frame'][0], -tree['window']['frame'][1])
    return found

def one(tree, label, cls=None):
    hits = [(n, x, y) for n, x, y in shown(tree) if n['label'] == label and (cls is None or n['class'] == cls)]
    assert len(hits) == 1, '%d shown views labelled %r%s' % (len(hits), label, '' if cls is None else ' of class ' + cls)
    return hits[0]

def absent(tree, label):
    assert not [n for n, _, _ in shown(tree) if n['label'] == label], 'a view labelled %r is shown' % label

def overlay(tree):
    nodes = [n for n in tree['window']['children'] if n['label'] == 'popUpOverlay']
    assert len(nodes) == 1, 'not one pop-up overlay'
    return nodes[0]

# The menu: its title, its heading translated, the three rows top to bottom, no back button.
menu = load('menu')
assert menu['stack'] == ['KitWalkMenuViewController'], menu['stack']
one(menu, 'Kit walk', 'Label')
one(menu, 'Choose a screen', 'Label')
absent(menu, 'UI:Choose a screen')
rows = [one(menu, t, 'Label') for t in ('Tabs', 'Text field', 'Pop-ups')]
ys = [y for _, _, y in rows]
assert ys == sorted(ys) and ys[0] >= 44 and ys[-1] + 24 <= 480, 'the rows are not shown top to bottom: %s' % ys
assert not [n for n, x, y in shown(menu) if n['class'] == 'Button' and n['frame'] == [0, 0, 63, 63]], \
    'the first screen shows a back button'
assert overlay(menu)['hidden'], 'a pop-up is up on the menu'

# The tabs: the third chosen, the shadow under it, the panel slid in, a back button.
tabs = load('tabs')
assert tabs['stack'] == ['KitWalkMenuViewController', 'KitWalkTabsViewController'], tabs['stack']
one(tabs, 'Tab 3 of 3', 'Label')
one(tabs, 'Tabs', 'Label')  # the bar's title
buttons = [one(tabs, t, 'StickyButton') for t in ('One', 'Two', 'Three')]
bar = [n for n, _, _ in shown(tabs) if n['class'] == 'ImageView' and [c['label'] for c in n['children'][:3]] == ['One', 'Two', 'Three']]
assert len(bar) == 1, 'no tab bar holding the three tabs'
shadow = bar[0]['children'][-1]
assert shadow['class'] == 'ImageView' and shadow['frame'] == [213, 0, 107, 49], 'the shadow is not under tab 3: %s' % shadow['frame']
panel_y = [y for n, _, y in shown(tabs) if n is bar[0]][0]
assert all(y == panel_y for _, _, y in buttons) and panel_y + 49 <= 480, 'the tabs are not in the slid-in panel'
back = [n for n, _, _ in shown(tabs) if n['class'] == 'Button' and n['frame'] == [0, 0, 63, 63]]
assert len(back) == 1 and back[0]['enabled'], 'no enabled back button on the tab screen'

# The text: the field shows what was typed, return greeted it and ended the editing.
text = load('text')
assert text['stack'][-1] == 'KitWalkTextViewController', text['stack']
field = one(text, 'Name field', 'TextField')[0]
assert field['text'] == 'Ann Lee', 'the field shows %r' % field['text']
one(text, 'Hello, Ann Lee!', 'Label')
pin = one(text, 'PIN field', 'TextField')[0]
assert pin['text'] == '\u2022' * 4, 'the secure field shows %r' % pin['text']
assert '2468' not in open(out + '/text.json').read(), 'the dump holds the PIN typed'
one(text, 'Your PIN', 'Label')
one(text, 'Not editing', 'Label')
one(text, 'Your name', 'Label')

# The pop-ups: each in the overlay in front of everything, then gone with its answer.
for name, texts in (('ok', ("The kit walk's OK pop-up.", 'OK')), ('yesno', ('Yes or no?', 'Yes', 'No'))):
    tree = load(name)
    assert tree['stack'][-1] == 'KitWalkPopUpsViewController', tree['stack']
    o = overlay(tree)
    assert not o['hidden'] and tree['window']['children'][-1] is o, name + ': the overlay is not up in front'
    assert o['frame'] == [0, 0, 320, 480], name + ': the overlay does not cover the window'
    inside = shown({'window': o})
    for t in texts:
        assert [n for n, _, _ in inside if n['label'] == t], name + ': no %r in the pop-up' % t
answered = load('answered')
assert overlay(answered)['hidden'] and not overlay(answered)['children'], 'the pop-up stayed'
one(answered, 'Yes chosen', 'Label')
back_tree = load('back')
assert back_tree['stack'] == ['KitWalkMenuViewController'], back_tree['stack']

# The pictures: the pop-up dims the screen beside its panel; the bar shows the header picture.
def picture(name):
    return png_rows(out + '/' + name + '.png')

def mean(pic, x0, y0, x1, y1, points=(320, 480)):
    """The mean colour of a rectangle given in points of a picture `points` in size."""
    width, height, rows = pic
    sx, sy = width / float(points[0]), height / float(points[1])
    sums, n = [0, 0, 0], 0
    for y in range(int(y0 * sy), int(y1 * sy)):
        for x in range(int(x0 * sx), int(x1 * sx)):
            for k in range(3):
                sums[k] += rows[y][x * 4 + k]
            n += 1
    return [s / n for s in sums]

before, ok = picture('popups'), picture('ok')
assert sum(mean(ok, 0, 400, 320, 480)) < 0.75 * sum(mean(before, 0, 400, 320, 480)), 'the OK pop-up does not dim the screen'
# Right of the title, where the bar has no item: the header picture drawn at its own size.
header_pic = png_rows(header)
assert header_pic[0] == 320 and header_pic[1] == 44, 'the header picture is %dx%d' % header_pic[:2]
bar_want = mean(header_pic, 250, 4, 310, 40, (320, 44))
for name in ('menu', 'tabs'):
    got = mean(picture(name), 250, 4, 310, 40)
    assert all(abs(g - w) <= 8 for g, w in zip(got, bar_want)), '%s: the bar is %s, not the header picture %s' % (name, got, bar_want)
print('kit walk: menu, tabs, text, pop-ups as a user sees them')
PY
