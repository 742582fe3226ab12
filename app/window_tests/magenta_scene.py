#!/usr/bin/env python3
"""Edits a copy of the data folder's Data so the game's scene is cleared to magenta and only
the start-up screen's logo covers it (the start-up and promotion screens' own black
backgrounds go; the window's stays, under the scene's view): a picture then tells the scene
(magenta), the kit over it, and black (no game frame yet, or the window's background drawn
over the scene)."""
import os
import re
import sys


def edit(data, name, old, new, count):
    path = data + '/' + name
    text = open(path).read()
    assert text.count(old) == count, name + ': ' + old + ' not there ' + str(count) + ' times'
    open(path, 'w').write(text.replace(old, new))


def magenta_scene(data):
    # The tuning's own clear colour goes first: a later one would stand over the magenta.
    path = data + '/Kqx/SystemData.kqx'
    text = re.sub(r'\n\s*<var name="_clearColor" value="[^"]*"/>', '', open(path).read())
    open(path, 'w').write(text)
    edit(data, 'Kqx/SystemData.kqx', 'type="SystemData" root="true">',
         'type="SystemData" root="true">\n\t\t<var name="_clearColor" value="1,0,1,1"/>', 1)
    screen = '<var name="_parent" ref="this.startUp"/>\n\t\t<var name="_frame">' + \
        '<arrayitem value="0"/><arrayitem value="0"/><arrayitem value="320"/><arrayitem value="480"/></var>\n'
    edit(data, 'Interface/MainWindow.kqx', screen + '\t\t<var name="_backgroundColour" value="#000000"/>\n', screen, 1)
    # So do the promotion screen's (its root and its fade's cover), which opens on the same logo.
    edit(data, 'Interface/PromotionScreen.kqx', '\n\t\t<var name="_backgroundColour" value="#000000"/>', '', 2)
    # And the main menu's fade cover, which the promotion screen may have handed over to by the picture.
    edit(data, 'Interface/MainMenu.kqx', '<var name="_backgroundColour" value="#000000"/>', '', 1)
    # And the menus' stage and slide show, which the front end draws once it has loaded them
    # (under load that can be before the picture): no pieces and no looks (the slides' vignette
    # darkens the corners), so only the clear colour is behind the kit.
    os.remove(data + '/Kqx/SlideShowFrontEndData.kqx')
    edit(data, 'Kqx/Venues.kqx', '<object refname="menuPieces" type="VenuePieceList" count="2">\n'
         '\t\t<listitem ref="this.menufloor"/>\n\t\t<listitem ref="this.backwall"/>\n\t</object>',
         '<object refname="menuPieces" type="VenuePieceList" count="0">\n\t</object>', 1)


if __name__ == '__main__':
    magenta_scene(sys.argv[1])
