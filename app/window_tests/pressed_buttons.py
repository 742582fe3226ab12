# Each button the play walk presses, in the screenshot taken before the press: it stands at its
# nib frame (the built nib's _frame against the dump's frame in its parent, that parent where
# the screen puts it) and its image for its state is drawn there, scaled as the kit's linear
# sampling does, +-2 a channel over the image's opaque pixels (+-16 beside a hard edge of the
# image, which the screen's sampling blends a little; 0.5 % may differ). The pixels under the
# button's title (its text drawn alone by the dump, a pixel round) and under views drawn after
# it are left out.
# Usage: pressed_buttons.py ARTIFACTS INTERFACE (the data folder's Data/Interface).
import json
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_rows import png_rows

NEAR = [(dx, dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dx or dy]
STATES = {'normal': 0, 'highlighted': 1, 'disabled': 2, 'selected': 3}  # _backgroundImages' order

# Where the nibs' parents stand in the window: the prompts' panel, the main menu's panel slid
# up, the set-up under the 44-point bar, the pause menu's box, the result screens' bar.
PROMPT, MENU, SET_UP, PAUSE, BAR = (30, 150), (0, 285), (0, 44), (30, 70), (0, 430)
# (screenshot, what the player sees, nib, the button's refname there, its dump label, its
# state, where its parent stands)
PRESSED = [
    ('00-welcome', 'the welcome prompt', 'PopUpYesNo', 'no', 'No', 'normal', PROMPT),
    ('01-main-menu', 'the main menu', 'MainMenu', 'quickPlay', 'quickPlay', 'normal', MENU),
    # The first run's guitar is chosen already.
    ('03-set-up-arrival', 'the set-up', 'GameSetting', 'guitar', 'guitar', 'selected', SET_UP),
    ('03-set-up-arrival', 'the set-up', 'GameSetting', 'hard', 'hard', 'normal', SET_UP),
    # After the presses both stay down.
    ('03-set-up', 'the set-up', 'GameSetting', 'guitar', 'guitar', 'selected', SET_UP),
    ('03-set-up', 'the set-up', 'GameSetting', 'hard', 'hard', 'selected', SET_UP),
    ('03-set-up', 'the set-up', 'GameSetting', 'start', 'play', 'normal', SET_UP),
    ('03-tutorials', 'the tutorials prompt', 'PopUpYesNo', 'no', 'No', 'normal', PROMPT),
    ('05-pause', 'the pause menu', 'Pause', 'resume', 'resume', 'normal', PAUSE),
    ('05-pause-restart', 'the pause menu', 'Pause', 'restart', 'restart', 'normal', PAUSE),
    ('05-restart-yes', 'the restart prompt', 'PopUpYesNo', 'yes', 'Yes', 'normal', PROMPT),
    ('05-pause-quit', 'the pause menu', 'Pause', 'quit', 'quit', 'normal', PAUSE),
    ('05-quit-yes', 'the quit prompt', 'PopUpYesNo', 'yes', 'Yes', 'normal', PROMPT),
    ('06-set-up', 'the set-up', 'GameSetting', 'start', 'play', 'normal', SET_UP),
    ('07-song-over', 'the song-over', 'PostGameNavigationView', 'skill', 'skill', 'normal', BAR),
    ('08-skill-points', 'the rock rank', 'PostGameNavigationView', 'stats', 'stats', 'normal', BAR),
    ('09-stats', 'the statistics', 'PostGameNavigationView', 'skill', 'skill', 'normal', BAR),
    ('10-skill-points', 'the rock rank', 'PostGameNavigationView', 'stats', 'stats', 'normal', BAR),
    ('12-song-over', 'the song-over', 'PostGameNavigationView', 'retry', 'retry', 'normal', BAR),
    ('13-song-over', 'the song-over', 'PostGameNavigationView', 'next', 'next', 'normal', BAR),
    ('14-rate', 'the rate prompt', 'PopUpYesNo', 'no', 'No', 'normal', PROMPT),
]


def nib_button(interface, nib, refname):
    """The button's _frame and _backgroundImages in the built nib."""
    for o in ET.parse('%s/%s.kqx' % (interface, nib)).getroot().iter('object'):
        if o.get('refname') == refname:
            found = {v.get('name'): [a.get('value') for a in v.findall('arrayitem')] for v in o.findall('var')}
            return [int(v) for v in found['_frame']], found['_backgroundImages']
    raise AssertionError('%s.kqx has no object %s' % (nib, refname))


def shown_views(tree):
    """The shown views back to front: (node, window frame, the index past its subtree). A view's
    children stand at their frames less its bounds' origin (a scroll view's offset)."""
    views = []

    def walk(node, ox, oy):
        if node['hidden'] or node['alpha'] == 0:
            return
        x, y = ox + node['frame'][0], oy + node['frame'][1]
        at = len(views)
        views.append([node, [x, y] + node['frame'][2:], 0])
        bx, by = node.get('bounds', [0, 0])
        for child in node['children']:
            walk(child, x - bx, y - by)
        views[at][2] = len(views)
    walk(tree['window'], 0, 0)
    return views


def scaled(pic, width, height):
    """The image drawn into width x height as linear sampling at pixel centres does (edges
    clamped): rows of (r, g, b, a) tuples."""
    w, h, rows = pic

    def taps(x, n, size):
        t = (x + 0.5) * size / n - 0.5
        lo = int(t // 1)
        f = t - lo
        return [(min(max(lo, 0), size - 1), 1 - f), (min(max(lo + 1, 0), size - 1), f)]
    out = []
    for y in range(height):
        line = []
        ys = taps(y, height, h)
        for x in range(width):
            xs = taps(x, width, w)
            px = [0.0] * 4
            for sy, wy in ys:
                for sx, wx in xs:
                    k = wx * wy
                    if k:
                        for c in range(4):
                            px[c] += k * rows[sy][4 * sx + c]
            line.append(tuple(int(v + 0.5) for v in px))
        out.append(line)
    return out


def check(out, interface, shot, what, nib, refname, label, state, parent):
    """An empty string when the button holds, or what differs."""
    where = '%s (%s): the %s button' % (shot, what, label)
    views = shown_views(json.load(open('%s/%s.json' % (out, shot))))
    found = [at for at, (node, _, _) in enumerate(views) if 'Button' in node['class'] and node['label'] == label]
    if len(found) != 1:
        return '%s: %d shown, not 1' % (where, len(found))
    node, frame, end = views[found[0]]
    nib_frame, images = nib_button(interface, nib, refname)
    if node['frame'] != nib_frame:
        return '%s stands at %s in its parent, not at its nib frame %s (%s.kqx %s)' % (
            where, node['frame'], nib_frame, nib, refname)
    at = [parent[0] + nib_frame[0], parent[1] + nib_frame[1]]
    if frame[:2] != at:
        return '%s stands at %s in the window, not at %s (its nib frame %s in its parent at %s)' % (
            where, frame[:2], at, nib_frame, list(parent))
    image = images[STATES[state]]
    pic = png_rows('%s/%s' % (interface, image))
    drawn = scaled(pic, frame[2], frame[3])
    screen = png_rows('%s/%s.png' % (out, shot))
    skip = set()
    if node.get('alone'):
        file, ax, ay = node['alone']
        aw, ah, alone = png_rows('%s/%s' % (out, file))
        for y in range(ah):
            for x in range(aw):
                if alone[y][4 * x + 3]:
                    skip.update((ax + x + dx, ay + y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    over = [f for n, f, _ in views[end:] if any(k in n['class'] for k in ('Button', 'ImageView', 'Label'))]
    opaque = off = 0
    first = None
    for y in range(frame[3]):
        for x in range(frame[2]):
            px, py = frame[0] + x, frame[1] + y
            want = drawn[y][x]
            if want[3] != 255 or (px, py) in skip or not (0 <= px < screen[0] and 0 <= py < screen[1]) or any(
                    f[0] <= px < f[0] + f[2] and f[1] <= py < f[1] + f[3] for f in over):
                continue
            opaque += 1
            got = tuple(screen[2][py][4 * px:4 * px + 3])
            edge = any(abs(drawn[y + dy][x + dx][c] - want[c]) > 8 for dx, dy in NEAR for c in range(4)
                       if 0 <= x + dx < frame[2] and 0 <= y + dy < frame[3])
            if any(abs(got[c] - want[c]) > (16 if edge else 2) for c in range(3)):
                off += 1
                first = first or ((px, py), list(got), list(want[:3]))
    if not opaque:
        return '%s: no opaque pixel of %s to compare at %s' % (where, image, frame)
    # The kit's filtering rounds a level or two differently along the image's hard edges.
    if off > 0.005 * opaque:
        return '%s: its %s image (%s) at %s: %d of its %d opaque pixels differ by more than 2 (first at %s: %s, not %s)' % (
            (where, state, image, frame, off, opaque) + first)
    return ''


def main():
    out, interface = sys.argv[1:3]
    faults = [f for f in (check(out, interface, *row) for row in PRESSED) if f]
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print('%d pressed buttons at their nib frames, their images there' % len(PRESSED))


if __name__ == '__main__':
    main()
