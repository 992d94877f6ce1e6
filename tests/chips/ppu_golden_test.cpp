// Whole pictures built from VRAM, CGRAM and registers set in code, compared
// bit for bit with stored PNG pictures (ORVANE_UPDATE_GOLDEN=1 rewrites them).
#include <algorithm>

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

struct Scene {
    const char *name;
    void (*build)(PpuState *);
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
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PpuGolden,
    ::testing::Values(Scene{"mode0_four_layers", scene_mode0},
                      Scene{"mode1_bg3_priority", scene_mode1_bg3},
                      Scene{"mode2_offset_per_tile", scene_mode2_opt},
                      Scene{"mode3_8bpp", scene_mode3_8bpp},
                      Scene{"mode7_rotation", scene_mode7_rotation},
                      Scene{"mode7_outside_transparent", scene_mode7_transparent},
                      Scene{"mode7_outside_tile0", scene_mode7_tile0},
                      Scene{"mode7_outside_repeat", scene_mode7_repeat},
                      Scene{"mode7_flip_mosaic", scene_mode7_flip_mosaic},
                      Scene{"mosaic_bg1", scene_mosaic},
                      Scene{"windows_logic", scene_windows_logic},
                      Scene{"windows_invert_clip", scene_windows_invert},
                      Scene{"math_add_sub", scene_math_add_sub},
                      Scene{"math_add_half_sub", scene_math_add_half_sub},
                      Scene{"math_sub_half_sub", scene_math_sub_half_sub},
                      Scene{"math_sub_fixed", scene_math_sub_fixed},
                      Scene{"math_add_half_fixed", scene_math_add_half_fixed},
                      Scene{"math_window", scene_math_window},
                      Scene{"brightness_8", scene_brightness},
                      Scene{"sprites_8_16", scene_sprites_8_16},
                      Scene{"sprites_16_32", scene_sprites_16_32},
                      Scene{"sprites_32_64", scene_sprites_32_64},
                      Scene{"sprites_limits", scene_sprites_limits},
                      Scene{"sprites_no_limits", scene_sprites_limits, PPU_RENDER_COMPOSITOR | PPU_RENDER_NO_SPRITE_LIMIT}),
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
