#!/usr/bin/env python3
# MAIN.kqx OUT.kqx CLASS NIB: the program's main interface file with the start-up screen
# replaced by a test's own screen CLASS from NIB (decision 930); what hung under the start-up
# screen and its outlets go.
import sys
import xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
root = tree.getroot()
objects = root.findall('object')

def var(o, name):
    return next((v for v in o.findall('var') if v.get('name') == name), None)

def is_start_up(o):
    c = var(o, '_className')
    return o.get('type') == 'NibController' and c is not None and c.get('value') == 'StartUpViewController'

screens = [o for o in objects if is_start_up(o)]
assert len(screens) == 1, 'MainWindow.kqx: not one start-up screen'
screen = screens[0]
ref = 'this.' + screen.get('refname')
var(screen, '_className').set('value', sys.argv[3])
ET.SubElement(screen, 'var', name='_nibName', value=sys.argv[4])
under = {ref}
grown = True
while grown:
    grown = False
    for o in objects:
        p, me = var(o, '_parent'), 'this.' + o.get('refname')
        if p is not None and p.get('ref') in under and me not in under:
            under.add(me)
            grown = True
for o in objects:
    source = var(o, '_source')
    if ('this.' + o.get('refname') in under and o is not screen) or (source is not None and source.get('ref') == ref):
        root.remove(o)
tree.write(sys.argv[2])
