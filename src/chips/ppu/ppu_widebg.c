/* Extended background layers: tilemap columns that VRAM writes bring in are
 * remembered in the title's world table, and the margins of BG1 and BG2 fetch
 * from it (or from a detected repeat, a fill entry, or VRAM). */
#include "chips/ppu/ppu_render.h"

WideBgLayer g_widebg[2];
WideBgStats g_widebg_stats[2];

static _Thread_local uint8_t t_fetch_off;

void ppu_widebg_set_fetch_off(int off) { t_fetch_off = off ? 1 : 0; }
int ppu_widebg_fetch_off(void) { return t_fetch_off; }

/* C's % keeps the sign of the dividend; this gives 31 rather than -1 for -1 and 32. */
static inline int floor_mod(int a, int m)
{
    int r = a % m;
    return r < 0 ? r + m : r;
}

/* Tile shift of a record: 3 (8-pixel tiles) or 4; -1 for a value it cannot have. */
static int tile_shift(const WideBgLayer *L)
{
    int s = L->tile_shift ? L->tile_shift : 3;
    return (s == 3 || s == 4) ? s : -1;
}

/* A fresh word makes the cell present and no longer stale. world and presence must not be null,
   which the caller checks. */
static void mark_cell(WideBgLayer *L, int row, int col, uint16_t word)
{
    if (col < 0 || col >= WIDEBG_WORLD_COLUMNS || row < 0 || row >= WIDEBG_WORLD_ROWS)
        return;
    size_t idx = (size_t)row * WIDEBG_WORLD_COLUMNS + (size_t)col;
    L->world[idx] = word;
    L->presence[idx >> 3] |= (uint8_t)(1u << (idx & 7));
    if (L->stale)
        L->stale[idx >> 3] &= (uint8_t)~(1u << (idx & 7));
    if (L->stamps_on && L->stamps) {
        const PpuMachineLink *link = ppu_machine_link();
        int32_t frame = link && link->frame_number ? link->frame_number() : 0;
        /* Only the low eight bits of the frame number are kept, so stamps repeat after 256 frames. */
        L->stamps[idx] = (uint8_t)frame;
    }
}

void ppu_widebg_note_vram_write(uint16_t word_address, uint16_t word)
{
    for (int i = 0; i < 2; i++) {
        WideBgLayer *L = &g_widebg[i];
        int shift = tile_shift(L);
        if (!L->enabled || !L->world || !L->presence || shift < 0)
            continue;
        int d = (int)word_address - (int)L->tilemap_address;
        if (d < 0 || d >= (L->wide_tilemap ? 2048 : 1024))
            continue;
        int half = L->wide_tilemap && (d & 0x400) ? 1 : 0;
        /* f numbers the 32-tile pages of the world. In a 64-column map the halves alternate
           between even and odd pages, so a write to the half not under world_x belongs to the next
           page in scroll direction. With 8-pixel tiles and world_x 600, f is 2; a write to column
           5 of the right half goes to page 3, column 101, or page 1, column 37, when scrolling
           left. */
        int32_t f = L->world_x >> (shift + 5);
        if (L->wide_tilemap && half != (f & 1))
            f += L->scroll_direction < 0 ? -1 : 1;
        int64_t col = (int64_t)f * 32 + (d & 31);
        int32_t base = L->world_y >> shift;
        /* Picks the first row at or below the reference whose low five bits match the map row:
           base 30 and map row 2 give 30 + 4 = 34. */
        int64_t row = (int64_t)base + floor_mod(((d >> 5) & 31) - floor_mod(base, 32), 32);
        if (col >= 0 && col < WIDEBG_WORLD_COLUMNS && row >= 0 && row < WIDEBG_WORLD_ROWS)
            mark_cell(L, (int)row, (int)col, word);
    }
}

/* Tilemap word address of column col (0-63) of row r in layer n's map. */
static uint16_t map_cell(const PpuState *ppu, int n, int row, int col)
{
    /* Bit 0 of the register puts a second map 1,024 words on for columns 32-63; rows always wrap
       at 32. */
    uint8_t sc = ppu->r.bgsc[n];
    uint32_t a = (uint32_t)(sc >> 2) * 1024u + (uint32_t)((row & 31) * 32 + (col & 31));
    if ((sc & 1) && (col & 32))
        a += 1024;
    return (uint16_t)(a & 0x7FFF);
}

/* Period (4, 8 or 16 tiles) of the row's columns from c on; 0 when none. */
static int row_period(const PpuState *ppu, const uint16_t *vram, int n, int row, int c, int wrap)
{
    static const int k_periods[3] = {4, 8, 16};
    for (int i = 0; i < 3; i++) {
        int t = k_periods[i], fits = 1;
        /* Compares all pairs t apart within 32 columns. Shorter periods come first, so a uniform
           row reports 4. */
        for (int k = 0; k + t <= 31 && fits; k++)
            fits = vram[map_cell(ppu, n, row, (c + k) % wrap)] == vram[map_cell(ppu, n, row, (c + k + t) % wrap)];
        if (fits)
            return t;
    }
    return 0;
}

static int repeat_fill(const PpuState *ppu, WideBgLayer *L, int n, int shift, int X, int Y, uint16_t *entry)
{
    const uint16_t *vram = L->repeat_vram ? L->repeat_vram : ppu_vram_view(ppu);
    int wrap = (ppu->r.bgsc[n] & 1) ? 64 : 32;
    int c = (ppu->r.hofs[n] >> shift) & 63;
    int row = (Y >> shift) & 31;
    WideBgRepeatRow *rc = &L->repeat_cache[row];
    /* The period is worked out again only when the row is not valid or the first column has moved. */
    if (!rc->valid || rc->first_column != c) {
        rc->valid = 1;
        rc->first_column = (uint8_t)c;
        rc->period = (uint8_t)row_period(ppu, vram, n, row, c % wrap, wrap);
    }
    int t = rc->period;
    if (!t)
        return 0;
    /* Distance in tiles from the first screen column, modulo 64. The first 32 are refused, and the
       column just left of the screen is 63: with period 4 it takes the entry at c + 3. */
    int delta = floor_mod((X >> shift) - c, 64);
    if (delta < 32)
        return 0;
    *entry = vram[map_cell(ppu, n, row, (c + delta % t) % wrap)];
    return 1;
}

/* Tries the world table, then a repeating row, then the fill entry. A return of 0 leaves *entry
   unwritten, and the outcome is counted as a VRAM fallback. */
int ppu_widebg_fetch(const PpuState *ppu, int n, int x, int X, int Y, uint16_t *entry)
{
    if (n < 0 || n > 1 || t_fetch_off)
        return 0;
    WideBgLayer *L = &g_widebg[n];
    int shift = tile_shift(L);
    if (!L->enabled || shift < 0)
        return 0;
    WideBgStats *st = &g_widebg_stats[n];
    int side = x < 0 ? 0 : 1;
    int64_t wx = (int64_t)x + L->world_x;
    if (L->world && L->presence && wx >= 0) {
        /* The distance from the reference scroll wraps at 1,024 pixels. With world_y 512,
           reference 100 and Y 108, wy is 520, row 65 for 8-pixel tiles. In vertical_mode only the
           reference's offset within a tile is the base, so the same Y gives 4 + 8 = 12, row 1. */
        int32_t ybase = L->vertical_mode ? (L->reference_scroll & ((1 << shift) - 1)) : L->world_y;
        int64_t wy = (int64_t)ybase + ((Y - L->reference_scroll) & 0x3FF);
        int64_t col = wx >> shift, row = wy >> shift;
        if (col < WIDEBG_WORLD_COLUMNS && row >= 0 && row < WIDEBG_WORLD_ROWS) {
            size_t idx = (size_t)row * WIDEBG_WORLD_COLUMNS + (size_t)col;
            if (L->presence[idx >> 3] & (1u << (idx & 7))) {
                st->world_hits[side]++;
                *entry = L->world[idx];
                return 1;
            }
        }
        /* Counts absent cells and positions past the table, but not those left of world column 0. */
        st->world_misses[side]++;
    }
    if (L->repeat_fill && repeat_fill(ppu, L, n, shift, X, Y, entry)) {
        st->repeat_fills[side]++;
        return 1;
    }
    if (L->fill_entry) {
        st->fill_entries[side]++;
        *entry = (uint16_t)(L->fill_entry - 1);
        return 1;
    }
    st->vram_fallbacks[side]++;
    return 0;
}
