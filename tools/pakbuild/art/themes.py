"""The seven level themes: a background, a ground layer (and for Space and Cliff
a further scenery layer) each.

Second layers are 240 x 80. The level's ground segment lies g pixels from the
picture's centre row (40), so the drawn ground starts at row 40 + g - 0.5:
a ball resting on the segment ends one row above it."""
import math
from common import *
from screens import cloud, hills, sky_defs, tree

GROUND = {'Space': -8.5, 'Forest': 14.5, 'Clouds': 7.5, 'Dungeon': -12.5, 'Cliff': -3.5, 'Ice': -7.5,
          'Marble': -14.5}


def ground_row(theme):
    return int(40 + GROUND[theme] - 0.5)


def stars(r, n, h, colours=('#ffffff',)):
    b = ''
    for _ in range(n):
        x, y = r.uniform(0, 240), r.uniform(0, h)
        rad = r.choice([0.5, 0.6, 0.7, 0.9, 1.2])
        b += f"<circle cx='{x:.1f}' cy='{y:.1f}' r='{rad}' fill='{r.choice(colours)}' opacity='{r.uniform(0.4, 1):.2f}'/>"
    return b


def glow(gid, colour, opacity):
    return (f"<radialGradient id='{gid}' cx='0.5' cy='0.5' r='0.5'><stop offset='0' stop-color='{colour}' "
            f"stop-opacity='{opacity}'/><stop offset='1' stop-color='{colour}' stop-opacity='0'/></radialGradient>")


def ground_strip(theme, top_fill, body_defs, body_fill, details, edge):
    """A 240 x 80 ground layer whose solid part starts at the theme's ground row."""
    y = ground_row(theme)
    b = f"<rect x='0' y='{y}' width='240' height='{80 - y}' fill='{body_fill}'/>"
    b += details(y)
    b += f"<rect x='0' y='{y}' width='240' height='{top_fill[1]}' fill='{top_fill[0]}'/>"
    b += f"<rect x='0' y='{y + top_fill[1]}' width='240' height='1' fill='{edge}'/>"
    write(f'Theme_{theme}_Layer2', f'theme_{theme.lower()}_layer2.svg', svg(240, 80, b, body_defs), 'themes')


def space():
    r = rng(101)
    defs = sky_defs('bg', [(0, '#03040f'), (0.5, '#120c34'), (1, '#2a1650')])
    defs += glow('n1', '#b040ff', 0.35) + glow('n2', '#20c0d0', 0.25) + glow('n3', '#ff5080', 0.2)
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    b += "<ellipse cx='70' cy='90' rx='110' ry='60' fill='url(#n1)'/><ellipse cx='190' cy='200' rx='90' ry='70' fill='url(#n2)'/>"
    b += "<ellipse cx='150' cy='40' rx='70' ry='40' fill='url(#n3)'/>"
    b += stars(r, 160, 320, ('#ffffff', '#ffffff', '#bcd4ff', '#ffe0b0'))
    for x, y in ((30, 40), (200, 120), (110, 250)):
        b += (f"<path d='M{x},{y - 5} L{x + 1},{y - 1} L{x + 5},{y} L{x + 1},{y + 1} L{x},{y + 5} L{x - 1},{y + 1} "
              f"L{x - 5},{y} L{x - 1},{y - 1} Z' fill='#ffffff'/>")
    write('Theme_Space_Background', 'theme_space_background.svg', svg(240, 320, b, defs), 'themes')
    # Layer 1: a ringed planet and a small moon.
    defs = ("<radialGradient id='pl' cx='0.35' cy='0.3' r='0.8'><stop offset='0' stop-color='#ffd29a'/>"
            "<stop offset='0.5' stop-color='#d0704a'/><stop offset='1' stop-color='#4a1830'/></radialGradient>"
            "<radialGradient id='mo' cx='0.35' cy='0.3' r='0.8'><stop offset='0' stop-color='#f0f0ff'/>"
            "<stop offset='1' stop-color='#6a6a8a'/></radialGradient>")
    ring = "<ellipse cx='52' cy='196' rx='66' ry='14' fill='none' stroke='#e8c890' stroke-width='3'/>"
    b = (f"<g transform='rotate(-18 52 196)'>{ring}</g>"
         "<circle cx='52' cy='196' r='36' fill='url(#pl)' stroke='#1b1420' stroke-width='1'/>"
         "<path d='M20,186 Q52,178 86,190' stroke='#a85038' stroke-width='3' fill='none' opacity='0.6'/>"
         "<path d='M18,204 Q52,198 88,208' stroke='#f0a070' stroke-width='2' fill='none' opacity='0.5'/>"
         "<g transform='rotate(-18 52 196)'><path d='M-14,196 A66,14 0 0 0 118,196' fill='none' stroke='#e8c890' "
         "stroke-width='3'/></g>"
         "<circle cx='196' cy='58' r='13' fill='url(#mo)' stroke='#1b1420' stroke-width='1'/>"
         "<circle cx='192' cy='54' r='3' fill='#9a9ab8'/><circle cx='201' cy='63' r='2' fill='#9a9ab8'/>")
    write('Theme_Space_Layer1', 'theme_space_layer1.svg', svg(240, 320, b, defs), 'themes')

    def details(y):
        d = ''
        rr = rng(102)
        for _ in range(14):
            cx, cy = rr.uniform(0, 240), rr.uniform(y + 8, 76)
            w = rr.uniform(5, 14)
            d += (f"<ellipse cx='{cx:.1f}' cy='{cy:.1f}' rx='{w:.1f}' ry='{w * 0.35:.1f}' fill='#4e4e62'/>"
                  f"<ellipse cx='{cx:.1f}' cy='{cy + w * 0.08:.1f}' rx='{w * 0.8:.1f}' ry='{w * 0.22:.1f}' fill='#6e6e84'/>")
        return d
    defs = sky_defs('gr', [(0, '#a4a4b8'), (1, '#3e3e52')])
    ground_strip('Space', ('#d8d8e8', 2), defs, 'url(#gr)', details, '#5a5a70')


def forest():
    r = rng(201)
    defs = sky_defs('bg', [(0, '#5fb4f0'), (0.55, '#bfe6f4'), (1, '#e8f4d8')]) + glow('sun', '#fff8c0', 0.9)
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    b += "<circle cx='185' cy='60' r='50' fill='url(#sun)'/><circle cx='185' cy='60' r='13' fill='#fffbe0'/>"
    b += cloud(50, 70, 0.8) + cloud(150, 130, 0.6)
    b += hills(240, 215, 12, [1, 2], '#9cc8b0', 320, 202)
    for layer, (base, col, n, s) in enumerate(((235, '#6fa88a', 11, 0.9), (265, '#4a8a5e', 9, 1.2), (300, '#2f6a40', 7, 1.5))):
        b += f"<rect x='0' y='{base}' width='240' height='{320 - base}' fill='{col}'/>"
        for i in range(n):
            x = (i + r.uniform(0.1, 0.9)) * 240 / n
            h = r.uniform(40, 60) * s
            w = h * 0.38
            b += f"<polygon points='{x:.1f},{base - h:.1f} {x + w:.1f},{base + 2} {x - w:.1f},{base + 2}' fill='{col}'/>"
    write('Theme_Forest_Background', 'theme_forest_background.svg', svg(240, 320, b, defs), 'themes')

    def details(y):
        d = ''
        rr = rng(203)
        for x in range(-2, 242, 3):
            h = rr.uniform(1.5, 3.5)
            d += f"<path d='M{x},{y + 1} l1.5,-{h:.1f} l1.5,{h:.1f} Z' fill='#5cc13c'/>"
        for _ in range(10):
            d += f"<ellipse cx='{rr.uniform(0, 240):.1f}' cy='{rr.uniform(y + 10, 78):.1f}' rx='3' ry='1.8' fill='#8a6a4a' stroke='#3a2410' stroke-width='0.6'/>"
        for x in (8, 230):
            d += (f"<path d='M{x - 4},{y} q4,-8 8,0 Z' fill='#d83a2a' stroke='#3a1010' stroke-width='0.6'/>"
                  f"<rect x='{x - 1}' y='{y - 1}' width='2' height='2' fill='#f4ead0'/>")
        return d
    defs = sky_defs('gr', [(0, '#7a5230'), (1, '#3e2612')])
    ground_strip('Forest', ('#5cc13c', 4), defs, 'url(#gr)', details, '#2e6a1c')


def clouds():
    r = rng(301)
    defs = sky_defs('bg', [(0, '#2f7fe0'), (0.6, '#86c4f4'), (1, '#d4eeff')])
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    for i, col in enumerate(('#ff6a6a', '#ffb04a', '#ffe45a', '#6ad86a', '#5aa8ff', '#a46aff')):
        b += (f"<circle cx='120' cy='330' r='{180 - i * 6}' fill='none' stroke='{col}' stroke-width='6' "
              f"opacity='0.28'/>")
    for _ in range(9):
        b += cloud(r.uniform(0, 240), r.uniform(20, 300), r.uniform(0.6, 1.3), '#ffffff', '#cfe4f8')
    for _ in range(4):
        x, y = r.uniform(20, 220), r.uniform(30, 120)
        b += f"<path d='M{x:.0f},{y:.0f} q3,-3 6,0 q3,-3 6,0' stroke='#2a3a5a' stroke-width='1' fill='none'/>"
    write('Theme_Clouds_Background', 'theme_clouds_background.svg', svg(240, 320, b, defs), 'themes')

    def details(y):
        d = ''
        for i in range(13):
            x = i * 20 + 4
            d += f"<circle cx='{x}' cy='{y + 5}' r='8' fill='#ffffff'/>"
        for i in range(9):
            x = i * 28 + 10
            d += f"<circle cx='{x}' cy='{y + 22}' r='10' fill='#e4f0fc'/>"
        return d
    defs = sky_defs('gr', [(0, '#ffffff'), (1, '#b8d4f0')])
    ground_strip('Clouds', ('#ffffff', 2), defs, 'url(#gr)', details, '#ffffff')


def dungeon():
    defs = sky_defs('bg', [(0, '#1a1620'), (1, '#3a3040')]) + glow('torch', '#ff9a30', 0.55)
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    r = rng(401)
    for row in range(0, 320 // 16 + 1):
        off = 0 if row % 2 == 0 else 16
        for x in range(-off, 240, 32):
            shade = r.choice(['#3e3644', '#453c4c', '#383040', '#4a4052'])
            b += (f"<rect x='{x + 0.5}' y='{row * 16 + 0.5}' width='31' height='15' fill='{shade}' "
                  f"stroke='#1e1a22' stroke-width='1'/>")
    b += "<rect x='0' y='0' width='240' height='320' fill='#000' opacity='0.15'/>"
    # Barred window with moonlight.
    b += ("<rect x='96' y='40' width='48' height='56' rx='24' fill='#1c2a48' stroke='#15121a' stroke-width='3'/>"
          "<circle cx='126' cy='62' r='7' fill='#e8ecff'/>")
    for x in (108, 120, 132):
        b += f"<rect x='{x - 1.5}' y='40' width='3' height='56' fill='#2a2630'/>"
    for x in (36, 204):
        b += (f"<circle cx='{x}' cy='150' r='56' fill='url(#torch)'/>"
              f"<rect x='{x - 3}' y='150' width='6' height='18' fill='#5a3412' stroke='#1e1208' stroke-width='1'/>"
              f"<path d='M{x},{128} q8,10 4,18 q-4,4 -8,0 q-4,-8 4,-18 Z' fill='#ffb030'/>"
              f"<path d='M{x},{136} q4,6 2,10 q-2,2 -4,0 q-2,-5 2,-10 Z' fill='#fff0a0'/>")
    for x, n in ((70, 9), (172, 6)):
        for i in range(n):
            b += f"<ellipse cx='{x}' cy='{i * 8 + 4}' rx='{2.5 if i % 2 else 1.2}' ry='4' fill='none' stroke='#6a6470' stroke-width='1.4'/>"
    write('Theme_Dungeon_Background', 'theme_dungeon_background.svg', svg(240, 320, b, defs), 'themes')

    def details(y):
        d = ''
        rr = rng(402)
        for row, yy in enumerate(range(y + 3, 80, 14)):
            off = 0 if row % 2 == 0 else 20
            for x in range(-off, 240, 40):
                d += (f"<rect x='{x + 0.5}' y='{yy + 0.5}' width='39' height='13' fill='{rr.choice(['#6a6274', '#625a6c', '#726a7c'])}' "
                      f"stroke='#2a2430' stroke-width='1'/>")
        return d
    ground_strip('Dungeon', ('#9a92a4', 3), '', '#3a3440', details, '#2a2430')


def cliff():
    defs = sky_defs('bg', [(0, '#3a2a78'), (0.45, '#e0607a'), (0.7, '#ffb060'), (0.78, '#ffe0a0'), (1, '#2a5a8a')])
    defs += glow('sun', '#fff0b0', 0.9)
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    b += "<circle cx='80' cy='236' r='50' fill='url(#sun)'/><circle cx='80' cy='236' r='16' fill='#fff4c8'/>"
    b += hills(240, 232, 16, [1, 3], '#7a4a78', 320, 501)
    b += "<rect x='0' y='250' width='240' height='70' fill='#2a5a8a'/>"
    for i in range(8):
        y = 256 + i * 8
        b += f"<rect x='{80 - 16 + i}' y='{y}' width='{32 - 2 * i}' height='2' fill='#ffe0a0' opacity='0.7'/>"
    b += cloud(170, 80, 0.8, '#ffd0c0', '#e09aa0') + cloud(40, 130, 0.6, '#ffd0c0', '#e09aa0')
    for x, y in ((150, 120), (166, 112)):
        b += f"<path d='M{x},{y} q3,-3 6,0 q3,-3 6,0' stroke='#3a2040' stroke-width='1' fill='none'/>"
    write('Theme_Cliff_Background', 'theme_cliff_background.svg', svg(240, 320, b, defs), 'themes')
    # Layer 1: a tall cliff face on the right with a lone tree on top.
    defs = ("<linearGradient id='rk' x1='0' y1='0' x2='1' y2='0'><stop offset='0' stop-color='#5a3a2a'/>"
            "<stop offset='0.4' stop-color='#9a6a4a'/><stop offset='1' stop-color='#6a4430'/></linearGradient>")
    b = ("<path d='M240,70 L196,70 L188,100 L194,140 L180,190 L188,240 L176,290 L182,320 L240,320 Z' "
         "fill='url(#rk)' stroke='#2a1810' stroke-width='1.2'/>"
         "<path d='M194,70 L240,70 L240,76 L196,78 Z' fill='#5cc13c' stroke='#1f4a10' stroke-width='0.8'/>")
    for y in (110, 160, 210, 260):
        b += f"<path d='M{196 + (y % 7)},{y} l22,4 M{200},{y + 16} l30,-3' stroke='#4a2e20' stroke-width='1' opacity='0.7'/>"
    b += tree(220, 70, 1.3, '#2f7a2a', '#6cc24a')
    write('Theme_Cliff_Layer1', 'theme_cliff_layer1.svg', svg(240, 320, b, defs), 'themes')

    def details(y):
        d = ''
        rr = rng(502)
        for _ in range(16):
            x, yy = rr.uniform(0, 240), rr.uniform(y + 8, 78)
            d += f"<path d='M{x:.1f},{yy:.1f} l{rr.uniform(6, 14):.1f},{rr.uniform(-3, 3):.1f}' stroke='#5a3a26' stroke-width='1.2'/>"
        for x in range(0, 240, 4):
            d += f"<path d='M{x},{y + 1} l2,-{rr.uniform(1, 3):.1f} l2,{rr.uniform(1, 3):.1f} Z' fill='#6ab84a'/>"
        return d
    defs = sky_defs('gr', [(0, '#a8784e'), (1, '#5a3a26')])
    ground_strip('Cliff', ('#6ab84a', 3), defs, 'url(#gr)', details, '#3a6a20')


def ice():
    r = rng(601)
    defs = sky_defs('bg', [(0, '#071a38'), (0.5, '#1f5a8a'), (1, '#bfe8f8')])
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    for i, (col, y0) in enumerate((('#4affb0', 60), ('#40d8ff', 90), ('#b070ff', 120))):
        pts = ' '.join(f'{x},{y0 + 14 * math.sin(x / 30 + i):.1f}' for x in range(0, 241, 8))
        b += f"<polyline points='{pts}' fill='none' stroke='{col}' stroke-width='{14 - i * 3}' opacity='0.22'/>"
    b += stars(r, 60, 150)
    b += hills(240, 250, 22, [1, 2, 4], '#dff4ff', 320, 602, '#7ab0d0')
    b += hills(240, 280, 10, [2, 3], '#b8e0f4', 320, 603)
    for _ in range(40):
        x, y = r.uniform(0, 240), r.uniform(0, 320)
        b += f"<circle cx='{x:.1f}' cy='{y:.1f}' r='{r.uniform(0.6, 1.6):.1f}' fill='#ffffff' opacity='0.85'/>"
    write('Theme_Ice_Background', 'theme_ice_background.svg', svg(240, 320, b, defs), 'themes')

    def details(y):
        d = ''
        rr = rng(604)
        for _ in range(12):
            x, yy = rr.uniform(0, 240), rr.uniform(y + 10, 74)
            d += f"<path d='M{x:.1f},{yy:.1f} l{rr.uniform(-6, 6):.1f},{rr.uniform(3, 8):.1f} l{rr.uniform(2, 6):.1f},{rr.uniform(1, 4):.1f}' stroke='#e8faff' stroke-width='0.8' fill='none'/>"
        return d
    defs = sky_defs('gr', [(0, '#9ad8f4'), (1, '#3a8ab8')])
    ground_strip('Ice', ('#ffffff', 4), defs, 'url(#gr)', details, '#a8d8ec')


def marble():
    defs = sky_defs('bg', [(0, '#f6ecd8'), (1, '#cdb896')])
    defs += ("<linearGradient id='col' x1='0' y1='0' x2='1' y2='0'><stop offset='0' stop-color='#b8ab96'/>"
             "<stop offset='0.35' stop-color='#ffffff'/><stop offset='1' stop-color='#a89880'/></linearGradient>")
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    # Arches in the distance.
    for x in (60, 120, 180):
        b += f"<path d='M{x - 22},320 L{x - 22},150 A22,22 0 0 1 {x + 22},150 L{x + 22},320 Z' fill='#e6d6b8' stroke='#b89a6a' stroke-width='1'/>"
        b += f"<path d='M{x - 16},320 L{x - 16},152 A16,16 0 0 1 {x + 16},152 L{x + 16},320 Z' fill='#8ab0d8'/>"
    for x in (0, 240):
        b += (f"<rect x='{x - 22}' y='20' width='44' height='300' fill='url(#col)' stroke='#8a7a60' stroke-width='1'/>"
              f"<rect x='{x - 28}' y='12' width='56' height='10' fill='#efe4d0' stroke='#8a7a60' stroke-width='1'/>")
        for dx in (-14, -6, 2, 10):
            b += f"<line x1='{x + dx}' y1='24' x2='{x + dx}' y2='320' stroke='#b8ab96' stroke-width='1'/>"
    b += "<rect x='0' y='0' width='240' height='12' fill='#d4af37'/><rect x='0' y='12' width='240' height='2' fill='#8a6a1a'/>"
    for x in range(6, 240, 16):
        b += f"<rect x='{x}' y='3' width='6' height='6' fill='#8a6a1a'/>"
    write('Theme_Marble_Background', 'theme_marble_background.svg', svg(240, 320, b, defs), 'themes')

    def details(y):
        d = ''
        for i, x in enumerate(range(0, 240, 20)):
            d += f"<rect x='{x}' y='{y + 4}' width='20' height='{80 - y - 4}' fill='{'#f4f0ea' if i % 2 else '#d8d0c4'}'/>"
        rr = rng(701)
        for _ in range(10):
            x = rr.uniform(0, 230)
            d += f"<path d='M{x:.1f},{y + 10} q5,4 9,2 t8,10' stroke='#a89c8c' stroke-width='0.6' fill='none'/>"
        return d
    ground_strip('Marble', ('#d4af37', 3), '', '#e6e0d6', details, '#8a6a1a')


def run():
    space()
    forest()
    clouds()
    dungeon()
    cliff()
    ice()
    marble()
