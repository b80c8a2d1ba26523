#!/usr/bin/env python3
"""Draws the demo installation's pictures (24-bit BMP files, no libraries):
the button-bar pictures, the start dialog's picture and the frame's
wallpaper. Run from the repository root; the files go under demo/."""
import struct
import os


def bmp(path, width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - width * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + data)


def button(colour, glyph):
    def pixel(x, y):
        if x in (0, 31) or y in (0, 31):
            return (90, 90, 90)
        if glyph(x, y):
            return colour
        return (236, 236, 236)
    return pixel


def sheet(x, y):  # a page with a folded corner
    return 8 <= x <= 23 and 5 <= y <= 26 and not (x > 18 and y < 10)


def pencil(x, y):
    return abs((31 - x) - y) <= 2 and 5 <= x <= 26


def power(x, y):
    d = (x - 15.5) ** 2 + (y - 17) ** 2
    return (64 <= d <= 110 and not (12 <= x <= 19 and y < 14)) or (14 <= x <= 17 and 4 <= y <= 16)


bmp("demo/BITMAPS/NEW.BMP", 32, 32, button((40, 110, 200), sheet))
bmp("demo/BITMAPS/EDIT.BMP", 32, 32, button((200, 130, 30), pencil))
bmp("demo/BITMAPS/SHUTDOWN.BMP", 32, 32, button((190, 40, 40), power))


def logo(x, y):
    # a blue band with a white Z
    if 20 <= y <= 100 and 20 <= x <= 140:
        inner_y = y - 20
        if inner_y < 12 or inner_y > 68 or abs((x - 20) - (120 - inner_y * 120 // 80)) <= 7:
            return (255, 255, 255)
        return (30, 80, 160)
    return (230, 236, 245)


bmp("demo/BITMAPS/zentrix.bmp", 160, 120, logo)


def wallpaper(x, y):
    t = y / 127
    return (int(40 + 50 * t), int(70 + 80 * t), int(120 + 100 * t))


bmp("demo/mural/zx1024x1280.bmp", 160, 128, wallpaper)
