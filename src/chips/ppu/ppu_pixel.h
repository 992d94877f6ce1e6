/* Per-pixel renderer internals: the line context shared by the candidate
 * walk and the background pixel fetch. */
#ifndef ORVANE_CHIPS_PPU_PIXEL_H
#define ORVANE_CHIPS_PPU_PIXEL_H

#include "chips/ppu/ppu_render.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A background pixel: value 0 is transparent. */
typedef struct PpuBgPixel {
    uint8_t value;            /* pixel value (EXTBG: the low 7 bits) */
    uint8_t high;             /* tilemap priority bit (EXTBG: pixel bit 7) */
    uint8_t palette;          /* tilemap palette, also for transparent pixels */
    uint16_t colour;          /* BGR555 */
} PpuBgPixel;

/* One background layer's fixed inputs on a line. */
typedef struct PpuPixelLayer {
    uint8_t bpp;              /* 0: the mode has no such layer */
    uint8_t mosaic;           /* horizontal mosaic applies */
    uint8_t offset_per_tile;  /* BG3's map scrolls this layer's columns */
    uint8_t tsx, tsy;         /* tile shifts: columns, rows */
    uint8_t direct;           /* 8bpp pixels are direct colours */
    uint8_t hud;              /* a HUD box applies: columns [hud_s, hud_e) */
    int hud_s, hud_e;
    uint32_t char_base;       /* VRAM word address of the character data */
    int palette_base;         /* palette row of palette 0 */
    int opt_k;                /* screen column of the cached BG3 entries */
    uint16_t opt_eh, opt_ev;  /* BG3's entries for column opt_k */
} PpuPixelLayer;

/* One line's fixed inputs. */
typedef struct PpuPixelLine {
    PpuState *ppu;
    const uint16_t *vram;
    int line;
    int mode;
    int left, right;          /* margins of the line */
    int mosaic_size;          /* 1: off */
    int ymos[4];              /* line after vertical mosaic, per layer */
    int margin_ok[4];         /* the layer may show margins on this line */
    PpuSpans win[6];          /* window spans of BG1-BG4, OBJ, colour */
    int hires;                /* modes 5 and 6: 512 pixels per line */
    PpuPixelLayer layer[4];
    /* the last tile row decoded per layer: its key (VRAM address and bits
     * per pixel, 0 when empty) and its eight pixels, unflipped */
    uint32_t row_key[4];
    uint8_t row_px[4][8];
    /* bit n: layer n's pixels of the whole line are in px[n] (index x plus
     * PPU_LINE_ORIGIN), the same for both screens */
    uint8_t rows_ready;
    PpuBgPixel px[4][PPU_LINE_WIDTH];
    /* per screen (0 main, 1 sub): the mode's layer order without the layers
     * the screen does not show, with each candidate's layer; code 0 ends */
    uint8_t order[2][16];
    uint8_t order_layer[2][16];
} PpuPixelLine;

void ppu_pixel_line_setup(PpuPixelLine *pl, PpuState *ppu, int line);
/* Fills the per-layer inputs of a line (part of the line set-up). */
void ppu_pixel_layers_setup(PpuPixelLine *pl);
/* Fills px[n] of the enabled layers whose pixels do not depend on the
 * screen nor on a per-column lookup (no 512-pixel mode, mosaic,
 * offset-per-tile or HUD box): a tile row decoded once per 8 pixels. */
void ppu_pixel_bg_rows(PpuPixelLine *pl);
/* Fetches layer n (0-3) at screen x; screen 0 main, 1 sub. */
void ppu_pixel_bg(PpuPixelLine *pl, int n, int x, int screen, PpuBgPixel *out);
/* Mode 7 BG1 (ext 0) or the EXTBG layer (ext 1) at screen x. */
void ppu_pixel_mode7(const PpuPixelLine *pl, int ext, int x, PpuBgPixel *out);
/* Whether span list s masks screen x. */
int ppu_spans_masked(const PpuSpans *s, int x);

#ifdef __cplusplus
}
#endif
#endif
