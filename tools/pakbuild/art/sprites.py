"""Balls, pots, slings, rope textures and platforms."""
from common import *


def ball(name, file, size, body, light, dark, sym=None, ink='#fff', section='balls'):
    c = size / 2
    r = c - 0.5
    defs = (f"<radialGradient id='g' cx='0.36' cy='0.32' r='0.75'>"
            f"<stop offset='0' stop-color='{light}'/><stop offset='0.45' stop-color='{body}'/>"
            f"<stop offset='1' stop-color='{dark}'/></radialGradient>")
    b = f"<circle cx='{c}' cy='{c}' r='{r - 0.5}' fill='url(#g)' stroke='{OUTLINE}' stroke-width='1'/>"
    if sym:
        b += symbol(sym, c, c + 0.3, size * 0.46, ink)
    b += f"<ellipse cx='{c - r * 0.5}' cy='{c - r * 0.6}' rx='{r * 0.2}' ry='{r * 0.12}' fill='#fff' opacity='0.85'/>"
    write(name, file, svg(size, size, b, defs), section)


def balls():
    for colour, size in (('Red', 16), ('Gold', 16), ('Blue', 16), ('Green', 22), ('Purple', 22)):
        c = COLOURS[colour]
        ball(f'Ball_{32 if size == 16 else 24}_{colour}', f'ball_{colour.lower()}.svg', size,
             c['body'], c['light'], c['dark'], c['symbol'], c['ink'])
    ball('Ball_32_Steel', 'ball_steel.svg', 16, '#a9b4c0', '#ffffff', '#3c4552')
    # The heavy ball: dark iron with a band of rivets.
    defs = ("<radialGradient id='g' cx='0.36' cy='0.32' r='0.75'><stop offset='0' stop-color='#8a8f99'/>"
            "<stop offset='0.5' stop-color='#3d414a'/><stop offset='1' stop-color='#121418'/></radialGradient>")
    b = (f"<circle cx='8' cy='8' r='7' fill='url(#g)' stroke='{OUTLINE}' stroke-width='1'/>"
         "<rect x='1.5' y='6.5' width='13' height='3' fill='#5d626c' stroke='#15171b' stroke-width='0.7'/>"
         "<circle cx='4.5' cy='8' r='0.8' fill='#c9ced6'/><circle cx='8' cy='8' r='0.8' fill='#c9ced6'/>"
         "<circle cx='11.5' cy='8' r='0.8' fill='#c9ced6'/>"
         "<ellipse cx='5.6' cy='4.2' rx='1.6' ry='1' fill='#fff' opacity='0.5'/>")
    write('Ball_32_Heavy', 'ball_heavy.svg', svg(16, 16, b, defs), 'balls')
    # The fixed anchor: a small steel ring.
    b = (f"<circle cx='3' cy='3' r='2.1' fill='none' stroke='{OUTLINE}' stroke-width='1.9'/>"
         "<circle cx='3' cy='3' r='2.1' fill='none' stroke='#9fb6dc' stroke-width='0.9'/>")
    write('Ball_4_Blue', 'anchor_ring.svg', svg(6, 6, b), 'balls')


def pots():
    # Texture pixel = local pixel + 32. Outline: outer walls x 5..59 from the rim (y 9)
    # down to y 64, inner walls x 9..55, floor at y 56.
    for colour in ('Red', 'Gold', 'Blue', 'Green', 'Purple'):
        c = COLOURS[colour]
        defs = (f"<linearGradient id='w' x1='0' x2='1' y1='0' y2='0'>"
                f"<stop offset='0' stop-color='{c['dark']}'/><stop offset='0.3' stop-color='{c['body']}'/>"
                f"<stop offset='0.55' stop-color='{c['light']}'/><stop offset='1' stop-color='{c['dark']}'/>"
                f"</linearGradient>"
                f"<linearGradient id='back' x1='0' x2='0' y1='0' y2='1'>"
                f"<stop offset='0' stop-color='{c['body']}'/>"
                f"<stop offset='0.3' stop-color='{c['dark']}'/>"
                f"<stop offset='1' stop-color='{c['dark']}'/></linearGradient>")
        b = ''
        # Back wall inside the pot, behind the balls, with the colour's symbol large.
        b += "<rect x='9' y='12' width='46' height='44' fill='url(#back)'/>"
        b += symbol(c['symbol'], 32, 37, 22, c['body'], c['light'], 1.2)
        # The U-shaped pot body: outer walls, floor.
        body = "M5,9 L9,9 L9,56 L55,56 L55,9 L59,9 L59,64 L5,64 Z"
        b += f"<path d='{body}' fill='url(#w)'/>"
        b += f"<path d='{body}' fill='none' stroke='{OUTLINE}' stroke-width='1' transform='translate(0,0)' " \
             "stroke-linejoin='miter' vector-effect='non-scaling-stroke' clip-path='url(#clip)'/>"
        defs += f"<clipPath id='clip'><path d='{body}'/></clipPath>"
        # Rim caps and a band on the floor with small symbols.
        b += f"<rect x='4' y='8' width='6' height='3' rx='1' fill='{c['light']}' stroke='{OUTLINE}' stroke-width='1'/>"
        b += f"<rect x='54' y='8' width='6' height='3' rx='1' fill='{c['light']}' stroke='{OUTLINE}' stroke-width='1'/>"
        b += f"<rect x='9' y='56' width='46' height='1.5' fill='{c['light']}'/>"
        for x in (20, 32, 44):
            b += symbol(c['symbol'], x, 60.5, 5.2, c['ink'] if colour != 'Gold' else c['dark'])
        write(f'Pot_{colour}', f'pot_{colour.lower()}.svg', svg(64, 64, b, defs), 'pots')


def wood_defs(light, mid, dark, gid='wood', vertical=True):
    x2, y2 = ('0', '1') if vertical else ('1', '0')
    return (f"<linearGradient id='{gid}' x1='0' y1='0' x2='{x2}' y2='{y2}'>"
            f"<stop offset='0' stop-color='{light}'/><stop offset='0.5' stop-color='{mid}'/>"
            f"<stop offset='1' stop-color='{dark}'/></linearGradient>")


def slings():
    # Sling1: top half (rows 0..31) is the short sling, local x -32..16 squeezed into 64 texels,
    # plank rows 12..20 with one cradle notch; bottom half (rows 32..63) the long sling,
    # plank rows 44..52 with two notches.
    defs = wood_defs('#f0c27a', '#c98a43', '#7a4a1c', 'wa') + wood_defs('#f0c27a', '#c98a43', '#7a4a1c', 'wb')
    top = "M0,12 L13.33,18 L26.67,12 L64,12 L64,20 L0,20 Z"
    bot = "M0,44 L10,50 L20,44 L44,44 L54,50 L64,44 L64,52 L0,52 Z"
    b = ''
    for d, g, y0 in ((top, 'wa', 12), (bot, 'wb', 44)):
        b += f"<path d='{d}' fill='url(#{g})'/>"
        b += f"<path d='{d}' fill='none' stroke='#3b200a' stroke-width='1.2' stroke-linejoin='round'/>"
        b += f"<line x1='30' y1='{y0 + 4}' x2='44' y2='{y0 + 4}' stroke='#9a6228' stroke-width='0.8'/>"
        b += f"<circle cx='{3 if y0 == 12 else 34}' cy='{y0 + 4.5}' r='1' fill='#4a2a0c'/>"
    b += "<circle cx='60' cy='16.5' r='1' fill='#4a2a0c'/><circle cx='60' cy='48.5' r='1' fill='#4a2a0c'/>"
    write('Sling1', 'sling1.svg', svg(64, 64, b, defs), 'slings')
    # Sling2: two straight boards, rows 11.5..20.5 and 43.5..52.5, darker wood with iron bands.
    defs = wood_defs('#c9935a', '#93602e', '#552f10', 'wa')
    b = ''
    for y0 in (11.5, 43.5):
        b += f"<rect x='0.5' y='{y0}' width='63' height='9' fill='url(#wa)' stroke='#2e1806' stroke-width='1'/>"
        b += f"<rect x='{y0 == 11.5 and 6 or 10}' y='{y0}' width='4' height='9' fill='#5d6670' stroke='#22262b' stroke-width='0.8'/>"
        b += f"<rect x='{y0 == 11.5 and 54 or 50}' y='{y0}' width='4' height='9' fill='#5d6670' stroke='#22262b' stroke-width='0.8'/>"
        b += f"<line x1='14' y1='{y0 + 3}' x2='50' y2='{y0 + 3}' stroke='#b07a40' stroke-width='0.7'/>"
        b += f"<line x1='14' y1='{y0 + 6}' x2='50' y2='{y0 + 6}' stroke='#6e4218' stroke-width='0.7'/>"
    write('Sling2', 'sling2.svg', svg(64, 64, b, defs), 'slings')


def rope_texture(name, file, body):
    """A rope texture: the band lives in rows 0..7, tiles along u; row 8 repeats row 7
    and row 63 repeats row 0, so edge texels never fall on the key."""
    write(name, file, svg(64, 64, body), 'ropes')


def ropes():
    # Hemp: twisted strands, a strand every 8 texels.
    b = "<rect x='0' y='0' width='64' height='9' fill='#5a3b17'/>"
    b += "<rect x='0' y='63' width='64' height='1' fill='#5a3b17'/>"
    b += "<rect x='0' y='1' width='64' height='6' fill='#c9a063'/>"
    b += "<rect x='0' y='2' width='64' height='2' fill='#e4c58c'/>"
    for i in range(-1, 9):
        x = i * 8
        b += f"<path d='M{x},1 L{x + 6},7' stroke='#7d5523' stroke-width='1.6'/>"
    rope_texture('Rope_Hemp', 'rope_hemp.svg', b)
    # Chain: a flat link and an edge-on link every 16 texels.
    b = ''
    for i in range(-1, 5):
        x = i * 16
        b += (f"<rect x='{x + 1}' y='0.5' width='12' height='7' rx='3.5' fill='none' stroke='#1c1f24' stroke-width='2.6'/>"
              f"<rect x='{x + 1}' y='0.5' width='12' height='7' rx='3.5' fill='none' stroke='#b9c2cc' stroke-width='1.2'/>"
              f"<rect x='{x + 10}' y='2.5' width='12' height='3' rx='1.5' fill='#8994a0' stroke='#1c1f24' stroke-width='0.9'/>")
    rope_texture('Rope_Chain', 'rope_chain.svg', b)
    # Pole: a steel rod with a highlight, with a collar every 32 texels.
    defs = ("<linearGradient id='p' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#e8edf2'/>"
            "<stop offset='0.35' stop-color='#aab4bf'/><stop offset='1' stop-color='#4a5360'/></linearGradient>")
    b = "<rect x='0' y='0' width='64' height='9' fill='#20252c'/><rect x='0' y='63' width='64' height='1' fill='#20252c'/>"
    b += "<rect x='0' y='1' width='64' height='6' fill='url(#p)'/>"
    for x in (14, 46):
        b += f"<rect x='{x}' y='0' width='4' height='8' fill='#c8953a' stroke='#4a3410' stroke-width='0.8'/>"
    write('Rope_Pole', 'rope_pole.svg', svg(64, 64, b, defs), 'ropes')
    # Strong: a thick steel cable, strands every 8 texels.
    b = "<rect x='0' y='0' width='64' height='9' fill='#1e2228'/><rect x='0' y='63' width='64' height='1' fill='#1e2228'/>"
    b += "<rect x='0' y='1' width='64' height='6' fill='#7c8794'/>"
    for i in range(-1, 9):
        x = i * 8
        b += f"<path d='M{x},1 L{x + 5},7' stroke='#c4ccd6' stroke-width='2'/>"
        b += f"<path d='M{x + 2.5},1 L{x + 7.5},7' stroke='#3f4752' stroke-width='0.9'/>"
    rope_texture('Rope_Strong', 'rope_strong.svg', b)
    # Selection band: stretched once over the chosen rope; bright edges, open middle.
    b = ("<rect x='0' y='0' width='64' height='1' fill='#fffbd0'/><rect x='0' y='1' width='64' height='1' fill='#ffc400'/>"
         "<rect x='0' y='6' width='64' height='1' fill='#ffc400'/><rect x='0' y='7' width='64' height='2' fill='#fffbd0'/>"
         "<rect x='0' y='63' width='64' height='1' fill='#fffbd0'/>")
    rope_texture('Rope_Selection', 'rope_selection.svg', b)


PLATFORM_STYLES = {
    # name pair: (wide, narrow, style)
    'steel': ('Platform1', 'Platform2'),
    'grass': ('Platform3', 'Platform4'),
    'stone': ('Platform5', 'Platform6'),
    'ice': ('Platform7', 'Platform8'),
    'wood': ('Platform9', 'Platform10'),
    'marble': ('Platform11', 'Platform12'),
    'spring': ('Platform_Special1', 'Platform_Special2'),
}


def platform(style, w):
    """A platform picture: w x 20, solid rows 0..16 (outline -9.5..6.5 around the centre row 10)."""
    h = 17
    b = ''
    defs = ''
    if style == 'steel':
        defs = wood_defs('#d6dde6', '#8d99a8', '#49525e', 'g')
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='{h - 1}' rx='2' fill='url(#g)' stroke='#1d2229' stroke-width='1'/>"
        b += f"<rect x='3' y='7' width='{w - 6}' height='3' fill='#39d3ff' stroke='#0d4b66' stroke-width='0.8'/>"
        for x in range(5, w - 2, 10):
            b += f"<circle cx='{x}' cy='3.5' r='0.9' fill='#2a313a'/><circle cx='{x}' cy='13.5' r='0.9' fill='#2a313a'/>"
    elif style == 'grass':
        defs = wood_defs('#9a6a3a', '#7a4e26', '#4e2f12', 'g')
        b += f"<rect x='0.5' y='2' width='{w - 1}' height='{h - 2.5}' rx='3' fill='url(#g)' stroke='#2c1906' stroke-width='1'/>"
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='5' rx='2.5' fill='#5cc13c' stroke='#1f4a10' stroke-width='1'/>"
        r = rng(w)
        for x in range(3, w - 2, 4):
            b += f"<path d='M{x},5 l1,{r.choice([2, 3])} l1,-{r.choice([2, 3])}' fill='#5cc13c'/>"
        for x in range(6, w - 4, 11):
            b += f"<circle cx='{x + r.random() * 3:.1f}' cy='{11 + r.random() * 3:.1f}' r='1' fill='#b89064'/>"
    elif style == 'stone':
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='{h - 1}' fill='#8b8577' stroke='#23201b' stroke-width='1'/>"
        for row, y in enumerate((1, 9)):
            off = 0 if row == 0 else 11
            for x in range(-off, w, 22):
                b += (f"<rect x='{max(x, 1) + 0.5}' y='{y + 0.5}' width='{min(21, w - 1 - max(x, 1)) - 1}' height='6.5' "
                      f"fill='#a39d8e' stroke='#4b463d' stroke-width='0.8'/>")
        b += f"<rect x='1' y='1' width='{w - 2}' height='1' fill='#c8c2b2'/>"
    elif style == 'ice':
        defs = ("<linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#f4feff'/>"
                "<stop offset='0.4' stop-color='#a9e4f7'/><stop offset='1' stop-color='#4d9fc9'/></linearGradient>")
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='{h - 1}' rx='2' fill='url(#g)' stroke='#1d4d6a' stroke-width='1'/>"
        for x in range(6, w - 6, 14):
            b += f"<path d='M{x},3 l5,9' stroke='#ffffff' stroke-width='1' opacity='0.9'/>"
        b += f"<rect x='2' y='1.5' width='{w - 4}' height='1.2' fill='#ffffff'/>"
    elif style == 'wood':
        defs = wood_defs('#f2c98a', '#cf9554', '#8a5424', 'g')
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='{h - 1}' rx='1.5' fill='url(#g)' stroke='#3a1f08' stroke-width='1'/>"
        b += f"<line x1='1' y1='8.5' x2='{w - 1}' y2='8.5' stroke='#6b3d14' stroke-width='1'/>"
        for x in (4, w - 4):
            b += f"<circle cx='{x}' cy='4.5' r='1' fill='#3a1f08'/><circle cx='{x}' cy='12.5' r='1' fill='#3a1f08'/>"
        b += f"<path d='M10,4 q10,-2 20,0 t20,0' stroke='#b07838' stroke-width='0.7' fill='none'/>"
    elif style == 'marble':
        defs = ("<linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#ffffff'/>"
                "<stop offset='0.6' stop-color='#e6e0d6'/><stop offset='1' stop-color='#b8ae9e'/></linearGradient>")
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='{h - 1}' fill='url(#g)' stroke='#4a4238' stroke-width='1'/>"
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='3' fill='#d4af37' stroke='#6b5514' stroke-width='0.8'/>"
        r = rng(w + 7)
        for _ in range(w // 20):
            x = r.uniform(4, w - 12)
            b += f"<path d='M{x:.1f},6 q4,3 8,2 t6,6' stroke='#9a9088' stroke-width='0.6' fill='none'/>"
    elif style == 'spring':
        b += f"<rect x='2' y='6' width='{w - 4}' height='10.5' fill='#3b3f46' stroke='#15171a' stroke-width='1'/>"
        for x in range(5, w - 4, 6):
            b += f"<path d='M{x},7 l3,2 l-3,2 l3,2 l-3,2' stroke='#d9dee5' stroke-width='1' fill='none'/>"
        defs = ("<linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#ff9ad0'/>"
                "<stop offset='1' stop-color='#d8166f'/></linearGradient>")
        b += f"<rect x='0.5' y='0.5' width='{w - 1}' height='6' rx='3' fill='url(#g)' stroke='#5a0a2e' stroke-width='1'/>"
        b += f"<rect x='4' y='1.5' width='{w - 8}' height='1.2' rx='0.6' fill='#ffe0f0'/>"
    return svg(w, 20, b, defs)


def platforms():
    for style, (wide, narrow) in PLATFORM_STYLES.items():
        write(wide, f'platform_{style}_wide.svg', platform(style, 88), 'platforms')
        write(narrow, f'platform_{style}_narrow.svg', platform(style, 44), 'platforms')


def all_sprites():
    balls()
    pots()
    slings()
    ropes()
    platforms()
