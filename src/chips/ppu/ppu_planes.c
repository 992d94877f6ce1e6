/* Layer planes and layer capture planes: outputs for the title's own
 * presentation code, filled on the lines the layer compositor draws. */
#include "chips/ppu/ppu_pixel.h"

#include <string.h>

/* Writes single layers into buffers beside the normal picture. ppu_plane_applies is the gate for a
   plane and line, ppu_plane_write_row turns a line of layer entries into brightness-scaled pixels,
   and ppu_plane_merge puts a plane's entries back into a line buffer. ppu_capture_planes_line
   works apart from these and fetches raw values through the per-pixel renderer's line context.
   Lines run from 1 to 224 and are stored as rows 0 to 223. */
int ppu_plane_applies(const PpuState *ppu, int plane, int line)
{
    if (plane < 0 || plane >= PPU_PLANE_COUNT || line < 1 || line > 224)
        return 0;
    const PpuPlaneRect *r = &ppu->plane_rect[plane];
    return ppu->plane_pixels[plane] && ppu->plane_pitch[plane] >= 4 && r->x0 < r->x1 && r->y0 < r->y1 &&
           line - 1 >= r->y0 && line - 1 < r->y1;
}

void ppu_planes_clear_rows(PpuState *ppu, int line)
{
    if (line < 1 || line > 224)
        return;
    for (int p = 0; p < PPU_PLANE_COUNT; p++)
        if (ppu->plane_pixels[p] && ppu->plane_pitch[p])
            memset((uint8_t *)ppu->plane_pixels[p] + (size_t)(line - 1) * ppu->plane_pitch[p], 0, ppu->plane_pitch[p]);
}

void ppu_plane_write_row(PpuState *ppu, int plane, int line, const uint16_t *buf)
{
    if (!ppu_plane_applies(ppu, plane, line))
        return;
    const PpuPlaneRect *r = &ppu->plane_rect[plane];
    int width = (int)(ppu->plane_pitch[plane] / 4);
    /* Columns count from the left edge of the 256-pixel picture, so a plane 400 pixels wide has x
       0 at pixel 72. */
    int pm = width > 256 ? (width - 256) / 2 : 0;
    int from = r->x0 > -pm ? r->x0 : -pm, to = r->x1 < width - pm ? r->x1 : width - pm;
    if (from < -PPU_LINE_ORIGIN)
        from = -PPU_LINE_ORIGIN;
    if (to > PPU_LINE_WIDTH - PPU_LINE_ORIGIN)
        to = PPU_LINE_WIDTH - PPU_LINE_ORIGIN;
    uint8_t *row = (uint8_t *)ppu->plane_pixels[plane] + (size_t)(line - 1) * ppu->plane_pitch[plane];
    const uint8_t *T = ppu->bright;
    for (int x = from; x < to; x++) {
        uint16_t e = buf[x + PPU_LINE_ORIGIN];
        uint8_t *px = row + (size_t)(x + pm) * 4u; /* bytes: the pitch need not keep rows aligned */
        /* The low byte is the colour index; 0 clears the pixel, alpha included. */
        if (!(e & 0xFF)) {
            memset(px, 0, 4);
            continue;
        }
        uint16_t c = ppu->cgram[e & 0xFF];
        if (plane == PPU_PLANE_OBJ)
            c = ppu_obj_direct_colour(ppu, x, e, c);
        px[0] = T[(c >> 10) & 31];
        px[1] = T[(c >> 5) & 31];
        px[2] = T[c & 31];
        px[3] = 0xFF;
    }
}

void ppu_plane_merge(const PpuState *ppu, int plane, uint16_t *buf, const PpuLayerDraw *d)
{
    const PpuPlaneRect *r = &ppu->plane_rect[plane];
    const uint16_t *src = ppu->plane_line[plane];
    int exclusive = r->flags & 1;
    for (int i = 0; i < PPU_LINE_WIDTH; i++) {
        uint16_t v = src[i];
        int x = i - PPU_LINE_ORIGIN;
        /* An exclusive plane keeps the entries inside its rectangle to itself; those outside still
           go into the line. */
        if (!v || (exclusive && x >= r->x0 && x < r->x1))
            continue;
        /* The top nibble tells which of the layer's two priorities v has, and so which threshold
           decides whether it covers buf. */
        uint16_t threshold = (v & 0xF000) == (d->value_hi & 0xF000) ? d->threshold_hi : d->threshold_lo;
        if (buf[i] < threshold)
            buf[i] = v;
    }
}

void ppu_capture_planes_line(PpuState *ppu, int line)
{
    int sel = ppu->capture_select;
    if ((sel != 1 && sel != 2) || line < 1 || line > 224)
        return;
    uint8_t *first = ppu->capture_plane[0][line - 1], *second = ppu->capture_plane[1][line - 1];
    memset(first, 0, 256);
    memset(second, 0, 256);
    PpuPixelLine pl;
    ppu_pixel_line_setup(&pl, ppu, line);
    for (int x = 0; x < 256; x++) {
        PpuBgPixel px;
        ppu_pixel_bg(&pl, sel - 1, x, 0, &px);
        /* Value 5 with palette 3 is stored as 0x35. */
        if (px.value)
            first[x] = (uint8_t)((px.value & 15) | (px.palette << 4));
        /* The second plane holds BG1's palettes whichever layer was selected. */
        ppu_pixel_bg(&pl, 0, x, 0, &px);
        second[x] = (uint8_t)(px.palette << 4);
    }
}
