// A small reference of the picture rules, written apart from the renderer,
// for the key pixels of the stored pictures: one background pixel from the
// tilemap and the planar character data, one sprite pixel from OAM, one mode
// 7 pixel from the matrix, the output channel at a brightness and colour
// math per channel. Which layer a key pixel shows is decided by hand in the
// tests; these give its colour.
#pragma once

#include <cstdint>

#include "ppu_fixture.h"

namespace ppu_test {

// 0x00RRGGBB of 5-bit channels at brightness 0-15.
uint32_t out_rgb(int r, int g, int b, int brightness = 15);
uint32_t out_colour(uint16_t bgr555, int brightness = 15);
// CGRAM entry i as output at full brightness.
uint32_t out_cgram(const PpuState *p, int i);

// Colour math per channel: a + b (at most 31) or a - b (at least 0),
// halved when asked. Channels in, one BGR555 colour out.
uint16_t math_colour(uint16_t a, uint16_t b, bool subtract, bool half);

// Background layer n (0-3) of modes 0-6 with 8-pixel-high tiles (16 pixels
// across in modes 5 and 6) at map position (X, Y), scroll and the 512-pixel
// doubling applied by the caller: its colour index (the pixel alone at
// 8bpp), or -1 when the pixel is transparent. high and palette receive the
// tilemap entry's priority bit and palette.
int ref_bg_at(const PpuState *p, int n, int X, int Y, bool *high = nullptr, int *palette = nullptr);
// The same at screen (x, line) with the layer's own scroll.
int ref_bg(const PpuState *p, int n, int x, int line, bool *high = nullptr);

// Sprite n at screen (x, line): its colour index (128 + 16 x palette +
// pixel), or -1 when it does not cover the pixel or the pixel is 0.
int ref_obj(const PpuState *p, int n, int x, int line);

// The direct colour of an 8bpp pixel with a tilemap palette.
uint16_t direct_colour(int pixel, int palette);

// Mode 7 BG1 at screen (x, line): the pixel (colour index), or -1 when
// transparent. With mosaic the caller passes the first column of the run
// and the line after mosaic.
int ref_mode7(const PpuState *p, int x, int line);

} // namespace ppu_test
