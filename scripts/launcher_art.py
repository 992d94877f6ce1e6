#!/usr/bin/env python3
"""Draws the launcher's pictures: controller pictures, header marks, the
verdict icons, the memory card, the Transfer Pak and its cartridges, the
default box art and the country-flag sheet.

    launcher_art.py OUTPUT_FOLDER
    launcher_art.py --list        (the file names, separated by ";")

Every picture is drawn here from shapes (no fonts, no outside images), four
times larger than it is written and then scaled down, so edges are smooth.
TGA files are 32-bit with their own alpha (the launcher then keys no colour
out); the flag sheet is an RGBA PNG of 26 x 26 cells, one per pair of
letters, rows by the first letter. The output depends only on this script
and Pillow, so every machine draws the same pixels.
"""

import math
import os
import sys

from PIL import Image, ImageDraw

SS = 4  # supersampling factor

# The launcher's default theme, 0..255.
BG = (10, 13, 22)
PANEL = (20, 26, 40)
PANEL_ALT = (32, 42, 62)
BORDER = (43, 53, 80)
ACCENT = (154, 92, 255)
ACCENT_DARK = (110, 63, 207)
TEXT = (236, 238, 246)
MUTED = (135, 144, 168)
OK = (70, 227, 155)
WARN = (245, 178, 60)
BAD = (241, 82, 82)


def rgba(c, a=255):
    return (c[0], c[1], c[2], a)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Canvas:
    """A picture drawn at SS times its size in units of the final pixels."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def over(self, colours, draw):
        """Runs draw(ImageDraw) straight onto the picture, or onto a layer
        laid over it when one of the colours is see-through."""
        if all(c is None or len(c) < 4 or c[3] == 255 for c in colours):
            draw(self.d)
            return
        layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        draw(ImageDraw.Draw(layer))
        self.img.alpha_composite(layer)

    @staticmethod
    def s(v):
        return int(round(v * SS))

    def box(self, x0, y0, x1, y1):
        return [self.s(x0), self.s(y0), self.s(x1) - 1, self.s(y1) - 1]

    def rect(self, x0, y0, x1, y1, fill, r=0, outline=None, width=0):
        b = self.box(x0, y0, x1, y1)
        if r > 0:
            self.over((fill, outline), lambda d: d.rounded_rectangle(b, radius=self.s(r), fill=fill, outline=outline,
                                                                     width=self.s(width)))
        else:
            self.over((fill, outline), lambda d: d.rectangle(b, fill=fill, outline=outline, width=self.s(width)))

    def ellipse(self, cx, cy, rx, ry, fill, outline=None, width=0):
        b = self.box(cx - rx, cy - ry, cx + rx, cy + ry)
        self.over((fill, outline), lambda d: d.ellipse(b, fill=fill, outline=outline, width=self.s(width)))

    def circle(self, cx, cy, r, fill, outline=None, width=0):
        self.ellipse(cx, cy, r, r, fill, outline, width)

    def poly(self, pts, fill):
        scaled = [(self.s(x), self.s(y)) for x, y in pts]
        self.over((fill,), lambda d: d.polygon(scaled, fill=fill))

    def line(self, pts, fill, width):
        scaled = [(self.s(x), self.s(y)) for x, y in pts]
        r = self.s(width / 2)

        def draw(d):
            d.line(scaled, fill=fill, width=self.s(width), joint="curve")
            if scaled[0] != scaled[-1]:
                for x, y in (scaled[0], scaled[-1]):
                    d.ellipse([x - r, y - r, x + r, y + r], fill=fill)
        self.over((fill,), draw)

    def arc(self, cx, cy, r, start, end, fill, width):
        b = self.box(cx - r, cy - r, cx + r, cy + r)
        self.over((fill,), lambda d: d.arc(b, start, end, fill=fill, width=self.s(width)))

    def vgradient(self, x0, y0, x1, y1, top, bottom, mask_fn=None):
        """A vertical gradient over the box, limited to what mask_fn draws."""
        layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        b = self.box(x0, y0, x1, y1)
        for y in range(b[1], b[3] + 1):
            t = (y - b[1]) / max(1, b[3] - b[1])
            ld.line([(b[0], y), (b[2], y)], fill=rgba(mix(top, bottom, t)))
        mask = Image.new("L", self.img.size, 0)
        md = ImageDraw.Draw(mask)
        if mask_fn:
            mask_fn(md, self)
        else:
            md.rectangle(b, fill=255)
        self.img.paste(layer, (0, 0), mask)

    def result(self):
        premultiplied = self.img.convert("RGBa")
        return premultiplied.resize((self.w, self.h), Image.LANCZOS).convert("RGBA")


def star_points(cx, cy, r, points=5, inner=0.382, rotation=-90.0):
    pts = []
    for i in range(points * 2):
        rad = r if i % 2 == 0 else r * inner
        a = math.radians(rotation + i * 180.0 / points)
        pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
    return pts


# Controller pictures ------------------------------------------------------

PAD_BODY = (200, 196, 214)
PAD_SHADE = (160, 154, 180)
PAD_DARK = (58, 56, 72)


def dpad(c, cx, cy, size, colour=PAD_DARK):
    arm = size * 0.34
    c.rect(cx - arm, cy - size, cx + arm, cy + size, rgba(colour), r=size * 0.12)
    c.rect(cx - size, cy - arm, cx + size, cy + arm, rgba(colour), r=size * 0.12)
    c.circle(cx, cy, arm * 0.55, rgba(mix(colour, (0, 0, 0), 0.35)))


def face_buttons(c, cx, cy, spread, r, colours):
    for (dx, dy), col in zip(((0, -1), (1, 0), (0, 1), (-1, 0)), colours):
        c.circle(cx + dx * spread, cy + dy * spread, r, rgba(col))


def pill(c, cx, cy, w, h, colour):
    c.rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, rgba(colour), r=h / 2)


def dogbone(c, w, h, body, shade):
    """Two round grips joined by a bar, shoulder buttons on top."""
    r = h * 0.42
    c.rect(w * 0.16, h * 0.04, w * 0.36, h * 0.2, rgba(shade), r=h * 0.06)
    c.rect(w * 0.64, h * 0.04, w * 0.84, h * 0.2, rgba(shade), r=h * 0.06)
    c.circle(w * 0.27, h * 0.55, r, rgba(body))
    c.circle(w * 0.73, h * 0.55, r, rgba(body))
    c.rect(w * 0.27, h * 0.13, w * 0.73, h * 0.97, rgba(body))
    c.circle(w * 0.27, h * 0.55, r * 0.72, rgba(mix(body, shade, 0.35)))
    c.circle(w * 0.73, h * 0.55, r * 0.72, rgba(mix(body, shade, 0.35)))


def pad_default():
    c = Canvas(240, 156)
    dogbone(c, 240, 156, PAD_BODY, PAD_SHADE)
    dpad(c, 65, 86, 22)
    face_buttons(c, 175, 86, 20, 10, [(196, 170, 255), (154, 92, 255), (110, 63, 207), (124, 112, 156)])
    pill(c, 108, 92, 20, 8, PAD_DARK)
    pill(c, 132, 92, 20, 8, PAD_DARK)
    return c.result()


def grip_pad(sticks):
    """A pad with two hand grips; with analog sticks below the buttons."""
    c = Canvas(240, 156)
    body, shade = (184, 186, 198), (140, 142, 158)
    c.rect(40, 10, 96, 30, rgba(shade), r=8)
    c.rect(144, 10, 200, 30, rgba(shade), r=8)
    c.poly([(30, 60), (62, 140), (96, 144), (108, 110), (132, 110), (144, 144), (178, 140), (210, 60)],
           rgba(body))
    c.rect(26, 24, 214, 100, rgba(body), r=34)
    dpad(c, 64, 58, 17)
    face_buttons(c, 176, 58, 17, 8, [(120, 200, 170), (230, 110, 120), (130, 150, 230), (210, 150, 210)])
    pill(c, 106, 56, 16, 7, PAD_DARK)
    pill(c, 134, 56, 16, 7, PAD_DARK)
    if sticks:
        for x in (94, 146):
            c.circle(x, 94, 17, rgba(PAD_DARK))
            c.circle(x, 94, 11, rgba((92, 90, 108)))
    return c.result()


def pad_gba():
    c = Canvas(240, 156)
    body = (122, 102, 190)
    c.rect(30, 26, 90, 44, rgba(mix(body, (0, 0, 0), 0.3)), r=8)
    c.rect(150, 26, 210, 44, rgba(mix(body, (0, 0, 0), 0.3)), r=8)
    c.rect(8, 34, 232, 142, rgba(body), r=44)
    c.rect(72, 46, 168, 122, rgba((40, 38, 52)), r=8)
    c.rect(80, 54, 160, 114, rgba((150, 176, 140)))
    dpad(c, 42, 86, 15)
    c.circle(192, 78, 10, rgba(PAD_DARK))
    c.circle(212, 96, 10, rgba(PAD_DARK))
    return c.result()


def pad_n64():
    c = Canvas(240, 156)
    body, shade = (150, 150, 160), (110, 110, 122)
    for x in (40, 120, 200):
        c.rect(x - 26, 62, x + 26, 150, rgba(body), r=24)
    c.rect(20, 14, 220, 88, rgba(body), r=34)
    c.rect(30, 8, 90, 22, rgba(shade), r=6)
    c.rect(150, 8, 210, 22, rgba(shade), r=6)
    dpad(c, 48, 50, 15)
    c.circle(120, 92, 15, rgba(PAD_DARK))
    c.circle(120, 92, 9, rgba((120, 120, 132)))
    c.circle(120, 52, 7, rgba((210, 70, 70)))
    for dx, dy in ((0, -12), (12, 0), (0, 12), (-12, 0)):
        c.circle(192 + dx, 40 + dy, 6, rgba((232, 196, 60)))
    c.circle(166, 62, 8, rgba((70, 110, 220)))
    c.circle(182, 72, 8, rgba((60, 170, 90)))
    return c.result()


def pad_nes():
    c = Canvas(240, 156)
    c.rect(10, 30, 230, 126, rgba((196, 196, 200)), r=6)
    c.rect(20, 44, 220, 112, rgba((40, 40, 46)), r=4)
    c.rect(84, 56, 156, 100, rgba((150, 150, 156)), r=6)
    dpad(c, 52, 78, 17, (22, 22, 26))
    pill(c, 106, 86, 18, 7, (22, 22, 26))
    pill(c, 134, 86, 18, 7, (22, 22, 26))
    c.circle(178, 84, 11, rgba((200, 50, 50)))
    c.circle(204, 84, 11, rgba((200, 50, 50)))
    return c.result()


def pad_genesis():
    c = Canvas(240, 156)
    body = (44, 44, 52)
    c.ellipse(120, 86, 112, 60, rgba(body))
    c.rect(60, 24, 180, 70, rgba(body), r=20)
    dpad(c, 62, 84, 20, (90, 90, 104))
    for i, x in enumerate((152, 176, 200)):
        c.circle(x, 96 - i * 8, 10, rgba((120, 120, 140)))
        c.circle(x, 70 - i * 8, 7, rgba((90, 90, 104)))
    pill(c, 120, 62, 20, 8, (120, 120, 140))
    return c.result()


def pad_handheld(body):
    c = Canvas(240, 156)
    c.rect(74, 4, 166, 152, rgba(body), r=12)
    c.rect(84, 14, 156, 70, rgba((60, 62, 78)), r=6)
    c.rect(92, 22, 148, 62, rgba((150, 176, 140)))
    dpad(c, 102, 100, 12)
    c.circle(138, 104, 8, rgba((150, 40, 90)))
    c.circle(154, 94, 8, rgba((150, 40, 90)))
    pill(c, 112, 132, 14, 5, PAD_DARK)
    pill(c, 128, 132, 14, 5, PAD_DARK)
    return c.result()


def pad_nds():
    c = Canvas(240, 156)
    body = (200, 204, 214)
    c.rect(50, 4, 190, 74, rgba(body), r=10)
    c.rect(80, 12, 160, 66, rgba((40, 42, 54)), r=3)
    c.rect(50, 80, 190, 152, rgba(body), r=10)
    c.rect(92, 88, 148, 144, rgba((40, 42, 54)), r=3)
    dpad(c, 70, 112, 10)
    face_buttons(c, 170, 112, 11, 5, [PAD_DARK] * 4)
    return c.result()


# Header marks -------------------------------------------------------------

def brand_mark():
    """The project's own mark: a faceted gem over a ring."""
    c = Canvas(88, 66)
    c.circle(44, 33, 30, None, outline=rgba(ACCENT), width=4)
    top, mid, bottom = (44, 9), 28, (44, 57)
    c.poly([top, (64, mid), bottom, (24, mid)], rgba(ACCENT_DARK))
    c.poly([top, (64, mid), (44, mid)], rgba((196, 170, 255)))
    c.poly([top, (24, mid), (44, mid)], rgba(ACCENT))
    c.poly([(24, mid), (44, mid), bottom], rgba((126, 74, 230)))
    return c.result()


def brand_icon(kind, colour):
    c = Canvas(96, 64)
    c.rect(2, 2, 94, 62, rgba(mix(colour, BG, 0.55)), r=14)
    if kind == "disc":
        c.circle(48, 32, 24, rgba((214, 216, 226)))
        c.arc(48, 32, 17, 200, 320, rgba(colour), 3)
        c.circle(48, 32, 7, rgba(mix(colour, BG, 0.55)))
    elif kind == "cart":
        c.poly([(28, 8), (62, 8), (70, 16), (70, 56), (28, 56)], rgba((190, 190, 198)))
        c.rect(34, 20, 64, 44, rgba(colour), r=3)
    elif kind == "handheld":
        c.rect(32, 6, 64, 58, rgba((200, 200, 210)), r=5)
        c.rect(36, 11, 60, 29, rgba(colour))
        c.circle(54, 44, 3.5, rgba(colour))
        c.rect(38, 41, 46, 44, rgba((60, 60, 70)))
        c.rect(40.5, 38.5, 43.5, 46.5, rgba((60, 60, 70)))
    elif kind == "clamshell":
        c.rect(26, 6, 70, 30, rgba((200, 204, 214)), r=4)
        c.rect(30, 10, 66, 27, rgba(colour))
        c.rect(26, 34, 70, 58, rgba((200, 204, 214)), r=4)
        c.rect(36, 37, 60, 55, rgba(colour))
    elif kind == "wide":
        c.ellipse(48, 34, 36, 20, rgba((46, 46, 54)))
        c.circle(30, 34, 7, rgba(colour))
        for i in range(3):
            c.circle(56 + i * 9, 38 - i * 3, 4, rgba(colour))
    return c.result()


def wordmark_n64():
    c = Canvas(480, 40)
    colours = [(210, 70, 70), (70, 110, 220), (60, 170, 90), (232, 196, 60)]
    for i in range(12):
        x = 12 + i * 38
        c.poly([(x + 8, 6), (x + 36, 6), (x + 28, 34), (x, 34)], rgba(colours[i % 4]))
    return c.result()


# Verdicts -----------------------------------------------------------------

def verdict(kind):
    c = Canvas(64, 64)
    colour = {"ok": OK, "warn": WARN, "bad": BAD, "none": MUTED}[kind]
    c.circle(32, 32, 29, rgba(mix(colour, BG, 0.78)))
    c.circle(32, 32, 29, None, outline=rgba(colour), width=3.5)
    if kind == "ok":
        c.line([(19, 33), (28, 42), (46, 23)], rgba(colour), 6)
    elif kind == "warn":
        c.line([(32, 16), (32, 36)], rgba(colour), 6.5)
        c.circle(32, 47, 4, rgba(colour))
    elif kind == "bad":
        c.line([(21, 21), (43, 43)], rgba(colour), 6)
        c.line([(43, 21), (21, 43)], rgba(colour), 6)
    else:
        c.arc(32, 25, 9, 180, 405, rgba(colour), 5.5)
        c.line([(38.4, 31.4), (32, 36), (32, 39)], rgba(colour), 5.5)
        c.circle(32, 48, 3.5, rgba(colour))
    return c.result()


# Memory card, Transfer Pak and its cartridges -----------------------------

def memcard():
    # The launcher reserves height x 0.902439 for it: 148 x 164.
    c = Canvas(148, 164)
    c.poly([(8, 4), (112, 4), (140, 32), (140, 160), (8, 160)], rgba((58, 60, 76)))
    c.poly([(14, 10), (109, 10), (134, 35), (134, 154), (14, 154)], rgba((76, 80, 100)))
    for i in range(8):
        c.rect(24 + i * 10, 12, 30 + i * 10, 30, rgba((214, 178, 92)), r=1)
    c.rect(24, 52, 124, 140, rgba(TEXT), r=6)
    c.rect(34, 64, 114, 96, rgba(ACCENT), r=4)
    for i in range(3):
        c.rect(34, 106 + i * 11, 114 - i * 24, 111 + i * 11, rgba(MUTED), r=2)
    return c.result()


def cartridge(label, empty=False):
    c = Canvas(64, 64)
    outline = [(12, 4), (44, 4), (52, 12), (52, 60), (12, 60)]
    if empty:
        c.poly(outline, rgba(MUTED, 40))
        c.line(outline + [outline[0]], rgba(MUTED, 200), 2.5)
        c.rect(19, 18, 45, 40, None, r=3, outline=rgba(MUTED, 160), width=2)
        return c.result()
    c.poly(outline, rgba((176, 178, 190)))
    c.rect(18, 16, 46, 42, rgba(label), r=3)
    c.rect(22, 20, 42, 26, rgba(mix(label, (255, 255, 255), 0.45)), r=1.5)
    for i in range(5):
        c.rect(17 + i * 6, 52, 20 + i * 6, 58, rgba((120, 122, 136)))
    return c.result()


def tpak_empty():
    c = Canvas(176, 224)
    body = (70, 72, 90)
    c.rect(30, 150, 146, 216, rgba((50, 52, 66)), r=10)
    c.rect(50, 196, 126, 222, rgba((214, 178, 92)), r=3)
    c.rect(12, 8, 164, 176, rgba(body), r=18)
    c.rect(26, 20, 150, 120, rgba((24, 26, 36)), r=8)
    c.rect(34, 28, 142, 112, None, r=6, outline=rgba(MUTED, 150), width=3)
    c.rect(30, 132, 146, 160, rgba(mix(body, (255, 255, 255), 0.12)), r=8)
    c.circle(88, 146, 6, rgba(ACCENT))
    return c.result()


# Box art ------------------------------------------------------------------

def boxart():
    w, h = 320, 400
    c = Canvas(w, h)

    def frame(md, cv):
        md.rounded_rectangle(cv.box(0, 0, w, h), radius=cv.s(10), fill=255)

    c.vgradient(0, 0, w, h, (40, 18, 86), (12, 16, 40), frame)
    for i, (x, y, r) in enumerate([(30, 40, 1.6), (80, 22, 1.2), (140, 60, 1.4), (250, 30, 1.8), (290, 90, 1.2),
                                   (210, 70, 1.0), (40, 120, 1.2), (110, 100, 1.0), (270, 140, 1.4),
                                   (180, 24, 1.2), (60, 170, 0.9), (300, 200, 1.0)]):
        c.circle(x, y, r, rgba((230, 226, 255), 220 - i * 8))
    for k in range(6, 0, -1):
        c.circle(200, 170, 56 + k * 9, rgba(ACCENT, 16))
    c.circle(200, 170, 56, rgba((250, 196, 120)))
    c.circle(200, 170, 56, None, outline=rgba((255, 226, 170)), width=3)
    c.poly([(0, 300), (70, 210), (120, 262), (190, 190), (260, 268), (320, 226), (320, 400), (0, 400)],
           rgba((46, 30, 96)))
    c.poly([(0, 340), (90, 268), (150, 312), (230, 254), (320, 320), (320, 400), (0, 400)], rgba((28, 20, 64)))
    c.poly([(0, 370), (120, 330), (210, 356), (320, 340), (320, 400), (0, 400)], rgba((14, 12, 36)))
    c.poly([(190, 190), (176, 208), (190, 204), (200, 214), (206, 200)], rgba((214, 210, 240)))
    c.rect(0, 0, w, 34, rgba(ACCENT_DARK, 230), r=10)
    c.rect(0, 20, w, 34, rgba(ACCENT_DARK, 230))
    c.rect(16, 12, 132, 22, rgba(TEXT, 230), r=5)
    c.rect(0, 0, w, h, None, r=10, outline=rgba((196, 170, 255), 160), width=3)
    return c.result()


# Country flags ------------------------------------------------------------

FW, FH = 48, 32  # one cell of the sheet

RED = (206, 17, 38)
WHITE = (255, 255, 255)
BLUE = (0, 56, 147)
NAVY = (0, 36, 125)
GREEN = (0, 135, 81)
YELLOW = (252, 209, 22)
BLACK = (0, 0, 0)
ORANGE = (255, 136, 62)
SKY = (116, 172, 223)


def hbands(c, colours, weights=None):
    weights = weights or [1] * len(colours)
    total, y = sum(weights), 0.0
    for col, wt in zip(colours, weights):
        y1 = y + FH * wt / total
        c.rect(0, y, FW, y1 + 0.01, rgba(col))
        y = y1


def vbands(c, colours, weights=None):
    weights = weights or [1] * len(colours)
    total, x = sum(weights), 0.0
    for col, wt in zip(colours, weights):
        x1 = x + FW * wt / total
        c.rect(x, 0, x1 + 0.01, FH, rgba(col))
        x = x1


def nordic(c, bg, cross, inner=None):
    c.rect(0, 0, FW, FH, rgba(bg))
    wide = FH * 0.25
    cx = FH * 0.5
    c.rect(cx - wide / 2, 0, cx + wide / 2, FH, rgba(cross))
    c.rect(0, FH / 2 - wide / 2, FW, FH / 2 + wide / 2, rgba(cross))
    if inner:
        n = wide * 0.5
        c.rect(cx - n / 2, 0, cx + n / 2, FH, rgba(inner))
        c.rect(0, FH / 2 - n / 2, FW, FH / 2 + n / 2, rgba(inner))


def star(c, cx, cy, r, colour, rotation=-90.0):
    c.poly(star_points(cx, cy, r, rotation=rotation), rgba(colour))


def union_jack(c, x0, y0, w, h):
    c.rect(x0, y0, x0 + w, y0 + h, rgba((1, 33, 105)))
    t = h * 0.2
    for a, b in (((x0, y0), (x0 + w, y0 + h)), ((x0 + w, y0), (x0, y0 + h))):
        c.line([a, b], rgba(WHITE), t)
        c.line([a, b], rgba((200, 16, 46)), t * 0.4)
    c.rect(x0 + w / 2 - t * 0.85, y0, x0 + w / 2 + t * 0.85, y0 + h, rgba(WHITE))
    c.rect(x0, y0 + h / 2 - t * 0.85, x0 + w, y0 + h / 2 + t * 0.85, rgba(WHITE))
    c.rect(x0 + w / 2 - t * 0.5, y0, x0 + w / 2 + t * 0.5, y0 + h, rgba((200, 16, 46)))
    c.rect(x0, y0 + h / 2 - t * 0.5, x0 + w, y0 + h / 2 + t * 0.5, rgba((200, 16, 46)))


def hoist_triangle(c, colour, depth=0.45):
    c.poly([(0, 0), (FW * depth, FH / 2), (0, FH)], rgba(colour))


def flag_us(c):
    for i in range(13):
        c.rect(0, i * FH / 13, FW, (i + 1) * FH / 13 + 0.01, rgba((178, 34, 52) if i % 2 == 0 else WHITE))
    c.rect(0, 0, FW * 0.4, FH * 7 / 13, rgba((60, 59, 110)))
    for row in range(5):
        for col in range(6 if row % 2 == 0 else 5):
            x = 1.8 + col * 3.3 + (1.65 if row % 2 else 0)
            star(c, x, 2.0 + row * 3.3, 1.1, WHITE)


def flag_gb(c):
    union_jack(c, 0, 0, FW, FH)


def ensign(c, stars, star_colour, outline=None):
    c.rect(0, 0, FW, FH, rgba((1, 33, 105)))
    union_jack(c, 0, 0, FW / 2, FH / 2)
    for x, y, r in stars:
        if outline:
            star(c, x, y, r * 1.35, outline)
        star(c, x, y, r, star_colour)


def flag_au(c):
    ensign(c, [(12, 24, 3.2), (36, 26, 1.8), (31, 14, 1.8), (36, 6, 1.8), (41, 13, 1.8), (38.5, 17.5, 1.0)], WHITE)


def flag_nz(c):
    ensign(c, [(36, 26, 1.8), (31, 13, 1.6), (36, 6, 1.6), (41, 12, 1.4)], (200, 16, 46), WHITE)


def flag_ca(c):
    vbands(c, [(216, 6, 33), WHITE, (216, 6, 33)], [1, 2, 1])
    leaf = [(24, 5), (26, 9), (29, 8), (28, 14), (32, 11), (33, 13), (36, 12), (35, 16), (37, 17), (31, 21),
            (31.5, 23), (24.8, 22), (24.8, 27), (23.2, 27), (23.2, 22), (16.5, 23), (17, 21), (11, 17),
            (13, 16), (12, 12), (15, 13), (16, 11), (20, 14), (19, 8), (22, 9)]
    c.poly(leaf, rgba((216, 6, 33)))


def flag_jp(c):
    c.rect(0, 0, FW, FH, rgba(WHITE))
    c.circle(FW / 2, FH / 2, FH * 0.3, rgba((188, 0, 45)))


def flag_bd(c):
    c.rect(0, 0, FW, FH, rgba((0, 106, 78)))
    c.circle(FW * 0.45, FH / 2, FH * 0.33, rgba((244, 42, 65)))


def flag_pw(c):
    c.rect(0, 0, FW, FH, rgba((74, 173, 214)))
    c.circle(FW * 0.42, FH / 2, FH * 0.3, rgba((255, 222, 0)))


def flag_ch(c):
    c.rect(8, 0, 40, 32, rgba((218, 41, 28)))
    c.rect(21, 6, 27, 26, rgba(WHITE))
    c.rect(14, 13, 34, 19, rgba(WHITE))


def flag_cn(c):
    c.rect(0, 0, FW, FH, rgba((238, 28, 37)))
    star(c, 8, 8, 4.8, (255, 255, 0))
    for x, y in ((16, 3.2), (19, 6.4), (19, 11), (16, 14)):
        star(c, x, y, 1.6, (255, 255, 0), rotation=math.degrees(math.atan2(8 - y, 8 - x)))


def flag_vn(c):
    c.rect(0, 0, FW, FH, rgba((218, 37, 29)))
    star(c, FW / 2, FH / 2 + 0.8, 9.5, (255, 255, 0))


def flag_kr(c):
    c.rect(0, 0, FW, FH, rgba(WHITE))
    cx, cy, r = FW / 2, FH / 2, 8
    c.circle(cx, cy, r, rgba((0, 71, 160)))
    c.d.pieslice(c.box(cx - r, cy - r, cx + r, cy + r), 150, 330, fill=rgba((205, 46, 58)))
    dx, dy = r / 2 * math.cos(math.radians(150)), r / 2 * math.sin(math.radians(150))
    c.circle(cx + dx, cy + dy, r / 2, rgba((205, 46, 58)))
    c.circle(cx - dx, cy - dy, r / 2, rgba((0, 71, 160)))
    # The four trigrams as plain bars around the circle.
    for ang in (146.3, 213.7, 33.7, -33.7):
        a = math.radians(ang)
        ux, uy = math.cos(a), -math.sin(a)
        px, py = -uy, ux
        for k in range(3):
            d = 12.5 + k * 1.9
            mx, my = cx + ux * d, cy + uy * d
            half = 3.6
            c.line([(mx - px * half, my - py * half), (mx + px * half, my + py * half)], rgba(BLACK), 1.2)


def flag_in(c):
    hbands(c, [(255, 153, 51), WHITE, (19, 136, 8)])
    cx, cy = FW / 2, FH / 2
    c.circle(cx, cy, 4.4, None, outline=rgba((0, 0, 128)), width=0.8)
    for k in range(12):
        a = math.radians(k * 15)
        c.line([(cx - 4 * math.cos(a), cy - 4 * math.sin(a)), (cx + 4 * math.cos(a), cy + 4 * math.sin(a))],
               rgba((0, 0, 128)), 0.35)


def flag_br(c):
    c.rect(0, 0, FW, FH, rgba((0, 156, 59)))
    c.poly([(FW / 2, 3), (FW - 4, FH / 2), (FW / 2, FH - 3), (4, FH / 2)], rgba((255, 223, 0)))
    c.circle(FW / 2, FH / 2, 7.5, rgba((0, 39, 118)))
    c.arc(FW / 2 + 2, FH / 2 + 9, 13, 222, 300, rgba(WHITE), 1.3)


def flag_ar(c):
    hbands(c, [SKY, WHITE, SKY])
    c.circle(FW / 2, FH / 2, 3.2, rgba((246, 180, 14)))


def flag_mx(c):
    vbands(c, [(0, 104, 71), WHITE, (206, 17, 38)])
    c.ellipse(FW / 2, FH / 2, 4.2, 5, rgba((140, 90, 40)))
    c.arc(FW / 2, FH / 2 + 1, 5.5, 20, 160, rgba((0, 104, 71)), 1.2)


def flag_es(c):
    hbands(c, [(170, 21, 27), (241, 191, 0), (170, 21, 27)], [1, 2, 1])


def flag_pt(c):
    vbands(c, [(0, 102, 0), (255, 0, 0)], [2, 3])
    c.circle(FW * 0.4, FH / 2, 6, rgba((255, 255, 0)))
    c.circle(FW * 0.4, FH / 2, 4, rgba((255, 0, 0)))
    c.circle(FW * 0.4, FH / 2, 2.6, rgba(WHITE))


def flag_il(c):
    c.rect(0, 0, FW, FH, rgba(WHITE))
    blue = (0, 56, 184)
    c.rect(0, 3, FW, 7, rgba(blue))
    c.rect(0, 25, FW, 29, rgba(blue))
    cx, cy, r = FW / 2, FH / 2, 6
    for rot in (-90, 90):
        pts = [(cx + r * math.cos(math.radians(rot + k * 120)), cy + r * math.sin(math.radians(rot + k * 120)))
               for k in range(3)]
        c.line(pts + [pts[0]], rgba(blue), 1.1)


def flag_tr(c):
    c.rect(0, 0, FW, FH, rgba((227, 10, 23)))
    c.circle(17, FH / 2, 8, rgba(WHITE))
    c.circle(19, FH / 2, 6.4, rgba((227, 10, 23)))
    star(c, 27, FH / 2, 3.2, WHITE, rotation=180)


def flag_gr(c):
    blue = (13, 94, 175)
    for i in range(9):
        c.rect(0, i * FH / 9, FW, (i + 1) * FH / 9 + 0.01, rgba(blue if i % 2 == 0 else WHITE))
    c.rect(0, 0, FH * 5 / 9, FH * 5 / 9, rgba(blue))
    u = FH / 9
    c.rect(2 * u, 0, 3 * u, 5 * u, rgba(WHITE))
    c.rect(0, 2 * u, 5 * u, 3 * u, rgba(WHITE))


def flag_cz(c):
    hbands(c, [WHITE, (215, 20, 26)])
    c.poly([(0, 0), (FW / 2, FH / 2), (0, FH)], rgba((17, 69, 126)))


def flag_cl(c):
    hbands(c, [WHITE, (213, 43, 30)])
    c.rect(0, 0, FH / 2, FH / 2, rgba((0, 57, 166)))
    star(c, FH / 4, FH / 4, 4, WHITE)


def flag_cu(c):
    for i in range(5):
        c.rect(0, i * FH / 5, FW, (i + 1) * FH / 5 + 0.01, rgba((0, 42, 143) if i % 2 == 0 else WHITE))
    hoist_triangle(c, (207, 20, 43), 0.43)
    star(c, 7, FH / 2, 4, WHITE)


def flag_pr(c):
    for i in range(5):
        c.rect(0, i * FH / 5, FW, (i + 1) * FH / 5 + 0.01, rgba((237, 0, 0) if i % 2 == 0 else WHITE))
    hoist_triangle(c, (0, 80, 240), 0.43)
    star(c, 7, FH / 2, 4, WHITE)


def flag_ph(c):
    hbands(c, [(0, 56, 168), (206, 17, 38)])
    c.poly([(0, 0), (FH * 0.866, FH / 2), (0, FH)], rgba(WHITE))
    c.circle(9, FH / 2, 3, rgba((252, 209, 22)))
    for x, y in ((2.5, 3.5), (2.5, 28.5), (23, 16)):
        star(c, x, y, 1.5, (252, 209, 22))


def flag_th(c):
    hbands(c, [(165, 25, 49), WHITE, (45, 42, 74), WHITE, (165, 25, 49)], [1, 1, 2, 1, 1])


def flag_pk(c):
    c.rect(0, 0, FW, FH, rgba((1, 65, 28)))
    c.rect(0, 0, FW / 4, FH, rgba(WHITE))
    c.circle(30, FH / 2, 9, rgba(WHITE))
    c.circle(32.5, FH / 2 - 2, 8, rgba((1, 65, 28)))
    star(c, 35, FH / 2 - 4, 2.6, WHITE, rotation=-45)


def flag_sg(c):
    hbands(c, [(239, 51, 64), WHITE])
    c.circle(9, 8, 5.5, rgba(WHITE))
    c.circle(11, 8, 5, rgba((239, 51, 64)))
    for k in range(5):
        a = math.radians(-90 + k * 72)
        star(c, 15 + 3 * math.cos(a), 8 + 3 * math.sin(a), 1.1, WHITE)


def flag_za(c):
    c.rect(0, 0, FW, FH, rgba(WHITE))
    c.rect(0, 0, FW, FH / 2, rgba((224, 60, 49)))
    c.rect(0, FH / 2, FW, FH, rgba((0, 20, 137)))
    c.poly([(0, 0), (8, 0), (22, 11), (FW, 11), (FW, 21), (22, 21), (8, FH), (0, FH)], rgba(WHITE))
    c.poly([(0, 3), (4, 0), (20, 12.8), (FW, 12.8), (FW, 19.2), (20, 19.2), (4, FH), (0, FH - 3)],
           rgba((0, 119, 73)))
    c.poly([(0, 6), (13, FH / 2), (0, FH - 6)], rgba((255, 184, 28)))
    c.poly([(0, 8), (10, FH / 2), (0, FH - 8)], rgba(BLACK))


def flag_ae(c):
    hbands(c, [(0, 115, 47), WHITE, BLACK])
    c.rect(0, 0, FW / 4, FH, rgba((255, 0, 0)))


def flag_eu(c):
    c.rect(0, 0, FW, FH, rgba((0, 51, 153)))
    for k in range(12):
        a = math.radians(k * 30)
        star(c, FW / 2 + 10 * math.cos(a), FH / 2 + 10 * math.sin(a), 1.6, (255, 204, 0))


def flag_gh(c):
    hbands(c, [(206, 17, 38), (252, 209, 22), (0, 107, 63)])
    star(c, FW / 2, FH / 2 + 0.5, 5, BLACK)


def flag_mm(c):
    hbands(c, [(254, 203, 0), (52, 178, 51), (234, 40, 57)])
    star(c, FW / 2, FH / 2 + 1, 10, WHITE)


def flag_so(c):
    c.rect(0, 0, FW, FH, rgba((65, 137, 221)))
    star(c, FW / 2, FH / 2 + 1, 8, WHITE)


def flag_ba(c):
    c.rect(0, 0, FW, FH, rgba((0, 35, 149)))
    c.poly([(12, 0), (36, 0), (36, FH)], rgba((254, 203, 0)))
    for k in range(8):
        star(c, 8 + k * 3.4, -1 + k * 4.4, 1.3, WHITE)


def flag_np(c):
    c.poly([(10, 1), (36, 15), (20, 15), (36, 31), (10, 31)], rgba((0, 56, 147)))
    c.poly([(12, 4.5), (31.5, 13.5), (16, 13.5), (31, 29), (12, 29)], rgba((220, 20, 60)))
    c.circle(17, 24, 2.6, rgba(WHITE))
    c.circle(17, 10, 2.2, rgba(WHITE))


def flag_lb(c):
    hbands(c, [(238, 22, 31), WHITE, (238, 22, 31)], [1, 2, 1])
    c.poly([(FW / 2, 9), (FW / 2 + 6, 22), (FW / 2 - 6, 22)], rgba((0, 166, 81)))


def flag_ca_like(c, colours):
    vbands(c, colours)


def simple(kind, colours, weights=None):
    def draw(c):
        (hbands if kind == "h" else vbands)(c, colours, weights)
    return draw


def nordic_flag(bg, cross, inner=None):
    return lambda c: nordic(c, bg, cross, inner)


FLAGS = {
    "AD": simple("v", [(16, 6, 159), (254, 223, 0), (213, 0, 50)]),
    "AM": simple("h", [(217, 0, 18), (0, 51, 160), (242, 168, 0)]),
    "AT": simple("h", [(237, 41, 57), WHITE, (237, 41, 57)]),
    "BE": simple("v", [BLACK, (253, 218, 36), (239, 51, 64)]),
    "BG": simple("h", [WHITE, (0, 150, 110), (214, 38, 18)]),
    "BO": simple("h", [(213, 43, 30), (249, 228, 0), (0, 122, 51)]),
    "CI": simple("v", [(247, 127, 0), WHITE, (0, 158, 96)]),
    "CO": simple("h", [(252, 209, 22), (0, 56, 147), (206, 17, 38)], [2, 1, 1]),
    "DE": simple("h", [BLACK, (221, 0, 0), (255, 206, 0)]),
    "EE": simple("h", [(0, 114, 206), BLACK, WHITE]),
    "FR": simple("v", [(0, 85, 164), WHITE, (239, 65, 53)]),
    "GA": simple("h", [(0, 158, 96), (252, 209, 22), (58, 117, 196)]),
    "GN": simple("v", [(206, 17, 38), (252, 209, 22), (0, 148, 96)]),
    "HU": simple("h", [(206, 41, 57), WHITE, (71, 112, 80)]),
    "ID": simple("h", [(255, 0, 0), WHITE]),
    "IE": simple("v", [(22, 155, 98), WHITE, (255, 136, 62)]),
    "IT": simple("v", [(0, 146, 70), WHITE, (206, 43, 55)]),
    "LT": simple("h", [(253, 185, 19), (0, 106, 68), (193, 39, 45)]),
    "LU": simple("h", [(237, 41, 57), WHITE, (0, 161, 222)]),
    "LV": simple("h", [(158, 48, 57), WHITE, (158, 48, 57)], [2, 1, 2]),
    "MC": simple("h", [(206, 17, 38), WHITE]),
    "ML": simple("v", [(20, 181, 58), (252, 209, 22), (206, 17, 38)]),
    "NG": simple("v", [(0, 135, 81), WHITE, (0, 135, 81)]),
    "NL": simple("h", [(174, 28, 40), WHITE, (33, 70, 139)]),
    "PE": simple("v", [(217, 16, 35), WHITE, (217, 16, 35)]),
    "PL": simple("h", [WHITE, (220, 20, 60)]),
    "RO": simple("v", [(0, 43, 127), (252, 209, 22), (206, 17, 38)]),
    "RU": simple("h", [WHITE, (0, 57, 166), (213, 43, 30)]),
    "SL": simple("h", [(30, 181, 58), WHITE, (0, 114, 198)]),
    "TD": simple("v", [(0, 38, 100), (254, 203, 0), (198, 12, 48)]),
    "UA": simple("h", [(0, 87, 183), (255, 215, 0)]),
    "YE": simple("h", [(206, 17, 38), WHITE, BLACK]),
    "DK": nordic_flag((200, 16, 46), WHITE),
    "FI": nordic_flag(WHITE, (0, 47, 108)),
    "IS": nordic_flag((2, 82, 156), WHITE, (220, 30, 53)),
    "NO": nordic_flag((186, 12, 47), WHITE, (0, 32, 91)),
    "SE": nordic_flag((0, 106, 167), (254, 204, 0)),
    "AE": flag_ae, "AR": flag_ar, "AU": flag_au, "BA": flag_ba, "BD": flag_bd, "BR": flag_br, "CA": flag_ca,
    "CH": flag_ch, "CL": flag_cl, "CN": flag_cn, "CU": flag_cu, "CZ": flag_cz, "ES": flag_es, "EU": flag_eu,
    "GB": flag_gb, "GH": flag_gh, "GR": flag_gr, "IL": flag_il, "IN": flag_in, "JP": flag_jp, "KR": flag_kr,
    "LB": flag_lb, "MM": flag_mm, "MX": flag_mx, "NP": flag_np, "NZ": flag_nz, "PH": flag_ph, "PK": flag_pk,
    "PR": flag_pr, "PT": flag_pt, "PW": flag_pw, "SG": flag_sg, "SO": flag_so, "TH": flag_th, "TR": flag_tr,
    "US": flag_us, "VN": flag_vn, "ZA": flag_za,
}


def flag_sheet():
    sheet = Image.new("RGBA", (FW * 26, FH * 26), (0, 0, 0, 0))
    for code, draw in sorted(FLAGS.items()):
        c = Canvas(FW, FH)
        draw(c)
        row, col = ord(code[0]) - 65, ord(code[1]) - 65
        sheet.paste(c.result(), (col * FW, row * FH))
    return sheet


# Output -------------------------------------------------------------------

def pictures():
    return {
        "boxart.tga": boxart,
        "pad.tga": pad_default,
        "pad_analog.tga": lambda: grip_pad(True),
        "pad_digital.tga": lambda: grip_pad(False),
        "pad_gba.tga": pad_gba,
        "pad_n64.tga": pad_n64,
        "pad_nes.tga": pad_nes,
        "pad_genesis.tga": pad_genesis,
        "pad_gb.tga": lambda: pad_handheld((196, 198, 190)),
        "pad_gbc.tga": lambda: pad_handheld((124, 92, 200)),
        "pad_nds.tga": pad_nds,
        "brand_mark.tga": brand_mark,
        "brand_psx.tga": lambda: brand_icon("disc", (46, 125, 255)),
        "brand_nes.tga": lambda: brand_icon("cart", (229, 50, 39)),
        "brand_genesis.tga": lambda: brand_icon("wide", (23, 162, 230)),
        "brand_gb.tga": lambda: brand_icon("handheld", (139, 172, 15)),
        "brand_gbc.tga": lambda: brand_icon("handheld", (219, 61, 157)),
        "brand_nds.tga": lambda: brand_icon("clamshell", (20, 201, 226)),
        "wordmark_n64.tga": wordmark_n64,
        "verdict_ok.tga": lambda: verdict("ok"),
        "verdict_warn.tga": lambda: verdict("warn"),
        "verdict_bad.tga": lambda: verdict("bad"),
        "verdict_none.tga": lambda: verdict("none"),
        "memcard.tga": memcard,
        "cart_empty.tga": lambda: cartridge(None, empty=True),
        "cart_red.tga": lambda: cartridge((214, 64, 64)),
        "cart_blue.tga": lambda: cartridge((64, 110, 220)),
        "cart_yellow.tga": lambda: cartridge((236, 196, 60)),
        "cart_green.tga": lambda: cartridge((64, 176, 100)),
        "tpak_empty.tga": tpak_empty,
        "flags.png": flag_sheet,
    }


def write(img, path):
    tmp = path + ".tmp"
    if path.endswith(".tga"):
        img.save(tmp, format="TGA", compression="tga_rle")
    else:
        img.save(tmp, format="PNG", optimize=True)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "--list":
        print(";".join(pictures()))
        return 0
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in pictures().items():
        write(draw(), os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
