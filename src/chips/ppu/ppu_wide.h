/* Widescreen margins: the hints the title's code writes, the extended
 * background layers that remember scrolled-past tilemap columns, and the
 * margin rules the drawers ask about. Plain C records, fixed field order. */
#ifndef ORVANE_CHIPS_PPU_WIDE_H
#define ORVANE_CHIPS_PPU_WIDE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Per-layer arrays hold BG1-BG4. A line range [start, end) applies only when
 * start < end. Everything 0 means: margins show the native extension. */
typedef struct PpuWideHints {
    uint8_t hud_flags;            /* bit 7 HUD mode; bits 0-6 BG3 HUD band end line */
    uint8_t hud_left;             /* x below it is the left HUD part */
    uint8_t hud_right;            /* x at or above it (below 256) is the right HUD part */
    uint8_t hud_sprite1_first, hud_sprite1_count;
    uint8_t hud_sprite_band_end;  /* sprite Y below it, or 224 and above: HUD line (0: none) */
    uint8_t hud_sprite2_first, hud_sprite2_count;
    uint8_t bg3_margin_start;     /* BG3 shows margins from this line on; 0: never */
    uint8_t margin_layer_mask;    /* not 0: only these layers may show margins */
    uint8_t blank_mask;
    uint8_t mirror_mask;
    uint8_t wrap_mask;
    uint8_t blank_start[4], blank_end[4];
    uint8_t wrap_start[4], wrap_end[4];
    uint8_t stretch_start[4], stretch_end[4];
    uint8_t hud_box1_start[4], hud_box1_end[4];
    uint8_t hud_box2_start[4], hud_box2_end[4];
    uint8_t hud_box1_x0[4], hud_box1_x1[4];
    uint8_t hud_box2_x0[4], hud_box2_x1[4];
    uint8_t scroll_left[4], scroll_right[4];
    uint8_t mirror1_start[4], mirror1_end[4];
    uint8_t mirror2_start[4], mirror2_end[4];
    uint16_t mirror_x0_1[4], mirror_x0_2[4], mirror_x1_1[4], mirror_x1_2[4];
    uint8_t remap_start[6][4], remap_end[6][4], remap_count[6][4];
    int16_t remap_items[6][4][8][4];  /* source x0, source x1, target x0, target x1 */
    uint8_t clip_left[4], clip_right[4];
    uint8_t window_ext_mask;      /* layers whose windows widen into the margins */
    uint8_t window_ext_flags;     /* bit 0 window 1, bit 1 window 2 */
} PpuWideHints;

/* One repeat-detection row of an extended layer. */
typedef struct WideBgRepeatRow {
    uint8_t valid;
    uint8_t first_column;
    uint8_t period;
} WideBgRepeatRow;

/* Extended background layer (BG1 or BG2); all fields are the title's. */
typedef struct WideBgLayer {
    uint8_t enabled;
    uint8_t wide_tilemap;         /* the tilemap is 64 columns wide */
    uint8_t repeat_fill;
    int32_t scroll_direction;     /* sign used */
    uint8_t tile_shift;           /* 0 means 3 */
    int32_t world_x;              /* world X of screen x 0, pixels */
    int32_t world_y;              /* world Y reference, pixels */
    int32_t reference_scroll;     /* vertical scroll that goes with world_y */
    uint16_t tilemap_address;     /* VRAM word address */
    uint16_t *world;              /* 512 rows x 4,096 columns */
    uint8_t *presence;            /* one bit per world cell */
    uint8_t *stale;               /* one bit per world cell, may be null */
    int32_t fill_entry;           /* entry + 1; 0 none */
    uint8_t vertical_mode;
    int32_t stamps_on;
    uint8_t *stamps;              /* one byte per world cell */
    const uint16_t *repeat_vram;  /* VRAM as the repeat detection sees it */
    WideBgRepeatRow repeat_cache[32];
} WideBgLayer;

#define WIDEBG_WORLD_COLUMNS 4096
#define WIDEBG_WORLD_ROWS 512

/* Outcome counts of the extended fetch, per layer and side (0 left, 1 right). */
typedef struct WideBgStats {
    uint32_t world_hits[2];
    uint32_t world_misses[2];
    uint32_t repeat_fills[2];
    uint32_t fill_entries[2];
    uint32_t vram_fallbacks[2];
} WideBgStats;

extern WideBgLayer g_widebg[2];
extern WideBgStats g_widebg_stats[2];
/* Per-thread switch, off by default: when on, the drawers of this thread do
 * not consult the extended layers. */
void ppu_widebg_set_fetch_off(int off);
int ppu_widebg_fetch_off(void);

#define PPU_HUD_HOLE (-32768)

#ifdef __cplusplus
}
#endif
#endif
