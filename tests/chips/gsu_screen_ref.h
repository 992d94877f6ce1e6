// A reference for SuperFX screens, written from the chip's plotting rules
// and the console's tile format, apart from the emulator's code: it runs the
// draw records of the lorom_superfx_screens fixture on a plain pixel array
// and lays the result out as the GSU's bitplane screen (which the fixture
// copies to VRAM unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gsu_ref {

// One screen: 256 pixels wide, `height` lines, 2, 4 or 8 bitplanes.
struct Screen {
    int planes = 2;
    int height = 128;
    uint8_t por = 0;   // CMODE
    uint8_t colr = 0;  // COLOR register
    std::vector<uint8_t> pixels;  // colour numbers as the planes hold them

    Screen(int planes_, int height_) : planes(planes_), height(height_), pixels(size_t(256) * height_) {}

    uint8_t at(int x, int y) const { return pixels[size_t(y) * 256 + x]; }

    // COLOR: the whole byte, or one nibble into the low nibble with CMODE
    // bit 2 (the value's high nibble) or bit 3 (its low nibble).
    void color(uint8_t v)
    {
        if (por & 0x04)
            colr = uint8_t((colr & 0xF0) | (v >> 4));
        else if (por & 0x08)
            colr = uint8_t((colr & 0xF0) | (v & 0x0F));
        else
            colr = v;
    }

    // PLOT at the low bytes of R1 and R2. Without CMODE bit 0 a colour whose
    // low nibble is 0 is not drawn (in 8bpp the whole byte counts unless CMODE
    // bit 3 is set); CMODE bit 1 dithers outside 8bpp: the high nibble where
    // x + y is odd, the low nibble where it is even.
    void plot(uint16_t r1, uint16_t r2)
    {
        int x = r1 & 0xFF, y = r2 & 0xFF;
        bool eight = planes == 8;
        uint8_t c = colr;
        bool draws_zero = (por & 0x01) != 0;
        bool whole_byte_counts = eight && (por & 0x08) == 0;
        bool colour_is_zero = whole_byte_counts ? c == 0 : c % 16 == 0;
        if (colour_is_zero && !draws_zero)
            return;
        if ((por & 0x02) && !eight) {
            bool odd = (x + y) % 2 == 1;
            c = odd ? uint8_t(c / 16) : uint8_t(c % 16);
        }
        if (y < height)
            pixels[size_t(y) * 256 + x] = planes == 8 ? c : uint8_t(c & ((1 << planes) - 1));
    }

    // The screen as the GSU keeps it: 8x8 characters numbered down each
    // column (height / 8 per column), each character 8 x planes bytes: rows of
    // two bytes for planes 0 and 1, then 2 and 3 sixteen bytes on, and so on;
    // pixel 0 of a row in bit 7.
    std::vector<uint8_t> bitplanes() const
    {
        std::vector<uint8_t> out(size_t(32) * height * planes, 0);
        int rows = height / 8;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < 256; x++) {
                size_t base = size_t(y / 8 + (x / 8) * rows) * 8 * planes + size_t(y & 7) * 2;
                for (int p = 0; p < planes; p++)
                    if (at(x, y) >> p & 1)
                        out[base + (p & 1) + (p >> 1) * 16] |= uint8_t(0x80 >> (x & 7));
            }
        return out;
    }
};

inline uint16_t word_at(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Runs draw records (the fixture's format, little-endian words):
//   0, cmode, colour, colour step, x, y, dx, dy, count   points or a line,
//      x, y, dx, dy in 8.8; each point COLOR (colour), PLOT (x, y), then all
//      four plus the colour advance;
//   1, cmode, colour, 0, x left, x right, d left, d right, rows, first row
//      a polygon: COLOR once, then per row a span from the left to the right
//      edge's whole part, both included;
//   2 the end.
// Returns the number of bytes read.
inline size_t run_records(Screen &s, const uint8_t *rec, size_t size)
{
    size_t at = 0;
    auto next = [&]() {
        uint16_t v = at + 2 <= size ? word_at(rec + at) : 2;
        at += 2;
        return v;
    };
    for (;;) {
        uint16_t kind = next();
        if (kind == 0) {
            s.por = uint8_t(next() & 0x1F);
            uint16_t colour = next(), step = next();
            uint16_t x = next(), y = next(), dx = next(), dy = next(), count = next();
            for (unsigned i = 0; i < count; i++) {
                s.color(uint8_t(colour));
                s.plot(uint16_t(x >> 8), uint16_t(y >> 8));
                x = uint16_t(x + dx);
                y = uint16_t(y + dy);
                colour = uint16_t(colour + step);
            }
        } else if (kind == 1) {
            s.por = uint8_t(next() & 0x1F);
            uint16_t colour = next();
            next();
            uint16_t xl = next(), xr = next(), dl = next(), dr = next(), rows = next(), y = next();
            s.color(uint8_t(colour));
            for (unsigned r = 0; r < rows; r++) {
                int left = xl >> 8, right = xr >> 8;
                for (int x = left; x <= right; x++)
                    s.plot(uint16_t(x), y);
                xl = uint16_t(xl + dl);
                xr = uint16_t(xr + dr);
                y = uint16_t(y + 1);
            }
        } else {
            return at;
        }
    }
}

}  // namespace gsu_ref
