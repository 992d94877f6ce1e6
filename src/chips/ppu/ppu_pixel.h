/* Per-pixel renderer internals: the line context shared by the candidate
 * walk and the background pixel fetch. */
#ifndef ORVANE_CHIPS_PPU_PIXEL_H
#define ORVANE_CHIPS_PPU_PIXEL_H

#include "chips/ppu/ppu_render.h"

#ifdef __cplusplus
extern "C" {
#endif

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
    /* the last tile row decoded per layer: its key (VRAM address and bits
     * per pixel, 0 when empty) and its eight pixels, unflipped */
    uint32_t row_key[4];
    uint8_t row_px[4][8];
} PpuPixelLine;

/* A background pixel: value 0 is transparent. */
typedef struct PpuBgPixel {
    uint8_t value;            /* pixel value (EXTBG: the low 7 bits) */
    uint8_t high;             /* tilemap priority bit (EXTBG: pixel bit 7) */
    uint8_t palette;          /* tilemap palette, also for transparent pixels */
    uint16_t colour;          /* BGR555 */
} PpuBgPixel;

void ppu_pixel_line_setup(PpuPixelLine *pl, PpuState *ppu, int line);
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
