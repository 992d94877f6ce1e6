/* Picture processor: registers, VRAM/CGRAM/OAM and their ports, latches,
 * reset, state chunk and host snapshot part. One record, one global link. */
#ifndef ORVANE_CHIPS_PPU_H
#define ORVANE_CHIPS_PPU_H

#include <stddef.h>
#include <stdint.h>

#include "chips/ppu/ppu_wide.h"
#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PPU_LINE_WIDTH 800    /* line buffer entries, x = -272 .. 527 */
#define PPU_LINE_ORIGIN 272   /* entry index of screen x = 0 */
#define PPU_MAX_MARGIN 272
#define PPU_STATE_CHUNK_SIZE 66664u
#define PPU_HOST_STATE_SIZE 920u

/* The 64-byte register block; offsets are part of the state format. */
typedef struct PpuRegs {
    uint8_t inidisp;       /* 0  $2100 */
    uint8_t obsel;         /* 1  $2101 */
    uint8_t oamaddl;       /* 2  $2102 */
    uint8_t oamaddh;       /* 3  $2103 */
    uint8_t bgmode;        /* 4  $2105 */
    uint8_t mosaic;        /* 5  $2106 */
    uint8_t bgsc[4];       /* 6  $2107-$210A */
    uint8_t bg12nba;       /* 10 $210B */
    uint8_t bg34nba;       /* 11 $210C */
    uint8_t m7sel;         /* 12 $211A */
    uint8_t setini;        /* 13 $2133 */
    uint16_t hofs[4];      /* 14 10 bits */
    uint16_t vofs[4];      /* 22 10 bits */
    int16_t m7a, m7b, m7c, m7d; /* 30 */
    uint16_t m7x, m7y;     /* 38 13 bits */
    uint16_t m7hofs, m7vofs; /* 42 13 bits */
    uint16_t fixed_color;  /* 46 BGR555 */
    uint8_t wsel[3];       /* 48 W12SEL, W34SEL, WOBJSEL */
    uint8_t wsel_pad;      /* 51 always 0 */
    uint8_t wh[4];         /* 52 WH0-WH3 */
    uint8_t wbglog;        /* 56 */
    uint8_t wobjlog;       /* 57 */
    uint8_t tm, ts, tmw, tsw; /* 58-61 */
    uint8_t cgadsub;       /* 62 $2131 */
    uint8_t cgwsel;        /* 63 $2130 */
} PpuRegs;

/* One overlay sprite of the title's list: i16 pixels row by row; a pixel with
 * bit 15 set is drawn with its low 15 bits as a BGR555 colour. */
typedef struct PpuOverlaySprite {
    int32_t x, y;
    uint16_t width, height;
    uint16_t stride;              /* pixels per row; below width: skipped */
    uint8_t priority;             /* 0-3; above: skipped */
    uint8_t colour_math;          /* not 0: layer code 4, else 6 */
    int8_t order;                 /* negative: skipped */
    uint32_t depth;               /* 0: skipped */
    const int16_t *pixels;
} PpuOverlaySprite;

/* Rectangle of a layer plane: screen x in [x0, x1), line - 1 in [y0, y1);
 * flags bit 0: exclusive (the layer leaves the frame there). The OBJ plane
 * takes the sprites first .. first + count - 1. */
typedef struct PpuPlaneRect {
    int16_t x0, x1;
    int16_t y0, y1;
    uint8_t flags;
    uint8_t first, count;
} PpuPlaneRect;

enum { PPU_PLANE_BG1, PPU_PLANE_BG2, PPU_PLANE_BG3, PPU_PLANE_BG4, PPU_PLANE_OBJ, PPU_PLANE_COUNT };

/* Render flags set by the video output. */
#define PPU_RENDER_COMPOSITOR 0x01u
#define PPU_RENDER_NO_SPRITE_LIMIT 0x08u

typedef struct PpuState {
    PpuRegs r;

    /* VRAM port */
    uint16_t vram_addr;
    uint8_t vram_inc_high;   /* VMAIN bit 7 */
    uint8_t vram_remap;      /* 0-3 */
    uint8_t vram_step;       /* 1, 32 or 128 */
    uint16_t vram_prefetch;
    /* CGRAM port */
    uint8_t cg_addr, cg_flip, cg_latch;
    /* OAM port */
    uint8_t oam_addr, oam_high, oam_flip, oam_latch;
    /* sprite overflow */
    uint8_t time_over, range_over;
    /* scroll and mode 7 latches */
    uint8_t bg_latch, hofs_latch;
    uint8_t mosaic_start;
    uint8_t m7_latch;
    uint8_t interlace_field, overscan, interlace;
    /* counter latch */
    uint16_t hlatch, vlatch;
    uint8_t hflip, vflip, counters_latched;

    /* widescreen margins, each at most 272 */
    uint16_t margin_left, margin_right, margin_widest;
    PpuWideHints wide;
    void *wide_clip;              /* title's clip switch: clip columns on when set */

    /* sprite edge rule */
    uint8_t edge_clip;
    uint8_t edge_exempt[16];      /* bit n & 7 of byte n / 8 for sprite n */
    uint8_t right_list_on;
    uint8_t right_list[16];

    /* sprite tracking */
    uint8_t track_on;
    int16_t track_line;
    int16_t track_x[128];
    uint32_t track_key[128];
    uint8_t track_seen[16];
    uint8_t track_countdown[128];

    /* output */
    void *output;
    uint32_t pitch;          /* bytes */
    uint32_t render_flags;
    const uint16_t *vram_override; /* 32,768 words read instead of VRAM when set */

    /* render caches */
    uint8_t bright_cache;
    uint8_t mosaic_cache;
    uint8_t line_has_sprites;
    uint8_t bright[127];
    /* CGRAM through brightness as output words (bytes B, G, R, 0), and the
     * CGRAM and brightness they were built from */
    uint8_t palette_bright;
    uint8_t palette_valid;
    uint16_t palette_cgram[256];
    uint32_t palette[256];
    /* sprites whose rows meet each line (bit n of a line's pair: the line is
     * one of sprite n's rows), and the OAM, size setting and interlace they
     * were built from (sprite_rows_key 0: not built) */
    uint8_t sprite_rows_key;
    uint8_t sprite_rows_oam[512];
    uint8_t sprite_rows_oam_hi[32];
    uint64_t sprite_rows[256][2];
    uint8_t mosaic_table[256];
    uint16_t line_main[PPU_LINE_WIDTH];
    uint16_t line_sub[PPU_LINE_WIDTH];
    uint16_t line_obj[PPU_LINE_WIDTH];
    uint16_t line_scratch[PPU_LINE_WIDTH]; /* margin fills: the layer alone */
    uint16_t line_fill[PPU_LINE_WIDTH];    /* margin fills: the rebuilt line */
    /* overlay sprite list (null: none) and its per-x state of the line */
    const PpuOverlaySprite *overlay;
    uint32_t overlay_count;
    uint16_t overlay_direct[PPU_LINE_WIDTH]; /* bit 15: direct colour in use */
    uint64_t overlay_key[PPU_LINE_WIDTH];
    /* layer planes: 32-bit pixels (blue, green, red, 0xFF; 0 transparent),
     * 224 rows of pitch bytes; pointers and pitches outlive a reset */
    uint32_t *plane_pixels[PPU_PLANE_COUNT];
    uint32_t plane_pitch[PPU_PLANE_COUNT];
    PpuPlaneRect plane_rect[PPU_PLANE_COUNT];
    uint16_t plane_line[PPU_PLANE_COUNT][PPU_LINE_WIDTH];
    /* supersampled mode 7 plane (settings outlive a reset) */
    uint32_t *m7ss_pixels;
    uint32_t m7ss_pitch;          /* bytes per row */
    uint16_t m7ss_width;          /* must be 256 + 2 x margin */
    uint16_t m7ss_last_line;
    uint8_t m7ss_scale;
    /* layer capture planes: 1 BG1, 2 BG2, 0 off */
    uint8_t capture_select;
    uint8_t capture_plane[2][224][256];
    /* mode 7 line start of the per-pixel renderer, 1/256 pixel units */
    int32_t m7_line_x, m7_line_y;

    uint32_t vram_changes;
    uint32_t oam_changes;

    /* memories, together in this order */
    uint16_t cgram[256];
    uint8_t oam[512];
    uint8_t oam_hi[32];
    uint16_t vram[32768];
} PpuState;

/* The PPU part of the host snapshot block; 920 bytes. */
typedef struct PpuHostState {
    uint8_t oam_addr;
    uint8_t oam_high;
    uint8_t oam_flip;
    uint8_t oam_latch;
    int16_t track_line;
    int16_t track_x[128];
    uint8_t pad[2];
    uint32_t track_key[128];
    uint8_t track_seen[16];
    uint8_t track_countdown[128];
} PpuHostState;

/* What the picture processor reads from the machine: its own PPU, the H/V
 * position, the last HDMAEN value, the frame number and whether the frame
 * is one nobody sees. The machine core's link is the default; a test may
 * install its own (null: no machine). */
typedef struct PpuMachineLink {
    PpuState *(*own_ppu)(void);
    int (*position)(uint16_t *h, uint16_t *v); /* 0 when no machine */
    uint8_t (*last_hdma_enable)(void);
    int32_t (*frame_number)(void);
    /* Non-zero while the frame being drawn is not shown (turbo's frames
     * between two shown ones, run-ahead's hidden frames): the line replay
     * runs and the sprite flags are kept, but no pixel is drawn. Null
     * (a test's link): every frame is shown. */
    uint8_t (*frame_hidden)(void);
} PpuMachineLink;

extern PpuState *g_ppu;
extern uint8_t ppu_layer_mask;        /* bit n allows layer n; 0x10 OBJ */
extern uint8_t ppu_capture_disabled;  /* nothing logged or captured when set */
extern void (*ppu_vram_write_hook)(uint32_t byte_address, uint8_t value);

void ppu_set_machine_link(const PpuMachineLink *link);
/* Back to the machine core's link after a test installed its own. */
void ppu_reset_machine_link(void);
const PpuMachineLink *ppu_machine_link(void);
/* The machine core's link, in use until another is set. */
extern const PpuMachineLink *const ppu_default_machine_link;

/* Write source tag: 0 CPU, 1 general DMA, 2 HDMA, 3 replay. */
enum { PPU_SRC_CPU = 0, PPU_SRC_DMA = 1, PPU_SRC_HDMA = 2, PPU_SRC_REPLAY = 3 };
void ppu_set_write_source(uint8_t tag);
uint8_t ppu_write_source(void);

/* Allocates and resets a PPU; the first one becomes g_ppu. */
PpuState *ppu_create(void);
void ppu_destroy(PpuState *ppu);

void ppu_write_register(PpuState *ppu, uint8_t reg, uint8_t value);
/* Runs of writes as a DMA makes them, with the same effect as writing the
 * values src[0], src[step], ... (step 0: one value repeated) one by one:
 * n writes of register reg, or alternately of first and second. */
void ppu_write_run(PpuState *ppu, uint8_t reg, const uint8_t *src, size_t n, size_t step);
void ppu_write_run_alternate(PpuState *ppu, uint8_t first, uint8_t second, const uint8_t *src, size_t n, size_t step);
uint8_t ppu_read_register(PpuState *ppu, uint8_t reg);
/* 16-bit write of recompiled code to $2118/$2119. */
void ppu_vram_write_word_direct(PpuState *ppu, uint16_t value);
/* Current VRAM word address ($2116/$2117). */
uint16_t ppu_vram_address(PpuState *ppu);

void ppu_reset(PpuState *ppu);
void ppu_serialize(PpuState *ppu, StateStream *s);
void ppu_set_output(PpuState *ppu, void *pixels, uint32_t pitch, uint32_t render_flags);
void ppu_set_wide_margin(PpuState *ppu, int margin);
void ppu_latch_overscan(PpuState *ppu);
void ppu_reload_oam_address(PpuState *ppu);
/* The port addresses, toggles and latches that last from one register
 * access to the next and are not in the state chunk (VRAM address, increment
 * and prefetch, CGRAM and OAM ports, scroll and mode 7 latches, counter
 * latches, overflow and interlace flags): 32 bytes of the machine's clock
 * record. Loading brings every value into the range its register allows. */
#define PPU_PORTS_BYTES 32
void ppu_ports_save(const PpuState *ppu, uint8_t out[PPU_PORTS_BYTES]);
void ppu_ports_load(PpuState *ppu, const uint8_t in[PPU_PORTS_BYTES]);

void ppu_host_state_save(const PpuState *ppu, PpuHostState *out);
void ppu_host_state_load(PpuState *ppu, const PpuHostState *in);
void ppu_reset_sprite_tracking(PpuState *ppu);

/* Extended background layers learn tilemap columns from VRAM word writes. */
void ppu_widebg_note_vram_write(uint16_t word_address, uint16_t word);

/* Rendering (lines 1-224 draw; line 0 clears the overflow flags). */
void ppu_render_line(PpuState *ppu, int line);
/* render 0 runs the sprite pass only (overflow flags), without drawing. */
void ppu_draw_line(PpuState *ppu, int line, int render);
void ppu_render_line_pixelwise(PpuState *ppu, int line);

#ifdef __cplusplus
}
#endif
#endif
