"""Front-end pictures: planks, buttons, captions, keyboards, menu and title
backdrops, logo, instructions and endgame."""
import math
from common import *

WOOD_FRAME = '#5a3412'
INK = '#2b1a0c'


def plank_board(x, y, w, h, tone, r):
    """One light wooden board with grain lines."""
    light, mid, dark = tone
    b = (f"<rect x='{x}' y='{y}' width='{w}' height='{h}' fill='{mid}'/>"
         f"<rect x='{x}' y='{y}' width='{w}' height='1.5' fill='{light}'/>"
         f"<rect x='{x}' y='{y + h - 1.5}' width='{w}' height='1.5' fill='{dark}'/>")
    for _ in range(int(w / 40)):
        gx = r.uniform(x, x + w - 40)
        gy = r.uniform(y + 4, y + h - 4)
        b += (f"<path d='M{gx:.1f},{gy:.1f} q10,-1.5 20,0 t20,0' stroke='{dark}' stroke-width='0.6' "
              f"fill='none' opacity='0.55'/>")
    return b


def nail(x, y):
    return (f"<circle cx='{x}' cy='{y}' r='1.3' fill='#6d6a66' stroke='#2a2420' stroke-width='0.6'/>"
            f"<circle cx='{x - 0.3}' cy='{y - 0.3}' r='0.4' fill='#e8e4de'/>")


TONES = [('#f8e2b4', '#efcf94', '#c99a5a'), ('#f5dcaa', '#e9c68a', '#c29252'), ('#f9e6bd', '#f1d49c', '#cc9f62')]


def planks():
    r = rng(11)
    # Plank1: the main panel, one wide board in a dark frame (texts of every menu lie across it,
    # so it has no seams); opaque (drawn as a copy).
    defs = ("<linearGradient id='p1' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#f6dca8'/>"
            "<stop offset='1' stop-color='#ebc88a'/></linearGradient>")
    b = f"<rect x='0' y='0' width='240' height='111' fill='{WOOD_FRAME}'/>"
    b += "<rect x='3' y='3' width='234' height='105' fill='url(#p1)'/>"
    b += "<rect x='3' y='3' width='234' height='1.5' fill='#fff0cc'/><rect x='3' y='106.5' width='234' height='1.5' fill='#c99a5a'/>"
    for _ in range(9):
        gx = r.uniform(3, 190)
        gy = r.uniform(8, 103)
        b += (f"<path d='M{gx:.1f},{gy:.1f} q12,-1.5 24,0 t24,0' stroke='#c99a5a' stroke-width='0.6' "
              f"fill='none' opacity='0.5'/>")
    for x in (5.5, 234.5):  # in the corners, clear of the indicators and buttons
        for y in (5.5, 105.5):
            b += nail(x, y)
    b += f"<rect x='0.5' y='0.5' width='239' height='110' fill='none' stroke='#2d1806' stroke-width='1'/>"
    write('Plank1', 'plank1.svg', svg(240, 111, b, defs), 'planks')
    # Plank2: one narrow board for title and bottom bars.
    b = f"<rect x='0' y='0' width='240' height='34' fill='{WOOD_FRAME}'/>"
    b += plank_board(3, 3, 234, 28, TONES[0], r)
    for x in (5.5, 234.5):
        for y in (5.5, 28.5):
            b += nail(x, y)
    b += f"<rect x='0.5' y='0.5' width='239' height='33' fill='none' stroke='#2d1806' stroke-width='1'/>"
    write('Plank2', 'plank2.svg', svg(240, 34, b), 'planks')


def gem(cx, cy, r, light, body, dark):
    return (f"<radialGradient id='gem{body[1:]}' cx='0.38' cy='0.32' r='0.8'><stop offset='0' stop-color='{light}'/>"
            f"<stop offset='0.5' stop-color='{body}'/><stop offset='1' stop-color='{dark}'/></radialGradient>",
            f"<circle cx='{cx}' cy='{cy}' r='{r}' fill='url(#gem{body[1:]})' stroke='{OUTLINE}' stroke-width='1'/>")


def buttons():
    # 13 x 13 round buttons: label text sits 2 px lower, 16 px to the right.
    d, g = gem(6.5, 6.5, 5.8, '#ff9a8a', '#d9342b', '#6e0f0b')
    g += "<path d='M4.3,4.3 L8.7,8.7 M8.7,4.3 L4.3,8.7' stroke='#fff' stroke-width='1.6' stroke-linecap='round'/>"
    write('Button_Red_On', 'button_red.svg', svg(13, 13, g, d), 'buttons')
    d, g = gem(6.5, 6.5, 5.8, '#b8ffb0', '#2fa84a', '#0c4a1c')
    g += "<path d='M3.8,6.8 L5.8,8.8 L9.3,4.3' stroke='#fff' stroke-width='1.6' fill='none' stroke-linecap='round' stroke-linejoin='round'/>"
    write('Button_Green_On', 'button_green.svg', svg(13, 13, g, d), 'buttons')
    d, g = gem(6.5, 6.5, 5.8, '#d8ecff', '#3d8bff', '#0e2a66')
    g += "<circle cx='6.5' cy='6.5' r='2' fill='#ffffff'/>"
    write('Button_Blue_On', 'indicator_on.svg', svg(13, 13, g, d), 'buttons')
    d, g = gem(6.5, 6.5, 5.8, '#9aa6b8', '#55607a', '#252b38')
    g += "<circle cx='6.5' cy='6.5' r='2' fill='#2a3040'/>"
    write('Button_Blue_Off', 'indicator_off.svg', svg(13, 13, g, d), 'buttons')
    arrow_defs = ("<linearGradient id='a' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#ffd27a'/>"
                  "<stop offset='1' stop-color='#e07810'/></linearGradient>")
    b = f"<path d='M11.5,1.5 L11.5,11.5 L1.5,6.5 Z' fill='url(#a)' stroke='{OUTLINE}' stroke-width='1' stroke-linejoin='round'/>"
    write('Button_Left', 'arrow_left.svg', svg(13, 13, b, arrow_defs), 'buttons')
    b = f"<path d='M1.5,1.5 L1.5,11.5 L11.5,6.5 Z' fill='url(#a)' stroke='{OUTLINE}' stroke-width='1' stroke-linejoin='round'/>"
    write('Button_Right', 'arrow_right.svg', svg(13, 13, b, arrow_defs), 'buttons')
    # The quit corner of the player select: a tab in the lower left (tap area x 0..48, y 297..319).
    defs = ("<linearGradient id='t' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#e0584c'/>"
            "<stop offset='1' stop-color='#8a1c14'/></linearGradient>")
    b = f"<rect x='-8' y='0.5' width='55' height='26' rx='6' fill='url(#t)' stroke='{OUTLINE}' stroke-width='1'/>"
    b += "<path d='M5,6 L11,12 M11,6 L5,12' stroke='#fff' stroke-width='1.8' stroke-linecap='round'/>"
    b += text(15, 13, 'QUIT', 9, '#ffffff')
    write('Button_Back', 'button_back.svg', svg(48, 20, b, defs), 'buttons')
    # The menu button of the play screen, lower left corner (tap area x 0..35, y 286..319).
    defs = ("<linearGradient id='m' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#f8e2b4'/>"
            "<stop offset='1' stop-color='#c99a5a'/></linearGradient>")
    b = f"<rect x='2.5' y='4.5' width='30' height='30' rx='6' fill='url(#m)' stroke='{OUTLINE}' stroke-width='1.2'/>"
    for y in (12, 19, 26):
        b += f"<rect x='9' y='{y - 1.5}' width='17' height='3' rx='1.5' fill='{INK}'/>"
    write('Button_Menu', 'button_menu.svg', svg(36, 36, b, defs), 'buttons')
    # The scissors button, lower right (tap area x 196..239, y 276..319).
    defs = ("<radialGradient id='s' cx='0.4' cy='0.35' r='0.8'><stop offset='0' stop-color='#ffb18a'/>"
            "<stop offset='0.55' stop-color='#e0482c'/><stop offset='1' stop-color='#7a160a'/></radialGradient>")
    b = f"<circle cx='23' cy='23' r='19.5' fill='url(#s)' stroke='{OUTLINE}' stroke-width='1.5'/>"
    b += scissors(23, 23, 1.0, '#ffffff', '#2b2b2b')
    write('Button_Scissors', 'button_scissors.svg', svg(44, 44, b, defs), 'buttons')


def scissors(cx, cy, s, blade, edge):
    """A pair of open scissors, blades up and to the right, centred at (cx, cy), about 30*s px."""
    t = f"translate({cx},{cy}) scale({s}) rotate(40)"
    blade_path = "M0,1 L-2.6,-3 L-1.2,-15 Q0,-17.5 1.2,-15 L2.2,-3 Z"
    return (f"<g transform='{t}'>"
            f"<path d='{blade_path}' fill='{blade}' stroke='{edge}' stroke-width='1.1' stroke-linejoin='round' transform='rotate(-16)'/>"
            f"<path d='{blade_path}' fill='{blade}' stroke='{edge}' stroke-width='1.1' stroke-linejoin='round' transform='rotate(16)'/>"
            f"<path d='M-1,1 L-5,7 M1,1 L5,7' stroke='{edge}' stroke-width='3.2' stroke-linecap='round'/>"
            f"<circle cx='-6' cy='11' r='4.2' fill='none' stroke='{edge}' stroke-width='3.6'/>"
            f"<circle cx='-6' cy='11' r='4.2' fill='none' stroke='#ffd23a' stroke-width='2'/>"
            f"<circle cx='6' cy='11' r='4.2' fill='none' stroke='{edge}' stroke-width='3.6'/>"
            f"<circle cx='6' cy='11' r='4.2' fill='none' stroke='#ffd23a' stroke-width='2'/>"
            f"<circle cx='0' cy='0.5' r='1.4' fill='#ffd23a' stroke='{edge}' stroke-width='0.8'/></g>")


def caption(name, file, word, w, size, top, bottom):
    h = 56
    defs = (f"<linearGradient id='c' x1='0' y1='0' x2='0' y2='1'><stop offset='0.1' stop-color='{top}'/>"
            f"<stop offset='0.9' stop-color='{bottom}'/></linearGradient>")
    b = outlined_text(w / 2, 42, word, size, 'url(#c)', OUTLINE, 6)
    b += (f"<text x='{w / 2}' y='42' {FONT} font-size='{size}' text-anchor='middle' fill='none' "
          f"stroke='#ffffff' stroke-width='0.8' opacity='0.45'>{word}</text>")
    write(name, file, svg(w, h, b, defs), 'captions')


def captions():
    caption('Text_Ready', 'text_ready.svg', 'Ready?', 160, 38, '#fff6a0', '#ff9d00')
    caption('Text_Go', 'text_go.svg', 'Go!', 90, 40, '#c8ffb0', '#1fa83a')
    caption('Text_Success', 'text_success.svg', 'Success!', 190, 34, '#fffbd0', '#f0a800')
    caption('Text_Failure', 'text_failure.svg', 'Failure', 216, 40, '#ffc0b0', '#d8201a')


LOWER = ["1234567890", "qwertyuiop", "asdfghjkl:", "zxcvbnm,./"]
UPPER = ["!@#$%^&*()", "QWERTYUIOP", "ASDFGHJKL:", "ZXCVBNM<>/"]


def keyboard(name, file, rows, shifted):
    # Drawn at (0, 112); the key grid starts 5 rows down: 5 rows of 24 x 24 cells.
    defs = ("<linearGradient id='k' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#fffaf0'/>"
            "<stop offset='1' stop-color='#e2d6bf'/></linearGradient>"
            "<linearGradient id='kl' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#ffe7a0'/>"
            "<stop offset='1' stop-color='#f0a830'/></linearGradient>")
    b = f"<rect x='0' y='0' width='240' height='136' fill='#3a2a1c'/>"
    b += f"<rect x='0' y='0' width='240' height='2' fill='#5a3412'/>"

    def key(x, y, w, label=None, fill='url(#k)', icon=''):
        s = (f"<rect x='{x + 1.5}' y='{y + 2.5}' width='{w - 3}' height='21' rx='3.5' fill='#1b120a'/>"
             f"<rect x='{x + 1.5}' y='{y + 1.5}' width='{w - 3}' height='20' rx='3.5' fill='{fill}' "
             f"stroke='#1b120a' stroke-width='1'/>")
        if label is not None:
            s += text(x + w / 2, y + 16.5, label, 13, INK, 'middle')
        return s + icon

    for r, row in enumerate(rows):
        for c, ch in enumerate(row):
            b += key(c * 24, 5 + r * 24, 24, ch)
    y = 5 + 4 * 24
    b += key(0, y, 144, None, icon=(f"<rect x='40' y='{y + 13}' width='64' height='3' fill='{INK}'/>"
                                    f"<rect x='40' y='{y + 9}' width='2' height='7' fill='{INK}'/>"
                                    f"<rect x='102' y='{y + 9}' width='2' height='7' fill='{INK}'/>"))
    shift_icon = (f"<path d='M168,{y + 4} L176,{y + 12} L172,{y + 12} L172,{y + 18} L164,{y + 18} L164,{y + 12} "
                  f"L160,{y + 12} Z' fill='{'#ffffff' if shifted else 'none'}' stroke='{INK}' stroke-width='1.4' "
                  f"stroke-linejoin='round'/>")
    b += key(144, y, 48, None, 'url(#kl)' if shifted else 'url(#k)', shift_icon)
    back_icon = (f"<path d='M203,{y + 11.5} L209,{y + 5.5} L228,{y + 5.5} L228,{y + 17.5} L209,{y + 17.5} Z' "
                 f"fill='none' stroke='{INK}' stroke-width='1.4' stroke-linejoin='round'/>"
                 f"<path d='M214,{y + 8.5} L220,{y + 14.5} M220,{y + 8.5} L214,{y + 14.5}' stroke='{INK}' "
                 f"stroke-width='1.6' stroke-linecap='round'/>")
    b += key(192, y, 48, None, icon=back_icon)
    write(name, file, svg(240, 136, b, defs), 'keyboards')


def sky_defs(gid, stops):
    s = ''.join(f"<stop offset='{o}' stop-color='{c}'/>" for o, c in stops)
    return f"<linearGradient id='{gid}' x1='0' y1='0' x2='0' y2='1'>{s}</linearGradient>"


def cloud(x, y, s, fill='#ffffff', shade='#d8e8f6'):
    parts = [(-14, 4, 9), (-4, -2, 12), (9, 1, 10), (18, 6, 7), (0, 7, 9)]
    sh = ''.join(f"<circle cx='{x + dx * s:.1f}' cy='{y + (dy + 2) * s:.1f}' r='{r * s:.1f}' fill='{shade}'/>"
                 for dx, dy, r in parts)
    fg = ''.join(f"<circle cx='{x + dx * s:.1f}' cy='{y + dy * s:.1f}' r='{r * s:.1f}' fill='{fill}'/>"
                 for dx, dy, r in parts)
    return sh + fg


def hills(width, base, amp, terms, colour, height, seed, stroke=None):
    """A hill line that repeats every `width` pixels (whole periods only)."""
    r = rng(seed)
    waves = [(k, r.uniform(0, 6.28), amp / (i + 1)) for i, k in enumerate(terms)]
    pts = []
    for x in range(0, width + 1, 4):
        y = base + sum(a * math.sin(2 * math.pi * k * x / width + p) for k, p, a in waves)
        pts.append(f'{x},{y:.1f}')
    st = f" stroke='{stroke}' stroke-width='1'" if stroke else ''
    return f"<polygon points='0,{height} {' '.join(pts)} {width},{height}' fill='{colour}'{st}/>"


def hanging_ball(x, top, length, colour, size=16):
    c = COLOURS[colour]
    y = top + length
    r = size / 2 - 1
    return (f"<line x1='{x}' y1='{top}' x2='{x}' y2='{y - r}' stroke='#5a3b17' stroke-width='2.4'/>"
            f"<line x1='{x}' y1='{top}' x2='{x}' y2='{y - r}' stroke='#c9a063' stroke-width='1.2'/>"
            f"<circle cx='{x}' cy='{y}' r='{r}' fill='{c['body']}' stroke='{OUTLINE}' stroke-width='1'/>"
            f"<circle cx='{x - r * 0.35}' cy='{y - r * 0.35}' r='{r * 0.45}' fill='{c['light']}' opacity='0.6'/>"
            + symbol(c['symbol'], x, y + 0.4, size * 0.45, c['ink']))


def menu_background():
    defs = sky_defs('sky', [(0, '#1d4f9a'), (0.55, '#5fa8e6'), (1, '#bfe6ff')])
    b = "<rect width='240' height='320' fill='url(#sky)'/>"
    b += cloud(40, 250, 1.0) + cloud(190, 236, 0.8) + cloud(130, 120, 0.9) + cloud(200, 30, 0.6)
    b += hills(240, 280, 8, [1, 2, 3], '#5aa840', 320, 5)
    b += hills(240, 298, 6, [2, 3], '#3f8a2e', 320, 6)
    b += hanging_ball(24, 0, 34, 'Red') + hanging_ball(50, 0, 22, 'Gold') + hanging_ball(190, 0, 26, 'Blue')
    b += hanging_ball(216, 0, 40, 'Green', 22)
    write('Menu_Background', 'menu_background.svg', svg(240, 320, b, defs), 'menus')


def title_background():
    # 480 x 320 strip whose two ends meet without a seam: every shape repeats every 480 px.
    defs = sky_defs('sky', [(0, '#16408a'), (0.5, '#4f9be0'), (0.85, '#a8ddff'), (1, '#d8f2ff')])
    defs += ("<radialGradient id='sun' cx='0.5' cy='0.5' r='0.5'><stop offset='0' stop-color='#fffbe0'/>"
             "<stop offset='0.3' stop-color='#fff0a0' stop-opacity='0.9'/>"
             "<stop offset='1' stop-color='#fff0a0' stop-opacity='0'/></radialGradient>")
    b = "<rect width='480' height='320' fill='url(#sky)'/>"
    b += "<circle cx='150' cy='90' r='60' fill='url(#sun)'/><circle cx='150' cy='90' r='16' fill='#fffbe8'/>"
    r = rng(21)
    for _ in range(7):
        x, y, s = r.uniform(0, 480), r.uniform(40, 200), r.uniform(0.6, 1.2)
        for dx in (-480, 0, 480):
            b += cloud(x + dx, y, s)
    b += hills(480, 235, 18, [2, 3, 5], '#7fb8d8', 320, 31)
    b += hills(480, 262, 14, [3, 4, 6], '#5c9f4a', 320, 32)
    b += hills(480, 290, 8, [4, 6], '#3d7f32', 320, 33)
    write('Title_Background', 'title_background.svg', svg(480, 320, b, defs), 'title')


def tree(x, y, s, dark, light):
    return (f"<rect x='{x - 1.5 * s:.1f}' y='{y - 4 * s:.1f}' width='{3 * s:.1f}' height='{6 * s:.1f}' fill='#5a3412'/>"
            f"<circle cx='{x:.1f}' cy='{y - 10 * s:.1f}' r='{8 * s:.1f}' fill='{dark}' stroke='{OUTLINE}' stroke-width='0.8'/>"
            f"<circle cx='{x - 2.5 * s:.1f}' cy='{y - 12.5 * s:.1f}' r='{4 * s:.1f}' fill='{light}'/>")


def title_layers():
    # Layer 1 at (0, 212): rolling hills with trees, keyed above them.
    b = hills(240, 60, 10, [1, 2], '#4f9a3a', 108, 41, OUTLINE)
    b += hills(240, 82, 6, [2, 3], '#3f8430', 108, 42)
    r = rng(43)
    for x in (18, 44, 196, 222):
        b += tree(x, 62 + r.uniform(-4, 4), 1.0 + r.uniform(-0.2, 0.2), '#2f7a2a', '#6cc24a')
    write('Title_Layer1', 'title_layer1.svg', svg(240, 108, b), 'title')
    # Layer 2 at (0, 262): the foreground bank; its top right stays clear for the name entry's DONE button.
    b = hills(240, 24, 5, [1, 3], '#3c8a2c', 58, 51, OUTLINE)
    b += hills(240, 40, 4, [2, 5], '#2e7023', 58, 52)
    r = rng(53)
    for i in range(26):
        x = r.uniform(2, 200)
        h = r.uniform(5, 11)
        b += f"<path d='M{x:.1f},{30:.1f} q1,-{h:.1f} {r.uniform(-3, 3):.1f},-{h + 2:.1f} q1,{h:.1f} 3,{h + 2:.1f} Z' fill='#56b03c'/>"
    for i in range(9):
        x = r.uniform(6, 200)
        y = r.uniform(28, 50)
        col = r.choice(['#ff6a8a', '#ffd84a', '#ffffff', '#b98cff'])
        b += (f"<circle cx='{x:.1f}' cy='{y:.1f}' r='2' fill='{col}' stroke='{OUTLINE}' stroke-width='0.5'/>"
              f"<circle cx='{x:.1f}' cy='{y:.1f}' r='0.7' fill='#ffb000'/>")
    write('Title_Layer2', 'title_layer2.svg', svg(240, 58, b), 'title')
    # Layer 3 at (0, 30): the game's logo, letters hanging on ropes.
    letters = [('T', 'Red'), ('a', 'Gold'), ('z', 'Blue'), ('z', 'Green'), ('l', 'Purple'), ('e', 'Red')]
    xs = [28, 64, 100, 136, 168, 204]
    b = ''
    defs = ''
    for i, ((ch, colour), x) in enumerate(zip(letters, xs)):
        c = COLOURS[colour]
        y = 88 + (i % 2) * 8
        defs += (f"<linearGradient id='l{i}' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='{c['light']}'/>"
                 f"<stop offset='0.6' stop-color='{c['body']}'/><stop offset='1' stop-color='{c['dark']}'/></linearGradient>")
        b += (f"<line x1='{x}' y1='0' x2='{x}' y2='{y - 46}' stroke='#3b2408' stroke-width='3'/>"
              f"<line x1='{x}' y1='0' x2='{x}' y2='{y - 46}' stroke='#d7b070' stroke-width='1.4'/>")
        b += f"<g transform='translate(2,3)' opacity='0.35'>{outlined_text(x, y, ch, 58, '#0a1a3a', '#0a1a3a', 7)}</g>"
        b += outlined_text(x, y, ch, 58, f'url(#l{i})', OUTLINE, 7)
    b += outlined_text(120, 128, 'cut the ropes, fill the pots', 12, '#ffffff', '#1b3a6a', 3.5)
    write('Title_Layer3', 'title_layer3.svg', svg(240, 150, b, defs), 'title')


def logo_screen():
    defs = sky_defs('bg', [(0, '#0d1630'), (0.6, '#1d3466'), (1, '#2c4f8a')])
    defs += ("<radialGradient id='glow' cx='0.5' cy='0.5' r='0.5'><stop offset='0' stop-color='#ffe89a' stop-opacity='0.55'/>"
             "<stop offset='1' stop-color='#ffe89a' stop-opacity='0'/></radialGradient>")
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    r = rng(61)
    for _ in range(60):
        b += f"<circle cx='{r.uniform(0, 240):.1f}' cy='{r.uniform(0, 320):.1f}' r='{r.uniform(0.4, 1.1):.1f}' fill='#ffffff' opacity='{r.uniform(0.3, 0.9):.2f}'/>"
    b += "<circle cx='120' cy='118' r='80' fill='url(#glow)'/>"
    # Emblem: a pot with a ball dropping into it from a cut rope.
    c = COLOURS['Gold']
    b += "<line x1='120' y1='20' x2='120' y2='60' stroke='#3b2408' stroke-width='4'/>"
    b += "<line x1='120' y1='20' x2='120' y2='60' stroke='#d7b070' stroke-width='2'/>"
    b += scissors(142, 66, 0.9, '#ffffff', '#2b2b2b')
    b += (f"<circle cx='120' cy='104' r='17' fill='{c['body']}' stroke='{OUTLINE}' stroke-width='2'/>"
          f"<circle cx='114' cy='98' r='7' fill='{c['light']}' opacity='0.7'/>" + symbol('star', 120, 105, 16, c['dark']))
    p = COLOURS['Blue']
    b += (f"<path d='M82,132 L90,132 L90,170 L150,170 L150,132 L158,132 L158,182 L82,182 Z' fill='{p['body']}' "
          f"stroke='{OUTLINE}' stroke-width='2'/>")
    b += outlined_text(120, 236, 'Tazzle', 48, '#ffd84a', OUTLINE, 7)
    b += text(120, 258, 'a physics puzzle of ropes and pots', 10, '#cfe0ff', 'middle')
    b += text(120, 300, 'tap to continue', 11, '#ffffff', 'middle', "opacity='0.8'")
    write('Logo_Screen', 'logo_screen.svg', svg(240, 320, b, defs), 'screens')


def pot_icon(x, y, colour, w=40, h=30):
    c = COLOURS[colour]
    b = (f"<path d='M{x},{y} L{x + 4},{y} L{x + 4},{y + h - 6} L{x + w - 4},{y + h - 6} L{x + w - 4},{y} "
         f"L{x + w},{y} L{x + w},{y + h} L{x},{y + h} Z' fill='{c['body']}' stroke='{OUTLINE}' stroke-width='1.2'/>")
    b += f"<rect x='{x + 4}' y='{y + 3}' width='{w - 8}' height='{h - 9}' fill='{c['dark']}' opacity='0.9'/>"
    b += symbol(c['symbol'], x + w / 2, y + (h - 6) / 2 + 1.5, 11, c['body'], c['light'], 1)
    return b


def ball_icon(x, y, colour, r=7):
    c = COLOURS[colour]
    return (f"<circle cx='{x}' cy='{y}' r='{r}' fill='{c['body']}' stroke='{OUTLINE}' stroke-width='1'/>"
            f"<circle cx='{x - r * 0.35}' cy='{y - r * 0.4}' r='{r * 0.35}' fill='{c['light']}' opacity='0.7'/>"
            + symbol(c['symbol'], x, y + 0.4, r * 0.95, c['ink']))


def instructions():
    defs = sky_defs('bg', [(0, '#fbf1da'), (1, '#ecd7ae')])
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    b += "<rect x='0' y='0' width='240' height='34' fill='#5a3412'/><rect x='0' y='31' width='240' height='3' fill='#2d1806'/>"
    b += outlined_text(120, 24, 'How to play', 20, '#ffe9b0', '#2d1806', 3)

    def panel(y, h):
        return (f"<rect x='6.5' y='{y + 0.5}' width='227' height='{h}' rx='6' fill='#fffaf0' stroke='#8a6a3a' "
                f"stroke-width='1'/>")
    # 1: tap a rope to choose it.
    b += panel(40, 58)
    b += text(14, 56, '1', 16, '#c0392b')
    b += "<line x1='60' y1='44' x2='60' y2='78' stroke='#fff6a0' stroke-width='8'/>"
    b += "<line x1='60' y1='44' x2='60' y2='78' stroke='#5a3b17' stroke-width='3'/>"
    b += "<line x1='60' y1='44' x2='60' y2='78' stroke='#c9a063' stroke-width='1.5'/>"
    b += ball_icon(60, 86, 'Red')
    b += ("<path d='M70,62 L84,66 L80,70 L92,82 L88,86 L76,74 L72,78 Z' fill='#ffffff' stroke='#2b1a0c' "
          "stroke-width='1.2' stroke-linejoin='round'/>")
    b += text(104, 64, 'Tap a rope', 12, INK)
    b += text(104, 80, 'to choose it.', 12, INK)
    # 2: cut it with the scissors.
    b += panel(104, 52)
    b += text(14, 120, '2', 16, '#c0392b')
    b += "<circle cx='60' cy='130' r='19' fill='#e0482c' stroke='#1b1420' stroke-width='1.5'/>"
    b += scissors(60, 130, 0.95, '#ffffff', '#2b2b2b')
    b += text(104, 126, 'Tap the scissors', 12, INK)
    b += text(104, 142, 'to cut it.', 12, INK)
    # 3: every coloured ball into the pot of its colour and symbol.
    b += panel(162, 76)
    b += text(14, 178, '3', 16, '#c0392b')
    for i, colour in enumerate(('Red', 'Gold', 'Blue', 'Green', 'Purple')):
        x = 36 + i * 42
        b += ball_icon(x + 4, 178, colour)
        b += f"<path d='M{x + 4},188 L{x + 4},194' stroke='#2b1a0c' stroke-width='1.5'/>"
        b += f"<path d='M{x + 1},192 L{x + 4},196 L{x + 7},192' stroke='#2b1a0c' stroke-width='1.5' fill='none'/>"
        b += pot_icon(x - 12, 198, colour, 32, 24)
    b += text(120, 233, 'Each ball into its own pot.', 11, INK, 'middle')
    # 4: what loses.
    b += panel(244, 34)
    b += ball_icon(24, 261, 'Red', 6)
    b += ("<path d='M34,256 L44,266 M44,256 L34,266' stroke='#c0392b' stroke-width='2.4' stroke-linecap='round'/>")
    b += pot_icon(50, 250, 'Blue', 22, 20)
    b += text(80, 258, 'Wrong pot or a lost', 10, INK)
    b += text(80, 271, 'ball: try again!', 10, INK)
    # Continue mark, inside the tap area x 181..239, y 281..304.
    defs += ("<linearGradient id='go' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#9ff0a0'/>"
             "<stop offset='1' stop-color='#1f8a3a'/></linearGradient>")
    b += "<rect x='185.5' y='283.5' width='50' height='19' rx='6' fill='url(#go)' stroke='#1b1420' stroke-width='1'/>"
    b += text(204, 298, 'GO', 12, '#ffffff', 'middle')
    b += "<path d='M220,288 L229,293 L220,298 Z' fill='#ffffff'/>"
    b += text(8, 298, 'Good luck!', 11, '#8a6a3a')
    write('Instructions', 'instructions.svg', svg(240, 320, b, defs), 'screens')


def endgame():
    defs = sky_defs('bg', [(0, '#0a0f2a'), (0.6, '#23265a'), (1, '#4a2f6a')])
    defs += ("<linearGradient id='cup' x1='0' y1='0' x2='1' y2='0'><stop offset='0' stop-color='#a87400'/>"
             "<stop offset='0.4' stop-color='#ffe27a'/><stop offset='1' stop-color='#b07a00'/></linearGradient>")
    b = "<rect width='240' height='320' fill='url(#bg)'/>"
    r = rng(71)
    for _ in range(50):
        b += f"<circle cx='{r.uniform(0, 240):.1f}' cy='{r.uniform(0, 200):.1f}' r='{r.uniform(0.4, 1):.1f}' fill='#fff' opacity='{r.uniform(0.3, 0.9):.2f}'/>"
    for cx, cy, col in ((50, 60, '#ff6a5a'), (190, 50, '#7ad0ff'), (120, 30, '#ffe05a'), (200, 130, '#b98cff')):
        for i in range(14):
            a = i * 2 * math.pi / 14
            b += (f"<line x1='{cx + 6 * math.cos(a):.1f}' y1='{cy + 6 * math.sin(a):.1f}' x2='{cx + 22 * math.cos(a):.1f}' "
                  f"y2='{cy + 22 * math.sin(a):.1f}' stroke='{col}' stroke-width='1.6' stroke-linecap='round'/>")
    # Trophy.
    b += ("<path d='M92,90 L148,90 L144,132 Q120,150 96,132 Z' fill='url(#cup)' stroke='#1b1420' stroke-width='1.5'/>"
          "<path d='M92,96 Q74,98 80,114 Q86,124 97,124' fill='none' stroke='#1b1420' stroke-width='4'/>"
          "<path d='M92,96 Q74,98 80,114 Q86,124 97,124' fill='none' stroke='#ffd84a' stroke-width='2'/>"
          "<path d='M148,96 Q166,98 160,114 Q154,124 143,124' fill='none' stroke='#1b1420' stroke-width='4'/>"
          "<path d='M148,96 Q166,98 160,114 Q154,124 143,124' fill='none' stroke='#ffd84a' stroke-width='2'/>"
          "<rect x='114' y='140' width='12' height='14' fill='url(#cup)' stroke='#1b1420' stroke-width='1.2'/>"
          "<rect x='100' y='154' width='40' height='9' rx='2' fill='#5a3412' stroke='#1b1420' stroke-width='1.2'/>")
    b += symbol('star', 120, 112, 18, '#fff6c0', '#a87400', 1)
    b += outlined_text(120, 196, 'Well done!', 30, '#ffd84a', OUTLINE, 6)
    b += text(120, 218, 'Every level is solved.', 12, '#e8ecff', 'middle')
    b += text(120, 234, 'Every ball is home.', 12, '#e8ecff', 'middle')
    for i, colour in enumerate(('Red', 'Gold', 'Blue', 'Green', 'Purple')):
        x = 10 + i * 45
        b += pot_icon(x, 260, colour, 40, 34)
        b += ball_icon(x + 20, 276, colour, 7)
    b += "<rect x='0' y='296' width='240' height='24' fill='#2a1c40'/>"
    b += text(120, 312, 'tap to return to the title', 10, '#b8c0ff', 'middle')
    write('Endgame', 'endgame.svg', svg(240, 320, b, defs), 'screens')


def run():
    planks()
    buttons()
    captions()
    keyboard('Keyboard_Lowercase', 'keyboard_lower.svg', LOWER, False)
    keyboard('Keyboard_Uppercase', 'keyboard_upper.svg', UPPER, True)
    menu_background()
    title_background()
    title_layers()
    logo_screen()
    instructions()
    endgame()
