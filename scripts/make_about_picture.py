#!/usr/bin/env python3
"""Draws the about box picture KV_BMP (159 x 172, 8 bits per pixel, 256-colour palette) and
writes it as PNG bytes in src/gui/resources/about_picture.cpp. Standard library only.

Usage: scripts/make_about_picture.py [--png out.png]
"""
import struct
import sys
import zlib
from pathlib import Path

W, H = 159, 172

# Palette: 0-127 a sky gradient, 128-191 a paper gradient, then fixed colours.
palette = []
for i in range(128):  # deep blue to light blue
    t = i / 127
    palette.append((int(16 + t * 120), int(40 + t * 150), int(110 + t * 130)))
for i in range(64):  # white to light grey
    t = i / 63
    palette.append((int(255 - t * 40), int(255 - t * 40), int(250 - t * 40)))
FIXED = {
    "black": (0, 0, 0), "white": (255, 255, 255), "frame": (40, 48, 64),
    "title": (0, 0, 128), "line": (150, 160, 175), "dir": (200, 150, 40),
    "arrow": (200, 40, 40), "arrow2": (30, 140, 60), "shadow": (10, 20, 60),
    "gold": (250, 210, 80), "sel": (60, 90, 200),
}
fixed_index = {}
for name, rgb in FIXED.items():
    fixed_index[name] = len(palette)
    palette.append(rgb)
while len(palette) < 256:
    palette.append((0, 0, 0))

px = [[0] * W for _ in range(H)]


def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = c


def rect(x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(x, y, c)


def outline(x0, y0, x1, y1, c):
    for x in range(x0, x1):
        put(x, y0, c)
        put(x, y1 - 1, c)
    for y in range(y0, y1):
        put(x0, y, c)
        put(x1 - 1, y, c)


# Sky.
for y in range(H):
    for x in range(W):
        px[y][x] = min(127, int((y / (H - 1)) * 100 + (x / (W - 1)) * 27))


def pane(x0, y0, x1, y1, files):
    rect(x0 + 3, y0 + 3, x1 + 3, y1 + 3, fixed_index["shadow"])
    for y in range(y0, y1):
        shade = 128 + int((y - y0) / max(1, y1 - y0 - 1) * 63)
        for x in range(x0, x1):
            put(x, y, shade)
    rect(x0, y0, x1, y0 + 8, fixed_index["title"])
    outline(x0, y0, x1, y1, fixed_index["frame"])
    y = y0 + 12
    for i, n in enumerate(files):
        colour = fixed_index["dir"] if i < 2 else fixed_index["line"]
        if i == 3:
            rect(x0 + 2, y - 2, x1 - 2, y + 4, fixed_index["sel"])
            colour = fixed_index["white"]
        rect(x0 + 4, y, x0 + 4 + n, y + 2, colour)
        y += 7


pane(8, 40, 66, 120, [30, 22, 40, 34, 26, 44, 20, 36, 28, 38])
pane(93, 40, 151, 120, [26, 34, 44, 30, 38, 24, 40, 32, 22, 36])


def arrow(y, right, c):
    body = range(70, 89)
    for x in body:
        rect(x, y - 1, x + 1, y + 2, c)
    tip = 89 if right else 69
    for k in range(5):
        x = tip - k if right else tip + k
        rect(x, y - k, x + 1, y + k + 1, c)


arrow(68, True, fixed_index["arrow"])
arrow(88, False, fixed_index["arrow2"])

# The name in a 5 x 7 font, 3 pixels per dot.
FONT = {
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
}


def text(s, x, y, scale, c, shadow=None):
    for ch in s:
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == "1":
                    if shadow is not None:
                        rect(x + gx * scale + 1, y + gy * scale + 1,
                             x + gx * scale + scale + 1, y + gy * scale + scale + 1, shadow)
                    rect(x + gx * scale, y + gy * scale, x + gx * scale + scale,
                         y + gy * scale + scale, c)
        x += 6 * scale


name_w = 6 * 6 * 3 - 3
text("KORVEL", (W - name_w) // 2, 10, 3, fixed_index["gold"], fixed_index["shadow"])

# A row of small "bytes" under the panes, like a transfer in progress.
for i in range(12):
    x = 14 + i * 11
    rect(x, 131, x + 7, 138, fixed_index["gold"] if i < 8 else fixed_index["line"])
    outline(x, 131, x + 7, 138, fixed_index["frame"])
text("FTP", (W - (6 * 3 * 2 - 2)) // 2, 150, 2, fixed_index["white"], fixed_index["shadow"])
outline(0, 0, W, H, fixed_index["frame"])


def png_bytes():
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in px)
    ihdr = struct.pack(">IIBBBBB", W, H, 8, 3, 0, 0, 0)
    plte = b"".join(bytes(rgb) for rgb in palette)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"PLTE", plte) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    data = png_bytes()
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        Path(sys.argv[2]).write_bytes(data)
        return
    root = Path(__file__).resolve().parent.parent
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    body = "\n".join(lines)
    (root / "src/gui/resources/about_picture.cpp").write_text(
        "// Generated by scripts/make_about_picture.py: the about box picture \"KV_BMP\" as PNG\n"
        "// (159 x 172, 8 bits per pixel, 256-colour palette). Do not edit; run the script.\n"
        "#include \"resources/about_picture.h\"\n\n"
        "#include \"platform/window.h\"\n\n"
        "namespace {\n"
        "const unsigned char kKvBmpPng[] = {\n" + body + "\n};\n"
        "}  // namespace\n\n"
        "void RegisterAboutPicture() {\n"
        "  static bool done = false;\n"
        "  if (done) return;\n"
        "  done = true;\n"
        "  plat::register_image(kAboutPictureName, kKvBmpPng, sizeof kKvBmpPng);\n"
        "}\n")


if __name__ == "__main__":
    main()
