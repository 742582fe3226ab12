#!/usr/bin/env bash
# The main menu's welcome prompt leads to the first tutorial (tunelark --window --shell on a
# copy of the data folder with a fresh store): Yes pushes the slideshow of the tutorial list's
# first entry with its first page's captions and title and the first-tutorial pop-up; OK
# closes the pop-up and a drag turns to the second page, whose title the screen then shows.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
sed "s#OUT/#$work/#" "$here/shell_tutorial_welcome.ui" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/walk.ui"
python3 - "$work" <<'PY' || exit 1
import json, sys
work = sys.argv[1]
def tree(name):
    return json.load(open('%s/%s.json' % (work, name)))
def texts(node, out):
    if not node['hidden']:
        if node.get('text'):
            out.append(node['text'])
        for c in node.get('children', []):
            texts(c, out)
    return out
def find(node, label):
    if node['label'] == label:
        return node
    for c in node.get('children', []):
        f = find(c, label)
        if f:
            return f
    return None
prompt = 'Swipe left and right to turn the pages. Come back to the tutorials any time from your profile.'
slides, page2 = tree('slides'), tree('page2')
for t in (slides, page2):
    assert t['stack'] == ['MainMenuViewController', 'TutorialSlideshowViewController'], t['stack']
shown = texts(slides['window'], [])
for want in ('Strum', 'One lane', 'Tap to go on', prompt):
    assert want in shown, '%r not shown: %s' % (want, shown)
shown = texts(page2['window'], [])
assert prompt not in shown, 'OK left the pop-up open'
assert 'Chords' in shown and 'Strum' not in shown, 'the title did not follow the page: %s' % shown
pages = find(page2['window'], 'slideshow')
assert pages and pages.get('bounds', [0, 0])[0] == 320, 'not on the second page: %s' % (pages and pages.get('bounds'))
middle = find(page2['window'], 'containerMiddle')
assert middle and middle['frame'][2] == 4 + 16 * 2, 'the indicator background: %s' % (middle and middle['frame'])
PY
echo "tutorial welcome: the first tutorial from the welcome prompt, its pop-up and its pages"
