#!/usr/bin/env python3
"""Draws KORVEL's application icon: two file panes on a blue tile with the transfer arrows
between them. Writes the hicolor PNG sizes and a scalable SVG of the same shapes into
packaging/icons/. Standard library only (antialiased by 4 x 4 supersampling).

Usage: scripts/make_icon.py [OUTDIR]
"""
import struct
import sys
import zlib
from pathlib import Path

APP_ID = "org.korvel.Korvel"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
SS = 4  # samples per pixel along each axis

# Shapes in a 0..1 square, painted in order. Colours are (r, g, b, a).
TILE = (0.04, 0.04, 0.96, 0.96, 0.16)  # x0, y0, x1, y1, corner radius
TILE_TOP, TILE_BOTTOM = (58, 110, 214), (22, 52, 138)
PANE_FILL, PANE_EDGE = (250, 251, 253, 255), (16, 34, 92, 255)
ROW = (150, 168, 200, 255)
PANES = [(0.13, 0.17, 0.43, 0.83), (0.57, 0.17, 0.87, 0.83)]
ARROW_RIGHT, ARROW_LEFT = (245, 176, 40, 255), (64, 190, 96, 255)
SHADOW = (0, 0, 30, 90)


def rounded_box(x, y, x0, y0, x1, y1, r):
    """True when (x, y) is inside the rounded rectangle."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def arrow(x, y, y_mid, pointing_right):
    """A horizontal arrow across the gap between the panes: shaft and head."""
    x0, x1, half, head = 0.30, 0.70, 0.035, 0.12
    if not pointing_right:
        x = 1.0 - x  # mirror
    tip_base = x1 - head
    if x0 <= x <= tip_base and abs(y - y_mid) <= half:
        return True
    if tip_base <= x <= x1:
        return abs(y - y_mid) <= (x1 - x) / head * (half * 3.2)
    return False


def sample(x, y):
    """The colour at one sample point (straight alpha)."""
    col = (0, 0, 0, 0)

    def over(c, top):
        a = top[3] / 255.0
        ca = c[3] / 255.0
        out_a = a + ca * (1 - a)
        if out_a == 0:
            return (0, 0, 0, 0)
        mix = [(top[i] * a + c[i] * ca * (1 - a)) / out_a for i in range(3)]
        return (mix[0], mix[1], mix[2], out_a * 255)

    x0, y0, x1, y1, r = TILE
    if rounded_box(x, y, x0, y0, x1, y1, r):
        t = (y - y0) / (y1 - y0)
        col = tuple(TILE_TOP[i] + (TILE_BOTTOM[i] - TILE_TOP[i]) * t for i in range(3)) + (255,)
    for px0, py0, px1, py1 in PANES:
        if rounded_box(x - 0.015, y - 0.02, px0, py0, px1, py1, 0.03):
            col = over(col, SHADOW)
        if rounded_box(x, y, px0, py0, px1, py1, 0.03):
            edge = not rounded_box(x, y, px0 + 0.02, py0 + 0.02, px1 - 0.02, py1 - 0.02, 0.015)
            col = over(col, PANE_EDGE if edge else PANE_FILL)
            if not edge and py0 + 0.06 < y < py1 - 0.04:
                # list rows: short lines, like names in a file list
                row = (y - py0 - 0.06) / 0.1
                if row - int(row) < 0.35 and px0 + 0.05 < x < px1 - 0.05 - 0.04 * (int(row) % 3):
                    col = over(col, ROW)
    for y_mid, right, c in ((0.42, True, ARROW_RIGHT), (0.60, False, ARROW_LEFT)):
        if arrow(x, y + 0.012, y_mid, right):
            col = over(col, (0, 0, 30, 110))
        if arrow(x, y, y_mid, right):
            col = over(col, c)
    return col


def render(size):
    rows = []
    n = SS * SS
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = sample((px + (sx + 0.5) / SS) / size, (py + (sy + 0.5) / SS) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / n
            if acc[3] > 0:
                rgb = [int(round(acc[i] / acc[3])) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [int(round(a))])
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(w, h, raw):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    """The same shapes as vectors (units of 1/256)."""
    u = lambda v: f"{v * 256:.1f}"
    x0, y0, x1, y1, r = TILE
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '<defs><linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="rgb{TILE_TOP}"/><stop offset="1" stop-color="rgb{TILE_BOTTOM}"/>'
        '</linearGradient></defs>',
        f'<rect x="{u(x0)}" y="{u(y0)}" width="{u(x1 - x0)}" height="{u(y1 - y0)}" rx="{u(r)}" fill="url(#tile)"/>',
    ]
    for px0, py0, px1, py1 in PANES:
        parts.append(f'<rect x="{u(px0 + 0.015)}" y="{u(py0 + 0.02)}" width="{u(px1 - px0)}" '
                     f'height="{u(py1 - py0)}" rx="{u(0.03)}" fill="rgb(0,0,30)" fill-opacity="0.35"/>')
        parts.append(f'<rect x="{u(px0 + 0.01)}" y="{u(py0 + 0.01)}" width="{u(px1 - px0 - 0.02)}" '
                     f'height="{u(py1 - py0 - 0.02)}" rx="{u(0.025)}" fill="rgb{PANE_FILL[:3]}" '
                     f'stroke="rgb{PANE_EDGE[:3]}" stroke-width="{u(0.02)}"/>')
        for i in range(6):
            top = py0 + 0.06 + i * 0.1
            if top + 0.035 >= py1 - 0.04:
                break
            right = px1 - 0.05 - 0.04 * (i % 3)
            parts.append(f'<rect x="{u(px0 + 0.05)}" y="{u(top)}" width="{u(right - px0 - 0.05)}" '
                         f'height="{u(0.035)}" fill="rgb{ROW[:3]}"/>')
    for y_mid, right, c in ((0.42, True, ARROW_RIGHT), (0.60, False, ARROW_LEFT)):
        ax0, ax1, half, head = 0.30, 0.70, 0.035, 0.12
        pts = [(ax0, y_mid - half), (ax1 - head, y_mid - half), (ax1 - head, y_mid - half * 3.2),
               (ax1, y_mid), (ax1 - head, y_mid + half * 3.2), (ax1 - head, y_mid + half),
               (ax0, y_mid + half)]
        if not right:
            pts = [(1.0 - x, y) for x, y in pts]
        d = " ".join(f"{u(x)},{u(y)}" for x, y in pts)
        parts.append(f'<polygon points="{d}" fill="rgb{c[:3]}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "packaging" / "icons"
    for size in SIZES:
        d = out / f"{size}x{size}"
        d.mkdir(parents=True, exist_ok=True)
        (d / f"{APP_ID}.png").write_bytes(render(size))
    d = out / "scalable"
    d.mkdir(parents=True, exist_ok=True)
    (d / f"{APP_ID}.svg").write_text(svg())


if __name__ == "__main__":
    main()
