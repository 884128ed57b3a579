"""Shared helpers for the scripts that write the SVG sources in assets/images/.

The SVG files are the sources the pack is built from; these scripts wrote them
and can write them again (python3 tools/pakbuild/art/make_all.py)."""
import math
import os
import random

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
IMAGES = os.path.join(ROOT, 'assets', 'images')
MANIFEST = []  # (section, line)

FONT = "font-family='DejaVu Sans' font-weight='bold'"

# The five ball colours: body, light, dark, symbol ink. Each also has its own symbol.
COLOURS = {
    'Red':    dict(body='#d9342b', light='#ff8a70', dark='#6e0f0b', ink='#ffffff', symbol='triangle'),
    'Gold':   dict(body='#f4c21f', light='#fff3a8', dark='#7a5400', ink='#4a2a00', symbol='star'),
    'Blue':   dict(body='#2f6fe0', light='#9cc4ff', dark='#0e2a66', ink='#ffffff', symbol='square'),
    'Green':  dict(body='#2fa84a', light='#9ff0a0', dark='#0c4a1c', ink='#ffffff', symbol='plus'),
    'Purple': dict(body='#9646d2', light='#dcb0ff', dark='#3a1260', ink='#ffffff', symbol='diamond'),
}
OUTLINE = '#1b1420'


def svg(w, h, body, defs=''):
    d = f'<defs>{defs}</defs>' if defs else ''
    return (f"<svg xmlns='http://www.w3.org/2000/svg' width='{w}' height='{h}' viewBox='0 0 {w} {h}'>\n"
            f"{d}\n{body}\n</svg>\n")


def write(name, file, content, section, options=''):
    path = os.path.join(IMAGES, file)
    with open(path, 'w') as f:
        f.write(content)
    line = f'svg {name:<26} images/{file}'
    if options:
        line += ' ' + options
    MANIFEST.append((section, line))


def rng(seed):
    return random.Random(seed)


def symbol(kind, cx, cy, s, fill, stroke=None, sw=0.0):
    """A colour's symbol centred at (cx, cy), about s pixels across."""
    st = f" stroke='{stroke}' stroke-width='{sw}' stroke-linejoin='round'" if stroke else ''
    r = s / 2
    if kind == 'triangle':
        pts = [(cx, cy - r * 1.0), (cx + r * 1.05, cy + r * 0.8), (cx - r * 1.05, cy + r * 0.8)]
    elif kind == 'square':
        q = r * 0.8
        pts = [(cx - q, cy - q), (cx + q, cy - q), (cx + q, cy + q), (cx - q, cy + q)]
    elif kind == 'diamond':
        pts = [(cx, cy - r * 1.1), (cx + r * 0.85, cy), (cx, cy + r * 1.1), (cx - r * 0.85, cy)]
    elif kind == 'star':
        pts = []
        for i in range(10):
            a = -math.pi / 2 + i * math.pi / 5
            rr = r * 1.1 if i % 2 == 0 else r * 0.45
            pts.append((cx + rr * math.cos(a), cy + r * 0.08 + rr * math.sin(a)))
    elif kind == 'plus':
        a, b = r * 0.36, r * 0.95
        pts = [(cx - a, cy - b), (cx + a, cy - b), (cx + a, cy - a), (cx + b, cy - a), (cx + b, cy + a),
               (cx + a, cy + a), (cx + a, cy + b), (cx - a, cy + b), (cx - a, cy + a), (cx - b, cy + a),
               (cx - b, cy - a), (cx - a, cy - a)]
    else:
        raise ValueError(kind)
    p = ' '.join(f'{x:.2f},{y:.2f}' for x, y in pts)
    return f"<polygon points='{p}' fill='{fill}'{st}/>"


def text(x, y, s, size, fill, anchor='start', extra=''):
    s = s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    return (f"<text x='{x}' y='{y}' {FONT} font-size='{size}' fill='{fill}' text-anchor='{anchor}' "
            f"{extra}>{s}</text>")


def outlined_text(x, y, s, size, fill, outline, width, anchor='middle'):
    s2 = s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    base = f"x='{x}' y='{y}' {FONT} font-size='{size}' text-anchor='{anchor}'"
    return (f"<text {base} fill='{outline}' stroke='{outline}' stroke-width='{width}' "
            f"stroke-linejoin='round'>{s2}</text><text {base} fill='{fill}'>{s2}</text>")
