#!/usr/bin/env python3
"""Edits a copy of the data folder's Data so the game's scene is cleared to magenta and only
the start-up screen's logo covers it (the window's, the start-up and promotion screens' black backgrounds go):
a picture then tells the scene (magenta), the kit over it, and black (no game frame yet)."""
import sys


def edit(data, name, old, new, count):
    path = data + '/' + name
    text = open(path).read()
    assert text.count(old) == count, name + ': ' + old + ' not there ' + str(count) + ' times'
    open(path, 'w').write(text.replace(old, new))


def magenta_scene(data):
    edit(data, 'Kqx/SystemData.kqx', 'type="SystemData" root="true">',
         'type="SystemData" root="true">\n\t\t<var name="_clearColor" value="1,0,1,1"/>', 1)
    edit(data, 'Interface/MainWindow.kqx', '</var>\n\t\t<var name="_backgroundColour" value="#000000"/>\n\t</object>',
         '</var>\n\t</object>', 2)
    # So do the promotion screen's (its root and its fade's cover), which opens on the same logo.
    edit(data, 'Interface/PromotionScreen.kqx', '\n\t\t<var name="_backgroundColour" value="#000000"/>', '', 2)


if __name__ == '__main__':
    magenta_scene(sys.argv[1])
