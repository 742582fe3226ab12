"""The window walks' checks over a UI script's screenshots and dumps (`dump FILE texts`): the
shown views with their window frames, the texts they show, and each text, drawn alone by the
dump, at its frame on the screen. use(folder) first."""
import json

from png_rows import png_rows
from pressed_buttons import shown_views

OUT = ['.']


def use(folder):
    OUT[0] = folder


def dump_views(path):
    """A dump file's shown views in tree order, back to front (a hidden view hides its subtree)."""
    found = []

    def walk(n):
        if not n['hidden']:
            found.append(n)
            for c in n.get('children', []):
                walk(c)
    walk(json.load(open(path))['window'])
    return found


def placed(name):
    """The dump's shown views, back to front: (node, its window frame [x, y, w, h], the index
    past its subtree)."""
    tree = json.load(open('%s/%s.json' % (OUT[0], name)))
    views = shown_views(tree)
    return tree, views
def shown(name):
    tree, views = placed(name)
    found, texts = {}, []
    for node, _, _ in views:
        if node.get('text'):
            found[node['label']] = node['text']
            texts.append(node['text'])
    return tree['stack'][-1], found, texts
def ink(name, views, at, what):
    """The text of views[at] drawn alone (the dump's texts) lies at its frame in the screenshot:
    every pixel it inks fully is of its colour there, +-8 a channel (+-16 on the glyphs' edges,
    a fully inked pixel beside one that is not: the screen's texture sampling takes a few
    levels of the neighbouring texel there), but where a button or an image drawn after it
    covers it (the 63-point back button over the set-up's title). Answers the inked box."""
    node, frame, end = views[at]
    assert node.get('alone'), '%s: %s has no text drawn alone' % (name, what)
    over = [f for n, f, _ in views[end:] if 'Button' in n['class'] or 'ImageView' in n['class']]
    file, ax, ay = node['alone']
    aw, ah, alone = png_rows('%s/%s' % (OUT[0], file))
    cx, cy = ax + aw / 2, ay + ah / 2
    assert frame[0] <= cx <= frame[0] + frame[2] and frame[1] <= cy <= frame[1] + frame[3], \
        '%s: %s\'s text at %s, outside its frame %s' % (name, what, [ax, ay, aw, ah], frame)
    shot = png_rows('%s/%s.png' % (OUT[0], name))[2]
    full = off = covered = 0
    first = None
    for y, row in enumerate(alone):
        for x in range(aw):
            if row[4 * x + 3] != 255:
                continue
            full += 1
            px, py = ax + x, ay + y
            if any(f[0] <= px < f[0] + f[2] and f[1] <= py < f[1] + f[3] for f in over):
                covered += 1
                continue
            s = shot[py][4 * px:4 * px + 3]
            edge = not all(0 <= x + dx < aw and 0 <= y + dy < ah and alone[y + dy][4 * (x + dx) + 3] == 255
                           for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if any(abs(s[k] - row[4 * x + k]) > (16 if edge else 8) for k in range(3)):
                off += 1
                first = first or ((px, py), list(s), list(row[4 * x:4 * x + 3]))
    assert full > 2 * covered, '%s: %s inks %d pixels fully, %d of them covered' % (name, what, full, covered)
    assert not off, '%s: %s: %d of its %d fully inked pixels differ on the screen (first at %s: %s, not %s)' % (
        (name, what, off, full) + first)
    return ax, ay, aw, ah
