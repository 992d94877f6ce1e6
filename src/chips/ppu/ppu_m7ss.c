/* Supersampled mode 7 plane: each screen pixel of a mode 7 line becomes n x n
 * samples of the playfield, composed like the frame; lines that cannot be
 * supersampled repeat the frame's own pixels. */
#include "chips/ppu/ppu_render.h"

#include <math.h>
#include <string.h>

/* Row k of line's n rows; bytes, as the pitch need not keep rows aligned. */
static uint8_t *ss_row(PpuState *ppu, int line, int n, int k)
{
    return (uint8_t *)ppu->m7ss_pixels + ((size_t)(line - 1) * (size_t)n + (size_t)k) * ppu->m7ss_pitch;
}

/* Decides whether supersample_line can reproduce the line. It handles one mode 7 layer with
   palette colours, so forced blank, direct colour, the second layer and active mosaic all fall
   back to repeated pixels. */
static int supersampled(const PpuState *ppu, int line, int n)
{
    const PpuRegs *r = &ppu->r;
    if (n <= 1 || (r->bgmode & 7) != 7 || (r->inidisp & 0x80) || (r->setini & 0x49) || (r->cgwsel & 1))
        return 0;
    if ((r->mosaic & 1) && (r->mosaic >> 4) > 0)
        return 0;
    if (ppu->wide_clip || (ppu->wide.hud_flags & 0x80))
        return 0;
    /* supersample_line writes no plane rows and merges none, so a plane in use on this line rules
       it out. */
    for (int p = 0; p < PPU_PLANE_COUNT; p++)
        if (ppu_plane_applies(ppu, p, line))
            return 0;
    return 1;
}

/* Turns each frame pixel into an n x n block: at n = 3, x = 10 fills columns 30 to 32 of all three
   rows. The caller must have checked that output exists and both pitches are wide enough. */
static void repeat_frame_row(PpuState *ppu, int line, int n, int width)
{
    const uint8_t *src = (const uint8_t *)ppu->output + (size_t)(line - 1) * ppu->pitch;
    for (int k = 0; k < n; k++) {
        uint8_t *dst = ss_row(ppu, line, n, k);
        for (int x = 0; x < width; x++)
            for (int j = 0; j < n; j++)
                memcpy(dst + ((size_t)x * n + j) * 4u, src + (size_t)x * 4u, 4);
    }
}

/* Playfield pixel at a position in pixels; 0 transparent. */
static uint8_t sample(const PpuState *ppu, const uint16_t *vram, double fx, double fy)
{
    /* Converting a NaN or an infinity to int is undefined, so such positions count as transparent. */
    if (!isfinite(fx) || !isfinite(fy))
        return 0;
    double ix = floor(fx), iy = floor(fy);
    int outside = ix < 0 || ix >= 1024 || iy < 0 || iy >= 1024;
    uint32_t tile;
    int px, py;
    /* With bit 7 of m7sel set the playfield does not wrap: outside it, bit 6 chooses between
       repeating tile 0 and transparency. With bit 7 clear, positions wrap at 1024. */
    if (outside && (ppu->r.m7sel & 0x80)) {
        if (!(ppu->r.m7sel & 0x40))
            return 0;
        tile = 0;
        /* fmod keeps the sign of its first operand, so 8 is added and the remainder taken again:
           -3 becomes 5. */
        px = (int)fmod(fmod(ix, 8.0) + 8.0, 8.0);
        py = (int)fmod(fmod(iy, 8.0) + 8.0, 8.0);
    } else {
        int cx = (int)fmod(fmod(ix, 1024.0) + 1024.0, 1024.0), cy = (int)fmod(fmod(iy, 1024.0) + 1024.0, 1024.0);
        /* The tile map is 128 tiles wide and sits in the low bytes of VRAM words, with the pixels
           in the high bytes. Position (10, 17) reads map word 2 * 128 + 1 = 257, then pixel 1 * 8
           + 2 = 10 of that tile. */
        tile = vram[((uint32_t)(cy >> 3) << 7) | (uint32_t)(cx >> 3)] & 0xFFu;
        px = cx & 7;
        py = cy & 7;
    }
    return (uint8_t)(vram[(tile * 64u + (uint32_t)py * 8u + (uint32_t)px) & 0x7FFF] >> 8);
}

static int on_screen(const PpuState *ppu, int layer, int screen, int line, int x)
{
    uint8_t en = (uint8_t)((screen ? ppu->r.ts : ppu->r.tm) & ppu_layer_mask);
    if (!(en & (1u << layer)))
        return 0;
    PpuSpans s;
    ppu_layer_spans(ppu, layer, line, screen, ppu->margin_left, ppu->margin_right, &s);
    /* A set mask bit hides the layer in that span, and a position in no span counts as hidden. */
    for (int i = 0; i < s.count; i++)
        if (x >= s.edge[i] && x < s.edge[i + 1])
            return !((s.mask >> i) & 1);
    return 0;
}

static void supersample_line(PpuState *ppu, int line, int n)
{
    const PpuRegs *r = &ppu->r;
    const uint16_t *vram = ppu_vram_view(ppu);
    int left = ppu->margin_left, right = ppu->margin_right;
    int32_t X0, Y0;
    ppu_mode7_line_start(ppu, line, &X0, &Y0);
    /* The matrix entries and the start position are fixed point with eight fraction bits, so
       0x0180 means 1.5. */
    double A = r->m7a / 256.0, B = r->m7b / 256.0, C = r->m7c / 256.0, D = r->m7d / 256.0;
    double sx = (r->m7sel & 1) ? -1.0 : 1.0, sy = (r->m7sel & 2) ? -1.0 : 1.0;
    /* A horizontal flip counts columns down from 255, so screen x = 0 samples column 255. */
    double ox = (r->m7sel & 1) ? 255.0 : 0.0;
    PpuSpans cw;
    ppu_window_spans(ppu, PPU_LAYER_COLOR, line, left, right, &cw);
    /* These two conditions must stay the same as in ppu_compose_line, or supersampled lines would
       differ in colour from the frame. */
    int use_sub = (r->cgwsel & 0x30) != 0x30 && (r->cgwsel & 2) && (r->cgadsub & 0x3F);
    int plain = r->fixed_color == 0 && !(r->cgadsub & 0x40) && !use_sub;
    for (int x = -left; x < 256 + right; x++) {
        int bg[2], obj[2];
        for (int s = 0; s < 2; s++) {
            bg[s] = on_screen(ppu, PPU_LAYER_BG1, s, line, x);
            obj[s] = on_screen(ppu, PPU_LAYER_OBJ, s, line, x);
        }
        int inside = 0;
        for (int i = 0; i < cw.count; i++)
            if (x >= cw.edge[i] && x < cw.edge[i + 1])
                inside = (cw.mask >> i) & 1;
        int clipsel = r->cgwsel >> 6, mathsel = r->cgwsel >> 4;
        /* Selector values: 0 never, 1 outside the window, 2 inside it, 3 everywhere. */
        int clip = (clipsel & 3) == 3 || ((clipsel & 3) == 1 && !inside) || ((clipsel & 3) == 2 && inside);
        int prevent = (mathsel & 3) == 3 || ((mathsel & 3) == 1 && !inside) || ((mathsel & 3) == 2 && inside);
        /* Sprites are not supersampled: one sprite entry serves all n x n samples of the pixel. */
        uint16_t o = ppu->line_obj[x + PPU_LINE_ORIGIN];
        for (int k = 0; k < n; k++) {
            uint8_t *dst = ss_row(ppu, line, n, k);
            /* Row k lies k/n of a line further down: at n = 2 the second row is offset by 0.5, or
               by -0.5 when flipped vertically. */
            double dy = sy * (double)k / n;
            for (int j = 0; j < n; j++) {
                double col = ox + sx * (x + (double)j / n);
                double fx = (X0 / 256.0) + A * col + B * dy;
                double fy = (Y0 / 256.0) + C * col + D * dy;
                uint8_t p = sample(ppu, vram, fx, fy);
                uint16_t v[2];
                for (int s = 0; s < 2; s++) {
                    /* Layer digit 0 in 0x5000 makes math_pixel treat the sample as BG1. A sprite
                       covers it only if its entry is larger. */
                    v[s] = (bg[s] && p) ? (uint16_t)(0x5000 + p) : PPU_BACKDROP;
                    if (obj[s] && o > v[s])
                        v[s] = o;
                }
                uint8_t out[4];
                ppu_math_pixel(ppu, x, v[0], v[1], use_sub, clip, !plain && !prevent, out);
                memcpy(dst + ((size_t)(x + left) * n + j) * 4u, out, 4);
            }
        }
    }
}

void ppu_m7ss_line(PpuState *ppu, int line)
{
    if (!ppu->m7ss_pixels || line < 1 || line > 224 || line > ppu->m7ss_last_line)
        return;
    /* A scale of 0 counts as 1, which also keeps the divisions by n valid. */
    int n = ppu->m7ss_scale ? ppu->m7ss_scale : 1;
    int width = 256 + ppu->margin_left + ppu->margin_right;
    if (ppu->m7ss_pitch < (uint32_t)width * 4u * (uint32_t)n || !ppu->output || ppu->m7ss_width != width ||
        ppu->pitch < (uint32_t)width * 4u) {
        /* When the buffers do not fit the current width, the line's rows are cleared over their
           full pitch so that no old picture stays there. */
        if (ppu->m7ss_pitch)
            for (int k = 0; k < n; k++)
                memset(ss_row(ppu, line, n, k), 0, ppu->m7ss_pitch);
        return;
    }
    if (supersampled(ppu, line, n))
        supersample_line(ppu, line, n);
    else
        repeat_frame_row(ppu, line, n, width);
}
