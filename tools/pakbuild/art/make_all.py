"""Writes every SVG source in assets/images/ and assets/images.manifest."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import IMAGES, MANIFEST, ROOT  # noqa: E402
import sprites  # noqa: E402

def main():
    os.makedirs(IMAGES, exist_ok=True)
    sprites.all_sprites()
    for mod in ('screens', 'themes'):
        try:
            m = __import__(mod)
        except ImportError:
            continue
        m.run()
    lines = ['# Pictures: SVG sources rendered with librsvg and cairo, stored as RGB565 "IMAG".',
             '# svg <name> <source> [size=WxH] [region=X,Y,W,H] [dither=ordered|none]']
    section = None
    for sec, line in MANIFEST:
        if sec != section:
            lines.append('')
            lines.append(f'# {sec}')
            section = sec
        lines.append(line)
    with open(os.path.join(ROOT, 'assets', 'images.manifest'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


main()
