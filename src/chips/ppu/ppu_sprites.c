/* Sprite pass of one line: evaluation with the 32-sprite range limit, drawing
 * with the 34-tile limit into the sprite line buffer; sprite tracking. */
#include "chips/ppu/ppu_render.h"
#include "chips/ppu/ppu_tile_row.h"

#include <string.h>

/* Turns sprite memory into the pixels of one scan line. ppu_draw_sprites walks the sprites that
   have a row on the line, starting from the one the OAM address selects, lists at most 32 unless
   the limits are off, and has draw_listed paint them back to front, so the first listed ends on
   top. A cached bitmap of sprites per line keeps that walk short. sink_put routes each opaque
   pixel to the sprite buffer, the OBJ plane or both. Movement tracking is separate and does its
   work once per frame. */
static const uint8_t k_sizes[8][2] = {
    {8, 16}, {8, 32}, {8, 64}, {16, 32}, {16, 64}, {32, 64}, {16, 32}, {16, 32},
};

/* The two high-table bits of sprite n: bit 0 X bit 8, bit 1 large size. */
static int sprite_hi(const PpuState *ppu, int n) { return (ppu->oam_hi[n >> 2] >> ((n & 3) * 2)) & 3; }

/* Nine-bit X: low byte 0x10 with the high-table bit set gives 0x110, or 272. */
static int sprite_x9(const PpuState *ppu, int n) { return ppu->oam[n * 4] | ((sprite_hi(ppu, n) & 1) << 8); }

static int sprite_x(const PpuState *ppu, int n)
{
    return ppu_wide_sprite_x(ppu, n, sprite_x9(ppu, n), ppu->oam[n * 4 + 1]);
}

/* The top three bits of obsel pick a pair of sizes and the high table picks from it: obsel 0x60 is
   entry 3, so 16 or 32. */
static int sprite_size(const PpuState *ppu, int n)
{
    return k_sizes[(ppu->r.obsel >> 5) & 7][(sprite_hi(ppu, n) >> 1) & 1];
}

/* Where sprite pixels go: the sprite line buffer, and for the OBJ plane's
 * sprites on its lines its own buffer; with an overlay list, the order key
 * of each pixel's sprite. */
typedef struct SpriteSink {
    int plane_on;          /* the OBJ plane applies on this line */
    /* Sprites from plane_first, plane_count of them, within columns [plane_x0, plane_x1) go to the
       plane; plane_exclusive also keeps them out of line_obj. */
    int plane_first, plane_count, plane_x0, plane_x1, plane_exclusive;
    int keys;              /* keep order keys (overlay list present) */
    int first;             /* first sprite of the pass */
} SpriteSink;

static void sink_setup(PpuState *ppu, int line, int first, SpriteSink *k)
{
    const PpuPlaneRect *r = &ppu->plane_rect[PPU_PLANE_OBJ];
    k->plane_on = ppu_plane_applies(ppu, PPU_PLANE_OBJ, line + 1);
    k->plane_first = r->first;
    k->plane_count = r->count;
    k->plane_x0 = r->x0;
    k->plane_x1 = r->x1;
    k->plane_exclusive = r->flags & 1;
    k->keys = ppu->overlay != NULL;
    k->first = first;
    if (k->keys) {
        /* UINT64_MAX is above every key sink_put stores, so it marks a pixel without a sprite; a
           direct entry of 0 makes ppu_obj_direct_colour fall back to CGRAM. */
        for (int i = 0; i < PPU_LINE_WIDTH; i++) {
            ppu->overlay_direct[i] = 0;
            ppu->overlay_key[i] = UINT64_MAX;
        }
    }
}

static void sink_put(PpuState *ppu, const SpriteSink *k, int n, int x, uint16_t entry)
{
    int i = x + PPU_LINE_ORIGIN;
    /* Masking makes one compare test both ends: with plane_first 120, sprite 119 becomes 255 and
       fails a small count. */
    if (k->plane_on && ((n - k->plane_first) & 0xFF) < k->plane_count && x >= k->plane_x0 && x < k->plane_x1) {
        ppu->plane_line[PPU_PLANE_OBJ][i] = entry;
        if (k->plane_exclusive)
            return;
    }
    ppu->line_obj[i] = entry;
    if (k->keys) {
        /* The upper half holds the place in evaluation order, lower being in front: with first 10,
           sprite 10 gets 0 and sprite 9 gets 127. */
        ppu->overlay_key[i] = (uint64_t)((n - k->first) & 0x7F) << 32;
        ppu->overlay_direct[i] = 0;
    }
}

/* Draws the listed sprites, last listed first, with the tile limit. */
static int draw_listed(PpuState *ppu, int line, const uint8_t *listed, int count, int limits, const SpriteSink *sink)
{
    int left = ppu->margin_left, right = ppu->margin_right;
    int obj_interlace = (ppu->r.setini >> 1) & 1;
    const uint16_t *vram = ppu_vram_view(ppu);
    uint32_t name_base = (uint32_t)(ppu->r.obsel & 7) * 8192u;
    /* The second tile table starts one to four blocks of 4096 words after the first: obsel 0x0A
       gives 16384 and 24576. */
    uint32_t second_base = name_base + (uint32_t)(((ppu->r.obsel >> 3) & 3) + 1) * 4096u;
    int tiles = 0, any = 0;
    /* Later writes overwrite earlier ones, so going backwards puts the first listed in front. It
       also means that the tile limit drops the first listed sprites, not the last. */
    for (int j = count - 1; j >= 0; j--) {
        int n = listed[j];
        int size = sprite_size(ppu, n);
        int x = sprite_x(ppu, n);
        int y = ppu->oam[n * 4 + 1];
        int tile = ppu->oam[n * 4 + 2];
        int attr = ppu->oam[n * 4 + 3];
        int r = (line - y) & 0xFF;
        /* Each line steps two sprite rows and the field picks which: the fourth line shows row 7
           in field 0 and row 6 in field 1. */
        if (obj_interlace)
            r = 2 * r + (1 - (ppu->interlace_field & 1));
        if (attr & 0x80)
            r = size - 1 - r;
        uint32_t base = (attr & 1) ? second_base : name_base;
        int pal = (attr >> 1) & 7;
        int prio = (attr >> 4) & 3;
        int hflip = (attr >> 6) & 1;
        /* Layer entry: priority in the top four bits, 4 or 6 in bits 8-11 for palettes 4-7 or 0-3,
           CGRAM index below. Priority 3 with palette 5 gives 0xE4D0; adding a pixel of 1-15 cannot
           carry out of the low byte. */
        uint16_t value = (uint16_t)(((2 + 4 * prio) << 12) | ((pal >= 4 ? 4 : 6) << 8) | (0x80 + pal * 16));
        int columns = size / 8;
        int min_x = ppu_wide_edge_rule(ppu, n) ? 0 : -left;
        for (int cs = 0; cs < columns; cs++) {
            int sx = x + 8 * cs;
            /* Columns wholly outside the margins are skipped before the count, so they use up none
               of the 34 tiles. */
            if (sx <= -left - 8 || sx >= 256 + right)
                continue;
            if (++tiles >= 35 && limits) {
                ppu->time_over = 1;
                return any;
            }
            int c = hflip ? columns - 1 - cs : cs;
            /* The column wraps within its row of 16 tiles: tile 0x1F with c 1 reads 0x10, not
               0x20. */
            int tileno = (tile & 0xF0) + 16 * (r / 8) + ((tile + c) & 15);
            uint32_t addr = (base + 16u * (uint32_t)tileno + (uint32_t)(r & 7)) & 0x7FFF;
            uint8_t row[8];
            ppu_decode_tile_row(vram, addr, 4, hflip, row);
            for (int px = 0; px < 8; px++) {
                int p = row[px];
                int xx = sx + px;
                if (!p || xx < min_x || xx >= 256 + right)
                    continue;
                sink_put(ppu, sink, n, xx, (uint16_t)(value + p));
                any = 1;
            }
        }
    }
    return any;
}

/* The pair of sprite bits of `line`: rebuilt when OAM, the size setting or
 * the interlace differ from what the rows were built from. */
static const uint64_t *sprites_near(PpuState *ppu, int line, int obj_interlace)
{
    const uint8_t *sizes = k_sizes[(ppu->r.obsel >> 5) & 7];
    /* Bit 7 is set in every key, so the zero that ppu_reset leaves never matches and the first
       call builds the rows. */
    uint8_t key = (uint8_t)(0x80 | obj_interlace << 3 | ((ppu->r.obsel >> 5) & 7));
    if (ppu->sprite_rows_key != key || memcmp(ppu->sprite_rows_oam, ppu->oam, sizeof ppu->sprite_rows_oam) != 0 ||
        memcmp(ppu->sprite_rows_oam_hi, ppu->oam_hi, sizeof ppu->sprite_rows_oam_hi) != 0) {
        memset(ppu->sprite_rows, 0, sizeof ppu->sprite_rows);
        for (int n = 0; n < 128; n++) {
            int y = ppu->oam[n * 4 + 1];
            int size = sizes[(sprite_hi(ppu, n) >> 1) & 1];
            int height = obj_interlace ? size / 2 : size;
            for (int row = 0; row < height; row++)
                ppu->sprite_rows[(y + row) & 0xFF][n >> 6] |= 1ull << (n & 63);
        }
        memcpy(ppu->sprite_rows_oam, ppu->oam, sizeof ppu->sprite_rows_oam);
        memcpy(ppu->sprite_rows_oam_hi, ppu->oam_hi, sizeof ppu->sprite_rows_oam_hi);
        ppu->sprite_rows_key = key;
    }
    return ppu->sprite_rows[line & 0xFF];
}

/* The first i >= from (in evaluation order, sprite (first + i) & 127)
 * whose bit is set in `near`; 128 when there is none. */
static int next_near(const uint64_t *near, int first, int from)
{
    for (int i = from; i < 128;) {
        int n = (first + i) & 127;
        uint64_t bits = near[n >> 6] >> (n & 63);
        /* The last word read can hold sprites already passed. With first 10, i 118 is sprite 0; a
           hit on sprite 12 would be i 130, which was visited as i 2, so the search ends. */
        if (bits)
            return i + __builtin_ctzll(bits) < 128 ? i + __builtin_ctzll(bits) : 128;
        i += 64 - (n & 63);
    }
    return 128;
}

int ppu_draw_sprites(PpuState *ppu, int line)
{
    int limits = !(ppu->render_flags & PPU_RENDER_NO_SPRITE_LIMIT);
    /* With bit 7 of oamaddh set, evaluation starts at the sprite the OAM address points to:
       oamaddl 0x15 gives sprite 10. */
    int first = (ppu->r.oamaddh & 0x80) ? (ppu->r.oamaddl & 0xFE) / 2 : 0;
    int obj_interlace = (ppu->r.setini >> 1) & 1;
    int left = ppu->margin_left;
    uint8_t listed[128];
    int count = 0;

    /* only the sprites one of whose rows is this line */
    const uint64_t *near = sprites_near(ppu, line, obj_interlace);
    for (int i = next_near(near, first, 0); i < 128; i = next_near(near, first, i + 1)) {
        int n = (first + i) & 127;
        int size = sprite_size(ppu, n);
        int x = sprite_x(ppu, n);
        /* Only the left side is tested, so a sprite beyond the right margin still takes one of the
           32 places. */
        if (x + size <= -left)
            continue;
        if (x + size <= 0 && ppu_wide_edge_rule(ppu, n))
            continue;
        if (limits && count == 32) {
            ppu->range_over = 1;
            break;
        }
        listed[count++] = (uint8_t)n;
    }

    SpriteSink sink;
    sink_setup(ppu, line, first, &sink);
    int any = draw_listed(ppu, line, listed, count, limits, &sink);
    /* Runs last, when overlay_key already holds the order of the sprites drawn above. */
    if (ppu->overlay && ppu_draw_overlay_sprites(ppu, line, first))
        any = 1;
    return any;
}

void ppu_update_sprite_tracking(PpuState *ppu, int line)
{
    /* A line number lower than the previous one means a new frame, so the loop below runs on the
       first call of each frame only. */
    int first_line = ppu->track_line == -1 || line < ppu->track_line;
    ppu->track_line = (int16_t)line;
    if (!first_line || !ppu->track_on)
        return;
    for (int n = 0; n < 128; n++) {
        int hi = sprite_hi(ppu, n);
        uint32_t attr_word = (uint32_t)ppu->oam[n * 4 + 2] | ((uint32_t)ppu->oam[n * 4 + 3] << 8);
        /* Size, attributes, tile and Y identify a sprite from frame to frame. X is left out
           because its change is what gets measured. */
        uint32_t key = ((uint32_t)((hi >> 1) & 1) << 24) | (attr_word << 8) | ppu->oam[n * 4 + 1];
        int x = ppu_wide_sprite_right_x(ppu, n, sprite_x9(ppu, n));
        uint8_t bit = (uint8_t)(1u << (n & 7));
        if ((ppu->track_seen[n >> 3] & bit) && ppu->track_key[n] == key) {
            int dx = x - ppu->track_x[n];
            /* A move of 1-31 pixels sets the countdown to 4; standing still or a longer jump
               lowers it by one, so it reaches 0 after four such frames. */
            if (dx == 0 || dx > 31 || dx < -31) {
                if (ppu->track_countdown[n])
                    ppu->track_countdown[n]--;
            } else {
                ppu->track_countdown[n] = 4;
            }
        } else {
            ppu->track_countdown[n] = 0;
            ppu->track_seen[n >> 3] |= bit;
        }
        ppu->track_x[n] = (int16_t)x;
        ppu->track_key[n] = key;
    }
}
