// Whole pictures built from VRAM, CGRAM and registers set in code, compared
// bit for bit with stored PNG pictures (ORVANE_UPDATE_GOLDEN=1 rewrites them).
// Beside each comparison, key pixels of the scene are checked against the
// rules: which layer a key pixel shows is worked out by hand from the
// scene's layout and the priority order, its colour comes from the small
// reference of ppu_reference.h, so a picture that was stored wrong does not
// pass for right.
#include <algorithm>

#include "ppu_reference.h"
#include "ppu_scene.h"

using namespace ppu_test;

namespace {

constexpr uint32_t MAP1 = 0x0000, MAP2 = 0x0400, MAP3 = 0x0800, MAP4 = 0x0C00;
constexpr uint32_t CHR = 0x2000;   // name base nibble 2
constexpr uint32_t CHR_B = 0x6000; // nibble 6
constexpr uint32_t OBJ = 0x4000;   // OBSEL name base 2

void hide_sprites(PpuState *p)
{
    for (int n = 0; n < 128; n++)
        put_sprite(p, n, 256, 0xE0, 0, 0, false);
}

// A 16x16 sprite's four 8x8 tiles at OBJ numbers 0, 1, 16 and 17.
void obj_block(PpuState *p, const Pixels &t0, const Pixels &t1, const Pixels &t16, const Pixels &t17)
{
    obj_tile(p, OBJ, 0, t0);
    obj_tile(p, OBJ, 1, t1);
    obj_tile(p, OBJ, 16, t16);
    obj_tile(p, OBJ, 17, t17);
}

// Common base: four tilemaps, BG characters at CHR, sprites at OBJ, all
// sprites hidden, full brightness, a dark backdrop.
void base_scene(PpuState *p, uint8_t mode)
{
    wr(p, 0x2100, 0x0F);
    wr(p, 0x2101, 0x02);
    wr(p, 0x2105, mode);
    wr(p, 0x2107, (uint8_t)(MAP1 >> 8));
    wr(p, 0x2108, (uint8_t)(MAP2 >> 8));
    wr(p, 0x2109, (uint8_t)(MAP3 >> 8));
    wr(p, 0x210A, (uint8_t)(MAP4 >> 8));
    wr(p, 0x210B, 0x22);
    wr(p, 0x210C, 0x22);
    hide_sprites(p);
    colour(p, 0, 2, 3, 8);
}

// ---- background modes ----

void scene_mode0(PpuState *p)
{
    base_scene(p, 0x00);
    tile(p, CHR, 1, 2, tile_solid(1));
    tile(p, CHR, 2, 2, tile_solid(2));
    tile(p, CHR, 4, 2, tile_ring(3, 1));
    tile(p, CHR, 5, 2, tile_checker(1, 0, 2));
    tile(p, CHR, 6, 2, tile_diag(2, 0));
    tile(p, CHR, 7, 2, tile_arrow(3, 0));
    palette_ramp(p, 1, 127, 0);
    map_rect(p, MAP1, 2, 2, 14, 14, map_entry(5, 0));
    map_rect(p, MAP1, 18, 14, 26, 22, map_entry(7, 1, true));
    map_rect(p, MAP1, 22, 2, 30, 6, map_entry(7, 2, false, true, true));
    map_rect(p, MAP2, 8, 6, 20, 18, map_entry(4, 2));
    map_rect(p, MAP2, 14, 6, 20, 18, map_entry(4, 3, true));
    wr16(p, 0x210F, 4);
    wr16(p, 0x2110, 3);
    map_rect(p, MAP3, 0, 10, 32, 21, map_entry(6, 1));
    map_rect(p, MAP3, 0, 15, 32, 21, map_entry(6, 2, true));
    map_rect(p, MAP4, 4, 12, 29, 27, map_entry(1, 4));
    map_rect(p, MAP4, 4, 12, 29, 19, map_entry(1, 5, true));
    obj_block(p, tile_ring(5, 6), tile_ring(5, 7), tile_ring(5, 8), tile_ring(5, 9));
    palette_ramp(p, 128, 128, 3);
    put_sprite(p, 0, 40, 100, 0, 0x00, true);  // priority 0
    put_sprite(p, 1, 200, 150, 0, 0x12, true); // priority 1, palette 1
    wr(p, 0x212C, 0x1F);
}

void scene_mode1_bg3(PpuState *p)
{
    base_scene(p, 0x09);
    wr(p, 0x210C, 0x26); // BG3 characters at 0x6000
    tile(p, CHR, 1, 4, tile_checker(3, 9, 1));
    tile(p, CHR, 2, 4, tile_ring(5, 12));
    tile(p, CHR, 3, 4, tile_arrow(14, 2));
    tile(p, CHR_B, 1, 2, tile_diag(1, 0));
    tile(p, CHR_B, 2, 2, tile_ring(2, 3));
    palette_ramp(p, 1, 127, 1);
    map_rect(p, MAP1, 4, 4, 20, 20, map_entry(2, 0, true));
    map_rect(p, MAP1, 6, 22, 12, 26, map_entry(3, 2, false, true, false));
    map_rect(p, MAP2, 10, 8, 28, 26, map_entry(1, 1));
    map_rect(p, MAP3, 0, 12, 32, 16, map_entry(1, 3, true));
    map_rect(p, MAP3, 0, 20, 32, 24, map_entry(2, 4));
    obj_block(p, tile_solid(7), tile_solid(8), tile_solid(9), tile_solid(10));
    palette_ramp(p, 128, 128, 4);
    for (int i = 0; i < 6; i++)
        put_sprite(p, i, 20 + i * 40, 88 + (i & 1) * 80, 0, 0x30 | (i << 1), true); // priority 3
    wr(p, 0x212C, 0x17);
}

void scene_mode2_opt(PpuState *p)
{
    base_scene(p, 0x02);
    for (int t = 0; t < 4; t++)
        tile(p, CHR, 1 + t, 4, t == 0 ? tile_arrow(15, 1) : t == 1 ? tile_ring(4, 9) : t == 2 ? tile_diag(6, 11) : tile_checker(2, 13, 2));
    palette_ramp(p, 1, 127, 2);
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            p->vram[MAP1 + r * 32 + c] = map_entry(1 + (c + r) % 4, r % 4);
    map_rect(p, MAP2, 0, 0, 32, 32, map_entry(2, 5));
    map_rect(p, MAP2, 0, 0, 32, 32, 0);
    map_rect(p, MAP2, 12, 10, 20, 18, map_entry(2, 5, true));
    // BG3 row 0 holds horizontal offsets, row 1 vertical offsets
    for (int k = 0; k < 32; k++) {
        p->vram[MAP3 + k] = (uint16_t)(0x2000 | (((k % 8) * 8) & 0x3F8));
        p->vram[MAP3 + 32 + k] = (uint16_t)(0x2000 | ((k & 1) ? 0x4000 : 0) | ((k * 5) & 0x3FF));
    }
    wr16(p, 0x2112, 1); // rows 0 and 1 of BG3's map
    wr16(p, 0x210D, 3);
    wr(p, 0x212C, 0x03);
}

void scene_mode3_8bpp(PpuState *p)
{
    base_scene(p, 0x03);
    wr(p, 0x210B, 0x62);
    for (int t = 0; t < 4; t++)
        tile(p, CHR, t, 8, tile_ramp((uint8_t)(t * 64)));
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            p->vram[MAP1 + r * 32 + c] = map_entry((r * 32 + c) % 4, 0, false, (c / 4) & 1, (r / 4) & 1);
    palette_ramp(p, 0, 256, 0);
    colour(p, 0, 2, 3, 8);
    tile(p, CHR_B, 1, 4, tile_ring(1, 0));
    map_rect(p, MAP2, 6, 6, 26, 22, map_entry(1, 7, true));
    wr(p, 0x212C, 0x03);
}

// ---- mode 7 ----

void mode7_playfield(PpuState *p)
{
    std::fill(p->vram, p->vram + 0x4000, 0);
    Pixels t0 = tile_checker(200, 201, 2), t1 = tile_ring(10, 40), t2 = tile_arrow(80, 120), t3 = tile_solid(160);
    put_m7_tile(p, 0, t0.data());
    put_m7_tile(p, 1, t1.data());
    put_m7_tile(p, 2, t2.data());
    put_m7_tile(p, 3, t3.data());
    for (int r = 0; r < 128; r++)
        for (int c = 0; c < 128; c++) {
            uint16_t &w = p->vram[r * 128 + c];
            w = (uint16_t)((w & 0xFF00) | (1 + ((r / 4 + c / 4) % 3)));
        }
    palette_ramp(p, 1, 255, 5);
    colour(p, 200, 31, 31, 31);
    colour(p, 201, 31, 0, 0);
}

void scene_mode7_rotation(PpuState *p)
{
    base_scene(p, 0x07);
    mode7_playfield(p);
    // 30 degrees, zoom 1.25
    wr16(p, 0x211B, 277);
    wr16(p, 0x211C, 160);
    wr16(p, 0x211D, -160);
    wr16(p, 0x211E, 277);
    wr16(p, 0x211F, 512);
    wr16(p, 0x2120, 512);
    wr16(p, 0x210D, 384);
    wr16(p, 0x210E, 400);
    wr(p, 0x211A, 0x00);
    wr(p, 0x212C, 0x01);
}

void mode7_far_camera(PpuState *p, uint8_t m7sel)
{
    base_scene(p, 0x07);
    mode7_playfield(p);
    wr16(p, 0x211B, 0x300);
    wr16(p, 0x211C, 0x40);
    wr16(p, 0x211D, -0x40);
    wr16(p, 0x211E, 0x300);
    wr16(p, 0x211F, 0);
    wr16(p, 0x2120, 0);
    wr16(p, 0x210D, 213);
    wr16(p, 0x210E, 250);
    wr(p, 0x211A, m7sel);
    wr(p, 0x212C, 0x01);
}

void scene_mode7_transparent(PpuState *p) { mode7_far_camera(p, 0x80); }
void scene_mode7_tile0(PpuState *p) { mode7_far_camera(p, 0xC0); }
void scene_mode7_repeat(PpuState *p) { mode7_far_camera(p, 0x00); }

void scene_mode7_flip_mosaic(PpuState *p)
{
    scene_mode7_rotation(p);
    wr(p, 0x211A, 0x03);
    wr(p, 0x2106, 0x31);
}

// ---- mosaic ----

void scene_mosaic(PpuState *p)
{
    base_scene(p, 0x01);
    tile(p, CHR, 1, 4, tile_arrow(15, 3));
    tile(p, CHR, 2, 4, tile_checker(6, 0, 1));
    palette_ramp(p, 1, 127, 6);
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            p->vram[MAP1 + r * 32 + c] = map_entry(1, (r + c) % 8);
    map_rect(p, MAP2, 0, 0, 32, 32, map_entry(2, 2, true));
    map_rect(p, MAP2, 0, 0, 16, 32, 0);
    wr(p, 0x2106, 0x51); // size 6, BG1
    wr(p, 0x212C, 0x03);
}

// ---- windows ----

void scene_windows_logic(PpuState *p)
{
    base_scene(p, 0x00);
    tile(p, CHR, 1, 2, tile_solid(1));
    tile(p, CHR, 2, 2, tile_checker(2, 3, 4));
    palette_ramp(p, 1, 127, 0);
    map_rect(p, MAP1, 0, 0, 32, 7, map_entry(2, 0));
    map_rect(p, MAP2, 0, 7, 32, 14, map_entry(2, 1));
    map_rect(p, MAP3, 0, 14, 32, 21, map_entry(2, 2));
    map_rect(p, MAP4, 0, 21, 32, 28, map_entry(2, 3));
    wr(p, 0x2126, 40);
    wr(p, 0x2127, 140);
    wr(p, 0x2128, 100);
    wr(p, 0x2129, 200);
    wr(p, 0x2123, 0xAA);
    wr(p, 0x2124, 0xAA);
    wr(p, 0x212A, 0xE4); // BG1 OR, BG2 AND, BG3 XOR, BG4 XNOR
    wr(p, 0x212C, 0x0F);
    wr(p, 0x212E, 0x0F);
}

void scene_windows_invert(PpuState *p)
{
    base_scene(p, 0x01);
    tile(p, CHR, 1, 4, tile_diag(5, 9));
    palette_ramp(p, 1, 127, 2);
    map_rect(p, MAP1, 0, 0, 32, 32, map_entry(1, 1));
    obj_block(p, tile_solid(3), tile_solid(3), tile_solid(3), tile_solid(3));
    palette_ramp(p, 128, 128, 1);
    for (int i = 0; i < 16; i++)
        put_sprite(p, i, i * 16, 96, 0, 0x30 | (i & 7) << 1, true);
    wr(p, 0x2126, 60);
    wr(p, 0x2127, 180);
    wr(p, 0x2128, 0); // window 2 from the left edge
    wr(p, 0x2129, 90);
    wr(p, 0x2123, 0x03);  // BG1: window 1 inverted
    wr(p, 0x2125, 0x83);  // OBJ: window 1 inverted; colour window: window 2
    wr(p, 0x2130, 0x80);  // clip to black inside the colour window
    wr(p, 0x212C, 0x11);
    wr(p, 0x212E, 0x11);
}

// ---- colour math ----

void math_base(PpuState *p, uint8_t cgwsel, uint8_t cgadsub, uint16_t fixed)
{
    base_scene(p, 0x01);
    tile(p, CHR, 1, 4, tile_solid(1));
    tile(p, CHR, 2, 4, tile_checker(1, 0, 4));
    for (int pal = 0; pal < 8; pal++)
        colour(p, pal * 16 + 1, (pal & 1) ? 24 : 6, (pal & 2) ? 24 : 6, (pal & 4) ? 24 : 6);
    for (int c = 0; c < 8; c++)
        map_rect(p, MAP1, c * 4, 2, c * 4 + 4, 14, map_entry(1, c));
    for (int r = 0; r < 8; r++)
        map_rect(p, MAP2, 0, 14 + r, 32, 15 + r, map_entry(r & 1 ? 2 : 1, 7 - r));
    map_rect(p, MAP2, 0, 0, 32, 14, map_entry(2, 5));
    colour(p, 0, 4, 4, 12);
    wr(p, 0x212C, 0x01);
    wr(p, 0x212D, 0x02);
    wr(p, 0x2130, cgwsel);
    wr(p, 0x2131, cgadsub);
    wr(p, 0x2132, (uint8_t)(0x20 | (fixed & 31)));
    wr(p, 0x2132, (uint8_t)(0x40 | ((fixed >> 5) & 31)));
    wr(p, 0x2132, (uint8_t)(0x80 | ((fixed >> 10) & 31)));
}

void scene_math_add_sub(PpuState *p) { math_base(p, 0x02, 0x21, bgr(0, 0, 0)); }
void scene_math_add_half_sub(PpuState *p) { math_base(p, 0x02, 0x61, bgr(0, 0, 16)); }
void scene_math_sub_half_sub(PpuState *p) { math_base(p, 0x02, 0xE1, bgr(8, 8, 8)); }
void scene_math_sub_fixed(PpuState *p) { math_base(p, 0x00, 0xA1, bgr(8, 16, 4)); }
void scene_math_add_half_fixed(PpuState *p) { math_base(p, 0x00, 0x61, bgr(31, 0, 0)); }

void scene_math_window(PpuState *p)
{
    math_base(p, 0x92, 0x21, bgr(0, 0, 0)); // clip inside, math only inside
    wr(p, 0x2126, 64);
    wr(p, 0x2127, 191);
    wr(p, 0x2125, 0x20); // colour window: window 1
}

void scene_brightness(PpuState *p)
{
    math_base(p, 0x02, 0x21, bgr(0, 0, 0));
    wr(p, 0x2100, 0x08);
}

// ---- sprites ----

void sprite_tiles(PpuState *p, uint8_t obsel)
{
    uint32_t base = (uint32_t)(obsel & 7) * 8192u;
    uint32_t second = base + (uint32_t)(((obsel >> 3) & 3) + 1) * 4096u;
    for (int t = 0; t < 256; t++) {
        obj_tile(p, base, t, (t & 1) ? tile_arrow((uint8_t)(1 + (t % 15)), 0) : tile_ring((uint8_t)(1 + (t % 15)), (uint8_t)(15 - t % 15)));
        obj_tile(p, second, t, tile_checker(4, 0, 1));
    }
    palette_ramp(p, 128, 128, 2);
}

void sprites_common(PpuState *p, uint8_t obsel)
{
    base_scene(p, 0x01);
    wr(p, 0x2101, obsel);
    tile(p, CHR, 1, 4, tile_diag(2, 0));
    palette_ramp(p, 1, 127, 0);
    map_rect(p, MAP1, 0, 0, 32, 32, map_entry(1, 0));
    map_rect(p, MAP1, 16, 0, 32, 32, map_entry(1, 1, true));
    sprite_tiles(p, obsel);
    wr(p, 0x212C, 0x11);
}

void sprite_grid(PpuState *p, int step)
{
    int n = 0;
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++, n++) {
            int attr = ((n & 7) << 1) | ((n & 3) << 4) | (n & 8 ? 0x40 : 0) | (n & 4 ? 0x80 : 0) | (n == 5 ? 1 : 0);
            put_sprite(p, n, 8 + col * step, 8 + row * step, n * 2, attr, (n & 1) != 0);
        }
}

void scene_sprites_8_16(PpuState *p)
{
    sprites_common(p, 0x02);
    sprite_grid(p, 56);
    put_sprite(p, 20, 500, 150, 0x22, 0x3E, true); // X 500 = -12, partly off the left edge
    put_sprite(p, 21, 250, 150, 0x24, 0x3E, true); // partly off the right edge
}

void scene_sprites_32_64(PpuState *p)
{
    sprites_common(p, 0xA2);
    put_sprite(p, 0, 10, 10, 0x00, 0x32, false);
    put_sprite(p, 1, 60, 10, 0x04, 0x34, true);
    put_sprite(p, 2, 140, 40, 0x40, 0x76, true);  // flipped horizontally
    put_sprite(p, 3, 470, 120, 0x08, 0xB8, true); // X -42, flipped vertically
    put_sprite(p, 4, 200, 200, 0x80, 0x3A, true); // wraps to the top lines
}

void scene_sprites_16_32(PpuState *p)
{
    sprites_common(p, 0x62);
    sprite_grid(p, 60);
}

void scene_sprites_limits(PpuState *p)
{
    sprites_common(p, 0x22); // 8 / 32
    // line band 1: 34 small sprites, the 33rd and 34th are past the range limit
    for (int i = 0; i < 34; i++)
        put_sprite(p, i, (i * 7) & 0xFF, 20, 0x01, (i & 7) << 1, false);
    // line band 2: ten 32x32 sprites need 40 tiles; the first listed lose
    for (int i = 0; i < 10; i++)
        put_sprite(p, 40 + i, i * 24, 80, 0x00, 0x30 | ((i & 7) << 1), true);
}

// ---- key pixels ----

// The key pixel at (x, line) shows want.
void key(const Frame &f, int x, int line, uint32_t want, const char *why)
{
    EXPECT_EQ(f.pixel(x, line), want) << why << " at x " << x << ", line " << line;
}

// A layer pixel that must be opaque (with the given priority) for the key
// pixel in front of it to mean anything; returns its colour index.
int opaque(int index, const char *what, int x, int line)
{
    EXPECT_GE(index, 0) << what << " is transparent at x " << x << ", line " << line;
    return index;
}
int transparent(int index, const char *what, int x, int line)
{
    EXPECT_LT(index, 0) << what << " is opaque at x " << x << ", line " << line;
    return index;
}

// A layer of a key pixel: background n, sprite n or the backdrop.
struct Layer {
    enum Kind { BG, OBJ, BACKDROP } kind;
    int n;
    int colour(const PpuState *p, int x, int line, bool *high) const
    {
        *high = false;
        if (kind == BG)
            return ref_bg(p, n, x, line, high);
        return kind == OBJ ? ref_obj(p, n, x, line) : 0;
    }
};
constexpr Layer bg(int n) { return {Layer::BG, n}; }
constexpr Layer obj(int n) { return {Layer::OBJ, n}; }
constexpr Layer backdrop{Layer::BACKDROP, 0};

// A key pixel: the layer in front, with the priority bit its tile must have
// (-1: any), the layers that must be set behind it and those that must be
// clear there, worked out by hand from the mode's order.
struct Key {
    int x, line;
    Layer front;
    int front_high;
    std::vector<Layer> behind, clear;
    const char *why;
};

void check_keys(const PpuState *p, const Frame &f, const std::vector<Key> &keys)
{
    bool high = false;
    for (const Key &k : keys) {
        for (const Layer &l : k.behind)
            opaque(l.colour(p, k.x, k.line, &high), "a layer behind", k.x, k.line);
        for (const Layer &l : k.clear)
            transparent(l.colour(p, k.x, k.line, &high), "a layer", k.x, k.line);
        int v = k.front.colour(p, k.x, k.line, &high);
        if (k.front.kind != Layer::BACKDROP)
            opaque(v, "the front layer", k.x, k.line);
        if (k.front_high >= 0) {
            EXPECT_EQ(high, k.front_high != 0) << k.why;
        }
        key(f, k.x, k.line, out_cgram(p, v), k.why);
    }
}

// mode 0 order: OBJ3, BG1h, BG2h, OBJ2, BG1l, BG2l, OBJ1, BG3h, BG4h, OBJ0, BG3l, BG4l
void keys_mode0(const PpuState *p, const Frame &f)
{
    check_keys(p, f,
               {{20, 20, bg(0), 0, {}, {bg(1), bg(2)}, "BG1 alone"},
                {109, 60, bg(1), 1, {bg(0)}, {}, "BG2 high over BG1 low"},
                {50, 130, bg(2), 1, {bg(3)}, {}, "BG3 high over BG4 high"},
                {52, 130, bg(3), 1, {}, {bg(2)}, "BG4 where BG3 is clear"},
                {45, 105, bg(0), 0, {obj(0)}, {}, "BG1 low over OBJ0"},
                {46, 105, bg(3), 1, {obj(0)}, {bg(0), bg(2)}, "BG4 high over OBJ0"},
                {205, 155, obj(1), -1, {bg(2)}, {bg(0)}, "OBJ1 over BG3 high"},
                {2, 2, backdrop, -1, {}, {bg(0), bg(1), bg(2), bg(3)}, "backdrop"}});
}

// mode 1 with BGMODE bit 3: BG3h, OBJ3, BG1h, BG2h, OBJ2, BG1l, BG2l, OBJ1, OBJ0, BG3l
void keys_mode1_bg3(const PpuState *p, const Frame &f)
{
    check_keys(p, f,
               {{25, 100, bg(2), 1, {obj(0)}, {}, "BG3 high over OBJ3"},
                {26, 100, obj(0), -1, {}, {bg(2)}, "OBJ3 where BG3 is clear"},
                {105, 92, obj(2), -1, {bg(0)}, {}, "OBJ3 over BG1 high"},
                {90, 70, bg(0), 1, {bg(1)}, {}, "BG1 high over BG2 low"},
                {200, 140, bg(1), 0, {}, {bg(0), bg(2)}, "BG2 alone"},
                {170, 170, bg(1), 0, {bg(2)}, {}, "BG2 low over BG3 low"},
                {240, 170, bg(2), 0, {}, {bg(1)}, "BG3 low alone"}});
}

// Mode 2 offset-per-tile as the compositor reads it: a layer's tile column
// that starts at screen x = p (after the first, partly visible one) takes
// BG3's entries of column (p - 1) / 8 from rows (BG3VOFS - 1) / 8 = 0
// (horizontal) and (BG3VOFS + 7) / 8 = 1 (vertical). BG3's column k holds
// the horizontal entry (k mod 8) x 8 and the vertical entry 5k, both for
// BG1; the vertical entries of odd columns are for BG2 too. A horizontal
// entry replaces the coarse scroll (BG1HOFS 3 keeps its fine part), a
// vertical one moves the layer down by entry + 1.
struct OptPoint {
    int X, Y;
};

OptPoint opt_bg1(int x, int line)
{
    if (x < 5) // BG1HOFS 3: the first tile column ends at x = 4
        return {x + 3, line};
    int k = (x - 5) / 8; // the column starts at p = 5 + 8k: entries of column k
    return {x + (((k % 8) * 8) | 3), line + 5 * k + 1};
}

OptPoint opt_bg2(int x, int line)
{
    if (x < 8)
        return {x, line};
    int k = x / 8 - 1; // the column starts at p = 8(k + 1)
    return {x, (k & 1) ? line + 5 * k + 1 : line};
}

void keys_mode2_opt(const PpuState *p, const Frame &f)
{
    struct {
        int x, line;
    } points[] = {{2, 20}, {13, 50}, {29, 20}, {60, 30}, {153, 8}, {250, 100}};
    for (auto pt : points) {
        OptPoint b1 = opt_bg1(pt.x, pt.line), b2 = opt_bg2(pt.x, pt.line);
        transparent(ref_bg_at(p, 1, b2.X, b2.Y), "BG2", pt.x, pt.line);
        key(f, pt.x, pt.line, out_cgram(p, opaque(ref_bg_at(p, 0, b1.X, b1.Y), "BG1", pt.x, pt.line)),
            "BG1 through BG3's entries");
    }
    // BG2's column at x 96-103 takes the odd column 11: 56 lines down into
    // its high-priority tiles, in front of BG1's low ones
    for (int x : {97, 100}) {
        OptPoint b1 = opt_bg1(x, 30), b2 = opt_bg2(x, 30);
        EXPECT_EQ(b2.Y, 30 + 56);
        opaque(ref_bg_at(p, 0, b1.X, b1.Y), "BG1", x, 30);
        key(f, x, 30, out_cgram(p, opaque(ref_bg_at(p, 1, b2.X, b2.Y), "BG2", x, 30)), "BG2 moved by its entry");
    }
}

// mode 3 order: OBJ3, BG1h, OBJ2, BG2h, OBJ1, BG1l, OBJ0, BG2l
void keys_mode3(const PpuState *p, const Frame &f)
{
    check_keys(p, f,
               {{10, 10, bg(0), 0, {}, {bg(1)}, "BG1 8bpp"},
                {40, 10, bg(0), 0, {}, {bg(1)}, "BG1 8bpp, flipped across"},
                {36, 36, bg(0), 0, {}, {bg(1)}, "BG1 8bpp, flipped both ways"},
                {100, 150, bg(0), 0, {}, {bg(1)}, "BG1 8bpp"},
                {250, 220, bg(0), 0, {}, {bg(1)}, "BG1 8bpp"},
                {48, 60, bg(1), 1, {bg(0)}, {}, "BG2 high over BG1 low"},
                {60, 60, bg(0), 0, {}, {bg(1)}, "BG1 inside BG2's ring"}});
}

// Mode 7 over a grid of the picture: the matrix reference's pixel, or the
// backdrop where it has none. need_both: the scene shows both kinds.
void keys_mode7_grid(const PpuState *p, const Frame &f, bool need_both)
{
    int shown = 0, clear = 0;
    for (int line = 1; line <= 224; line += 37)
        for (int x = 0; x < 256; x += 31) {
            int v = ref_mode7(p, x, line);
            (v >= 0 ? shown : clear)++;
            key(f, x, line, out_cgram(p, v >= 0 ? v : 0), "mode 7");
        }
    EXPECT_GT(shown, 0);
    if (need_both) {
        EXPECT_GT(clear, 0);
    }
}

void keys_mode7(const PpuState *p, const Frame &f) { keys_mode7_grid(p, f, false); }
void keys_mode7_outside(const PpuState *p, const Frame &f) { keys_mode7_grid(p, f, true); }

// Both flips, mosaic of 4: runs from the block's first column on the line
// after mosaic (multiples of 4 in this renderer).
void keys_mode7_mosaic(const PpuState *p, const Frame &f)
{
    for (int line = 1; line <= 224; line += 23)
        for (int x = 0; x < 256; x += 29) {
            int v = ref_mode7(p, x - x % 4, line - line % 4);
            key(f, x, line, out_cgram(p, v >= 0 ? v : 0), "mode 7 with flips and mosaic");
        }
}

void keys_mosaic(const PpuState *p, const Frame &f)
{
    // size 6 on BG1: block (x - x mod 6, line - line mod 6); BG2's high
    // checker in front where set
    for (auto pt : {std::pair<int, int>{7, 13}, {100, 50}, {131, 50}, {59, 200}}) {
        int x = pt.first, line = pt.second;
        transparent(ref_bg(p, 1, x, line), "BG2", x, line);
        key(f, x, line, out_cgram(p, opaque(ref_bg(p, 0, x - x % 6, line - line % 6), "BG1", x, line)), "BG1 mosaic block");
    }
    opaque(ref_bg(p, 0, 126, 48), "BG1", 130, 50);
    key(f, 130, 50, out_cgram(p, opaque(ref_bg(p, 1, 130, 50), "BG2", 130, 50)), "BG2 high over BG1 low");
}

void keys_windows_logic(const PpuState *p, const Frame &f)
{
    // window 1 covers 40-140, window 2 100-200; BG1 masked by OR, BG2 AND,
    // BG3 XOR, BG4 XNOR, each in its own band of lines
    struct {
        int layer, line;
        bool (*masked)(bool, bool);
    } bands[] = {
        {0, 20, [](bool a, bool b) { return a || b; }},
        {1, 80, [](bool a, bool b) { return a && b; }},
        {2, 140, [](bool a, bool b) { return a != b; }},
        {3, 200, [](bool a, bool b) { return a == b; }},
    };
    for (const auto &b : bands)
        for (int x : {0, 39, 40, 99, 100, 140, 141, 200, 201, 255}) {
            bool w1 = x >= 40 && x <= 140, w2 = x >= 100 && x <= 200;
            int v = opaque(ref_bg(p, b.layer, x, b.line), "the band's layer", x, b.line);
            key(f, x, b.line, out_cgram(p, b.masked(w1, w2) ? 0 : v), "window logic");
        }
}

void keys_windows_invert(const PpuState *p, const Frame &f)
{
    // BG1 and sprites show only inside window 1 (60-180, inverted masks);
    // the colour window is window 2 (0-90) and clips to black inside
    const uint32_t black = out_rgb(0, 0, 0);
    key(f, 30, 50, black, "backdrop clipped");
    key(f, 70, 50, black, "BG1 clipped");
    key(f, 100, 50, out_cgram(p, opaque(ref_bg(p, 0, 100, 50), "BG1", 100, 50)), "BG1 inside window 1");
    key(f, 200, 50, out_cgram(p, 0), "BG1 masked: backdrop");
    key(f, 100, 100, out_cgram(p, opaque(ref_obj(p, 6, 100, 100), "sprite 6", 100, 100)), "sprite inside window 1");
    key(f, 150, 100, out_cgram(p, opaque(ref_obj(p, 9, 150, 100), "sprite 9", 150, 100)), "sprite inside window 1");
    key(f, 50, 100, black, "sprite masked, clipped");
    key(f, 190, 100, out_cgram(p, 0), "sprite and BG1 masked: backdrop");
}

// The math scenes: BG1 (main) in colour columns, BG2 on the sub screen.
// Expected colour of a main pixel (BG1 or backdrop, both enabled for math)
// over a sub pixel: the sub colour when the sub screen is used and its pixel
// is set, else the fixed colour; halving unless the fixed colour stood in
// for a clear sub pixel; inside the colour window clipping and math follow
// CGWSEL.
uint32_t math_key(const PpuState *p, int x, int line, int brightness = 15)
{
    const PpuRegs &r = p->r;
    int m = ref_bg(p, 0, x, line), s = ref_bg(p, 1, x, line);
    uint16_t main = p->cgram[m >= 0 ? m : 0];
    bool inside = (r.wsel[2] & 0x20) && x >= r.wh[0] && x <= r.wh[1];
    auto applies = [inside](int region) { return region == 3 || (region == 1 && !inside) || (region == 2 && inside); };
    if (applies(r.cgwsel >> 6))
        main = 0;
    if (applies((r.cgwsel >> 4) & 3))
        return out_colour(main, brightness);
    bool use_sub = (r.cgwsel & 2) != 0;
    uint16_t other = (use_sub && s >= 0) ? p->cgram[s] : r.fixed_color;
    bool half = (r.cgadsub & 0x40) && !(use_sub && s < 0);
    return out_colour(math_colour(main, other, (r.cgadsub & 0x80) != 0, half), brightness);
}

void keys_math_at(const PpuState *p, const Frame &f, int brightness)
{
    // main BG1 or backdrop; sub BG2 set or clear: each combination
    struct {
        int x, line;
        bool main_bg1, sub_set;
    } points[] = {{10, 50, true, true},   {14, 50, true, false},   {10, 2, false, true}, {10, 5, false, false},
                  {226, 50, true, true},  {230, 50, true, false},  {66, 50, true, true}, {70, 50, true, false},
                  {10, 150, false, true}, {201, 99, true, true}};
    for (auto pt : points) {
        EXPECT_EQ(ref_bg(p, 0, pt.x, pt.line) >= 0, pt.main_bg1) << pt.x << ", " << pt.line;
        EXPECT_EQ(ref_bg(p, 1, pt.x, pt.line) >= 0, pt.sub_set) << pt.x << ", " << pt.line;
        key(f, pt.x, pt.line, math_key(p, pt.x, pt.line, brightness), "colour math");
    }
}

void keys_math(const PpuState *p, const Frame &f) { keys_math_at(p, f, 15); }
void keys_brightness(const PpuState *p, const Frame &f) { keys_math_at(p, f, 8); }

// Sprites over mode 1's BG1 (nothing else on the main screen): a sprite
// pixel shows when BG1 is clear there, or in front of BG1 when its priority
// is 3, or 2 over a low BG1 tile (order OBJ3, BG1h, BG2h, OBJ2, BG1l, ...).
// For each drawn sprite, a pixel that only it covers, once over clear BG1
// and once over set BG1.
void keys_sprites_drawn(const PpuState *p, const Frame &f, const std::vector<int> &drawn)
{
    for (int n : drawn) {
        int done[2] = {0, 0};
        for (int line = 1; line <= 224 && (!done[0] || !done[1]); line++)
            for (int x = 0; x < 256 && (!done[0] || !done[1]); x++) {
                int v = ref_obj(p, n, x, line);
                if (v < 0)
                    continue;
                bool alone = true;
                for (int o : drawn)
                    if (o != n && ref_obj(p, o, x, line) >= 0)
                        alone = false;
                bool high = false;
                int bg = ref_bg(p, 0, x, line, &high);
                if (!alone || done[bg >= 0])
                    continue;
                done[bg >= 0] = 1;
                int prio = (p->oam[n * 4 + 3] >> 4) & 3;
                bool front = bg < 0 || prio == 3 || (prio == 2 && !high);
                key(f, x, line, out_cgram(p, front ? v : bg), front ? "sprite" : "BG1 over the sprite");
            }
        EXPECT_TRUE(done[0] || done[1]) << "sprite " << n << " shows nowhere";
    }
}

std::vector<int> sprite_range(int first, int last)
{
    std::vector<int> v;
    for (int n = first; n <= last; n++)
        v.push_back(n);
    return v;
}

void keys_sprites_grid(const PpuState *p, const Frame &f) { keys_sprites_drawn(p, f, sprite_range(0, 15)); }
void keys_sprites_8_16(const PpuState *p, const Frame &f)
{
    std::vector<int> drawn = sprite_range(0, 15);
    drawn.push_back(20); // partly off the left edge
    drawn.push_back(21); // partly off the right edge
    keys_sprites_drawn(p, f, drawn);
}
void keys_sprites_32_64(const PpuState *p, const Frame &f) { keys_sprites_drawn(p, f, sprite_range(0, 4)); }

// Band 1: 34 sprites on lines 21-28, the range limit keeps the first 32.
// Band 2: ten 32x32 sprites need 40 tiles on lines 81-112; drawing runs
// from the last listed and stops at the 35th tile, so sprite 41 keeps its
// first two columns (x 24-39) and sprite 40 none.
void keys_sprites_limits(const PpuState *p, const Frame &f, bool limits)
{
    std::vector<int> drawn = sprite_range(0, limits ? 31 : 33);
    for (int n = limits ? 42 : 40; n <= 49; n++)
        drawn.push_back(n);
    keys_sprites_drawn(p, f, drawn);
    transparent(ref_bg(p, 0, 224, 22), "BG1", 224, 22);
    key(f, 224, 22, out_cgram(p, limits ? 0 : opaque(ref_obj(p, 32, 224, 22), "sprite 32", 224, 22)),
        "the 33rd sprite of the line");
    transparent(ref_bg(p, 0, 8, 90), "BG1", 8, 90);
    key(f, 8, 90, out_cgram(p, limits ? 0 : opaque(ref_obj(p, 40, 8, 90), "sprite 40", 8, 90)), "past the tile limit");
    transparent(ref_bg(p, 0, 40, 90), "BG1", 40, 90);
    key(f, 40, 90, out_cgram(p, limits ? 0 : opaque(ref_obj(p, 41, 40, 90), "sprite 41", 40, 90)),
        "the third column of sprite 41");
    // a pixel of sprite 41's second column (x 32-39, clear of sprite 40)
    // over clear BG1
    bool found = false;
    for (int line = 81; line <= 112 && !found; line++)
        for (int x = 32; x < 40 && !found; x++) {
            if (ref_bg(p, 0, x, line) >= 0 || ref_obj(p, 41, x, line) < 0)
                continue;
            found = true;
            transparent(ref_obj(p, 40, x, line), "sprite 40", x, line);
            key(f, x, line, out_cgram(p, ref_obj(p, 41, x, line)), "the second column of sprite 41");
        }
    EXPECT_TRUE(found);
}
void keys_limits(const PpuState *p, const Frame &f) { keys_sprites_limits(p, f, true); }
void keys_no_limits(const PpuState *p, const Frame &f) { keys_sprites_limits(p, f, false); }

struct Scene {
    const char *name;
    void (*build)(PpuState *);
    void (*keys)(const PpuState *, const Frame &);
    uint32_t flags = PPU_RENDER_COMPOSITOR;
};

class PpuGolden : public PpuTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(PpuGolden, MatchesStoredPicture)
{
    const Scene &s = GetParam();
    Frame f;
    attach_frame(ppu, f, s.flags);
    s.build(ppu);
    draw_frame(ppu);
    std::string diff = check_golden(s.name, f);
    EXPECT_TRUE(diff.empty()) << s.name << ": " << diff;
    s.keys(ppu, f);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PpuGolden,
    ::testing::Values(Scene{"mode0_four_layers", scene_mode0, keys_mode0},
                      Scene{"mode1_bg3_priority", scene_mode1_bg3, keys_mode1_bg3},
                      Scene{"mode2_offset_per_tile", scene_mode2_opt, keys_mode2_opt},
                      Scene{"mode3_8bpp", scene_mode3_8bpp, keys_mode3},
                      Scene{"mode7_rotation", scene_mode7_rotation, keys_mode7},
                      Scene{"mode7_outside_transparent", scene_mode7_transparent, keys_mode7_outside},
                      Scene{"mode7_outside_tile0", scene_mode7_tile0, keys_mode7},
                      Scene{"mode7_outside_repeat", scene_mode7_repeat, keys_mode7},
                      Scene{"mode7_flip_mosaic", scene_mode7_flip_mosaic, keys_mode7_mosaic},
                      Scene{"mosaic_bg1", scene_mosaic, keys_mosaic},
                      Scene{"windows_logic", scene_windows_logic, keys_windows_logic},
                      Scene{"windows_invert_clip", scene_windows_invert, keys_windows_invert},
                      Scene{"math_add_sub", scene_math_add_sub, keys_math},
                      Scene{"math_add_half_sub", scene_math_add_half_sub, keys_math},
                      Scene{"math_sub_half_sub", scene_math_sub_half_sub, keys_math},
                      Scene{"math_sub_fixed", scene_math_sub_fixed, keys_math},
                      Scene{"math_add_half_fixed", scene_math_add_half_fixed, keys_math},
                      Scene{"math_window", scene_math_window, keys_math},
                      Scene{"brightness_8", scene_brightness, keys_brightness},
                      Scene{"sprites_8_16", scene_sprites_8_16, keys_sprites_8_16},
                      Scene{"sprites_16_32", scene_sprites_16_32, keys_sprites_grid},
                      Scene{"sprites_32_64", scene_sprites_32_64, keys_sprites_32_64},
                      Scene{"sprites_limits", scene_sprites_limits, keys_limits},
                      Scene{"sprites_no_limits", scene_sprites_limits, keys_no_limits,
                            PPU_RENDER_COMPOSITOR | PPU_RENDER_NO_SPRITE_LIMIT}),
    [](const ::testing::TestParamInfo<Scene> &i) { return std::string(i.param.name); });

struct FlagCase {
    uint32_t flags;
    uint8_t status;
};

class PpuSpriteLimitFlags : public PpuTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(PpuSpriteLimitFlags, ReportedAfterDraw)
{
    Frame f;
    attach_frame(ppu, f, GetParam().flags);
    scene_sprites_limits(ppu);
    draw_frame(ppu);
    EXPECT_EQ(rd(ppu, 0x213E), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Flags, PpuSpriteLimitFlags,
                         ::testing::Values(FlagCase{PPU_RENDER_COMPOSITOR, 0xC1},
                                           FlagCase{PPU_RENDER_COMPOSITOR | PPU_RENDER_NO_SPRITE_LIMIT, 0x01}));

} // namespace
