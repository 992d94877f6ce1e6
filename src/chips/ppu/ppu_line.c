/* Line driver: per-line set-up (write log line, sprite tracking, mosaic and
 * brightness tables), the sprite pass and the choice of render path. */
#include "chips/ppu/ppu_capture.h"
#include "chips/ppu/ppu_render.h"

#include <string.h>

static void rebuild_brightness(PpuState *ppu, int b)
{
    for (int k = 0; k < 32; k++)
        ppu->bright[k] = (uint8_t)(((k << 3) | (k >> 2)) * b / 15);
    /* Entries 32 to 62 saturate, so the sum of two five-bit channels, at most 62, can index the
       table without a clamp. */
    for (int k = 32; k < 63; k++)
        ppu->bright[k] = ppu->bright[31];
    /* The second part, from entry 63, serves halved sums: a sum of 40 reads entry 103, which
       equals bright[20]. */
    for (int k = 0; k < 64; k++)
        ppu->bright[63 + k] = ppu->bright[k >> 1];
    ppu->bright_cache = (uint8_t)b;
}

static void rebuild_mosaic(PpuState *ppu)
{
    int size = (ppu->r.mosaic >> 4) + 1;
    if (size == ppu->mosaic_cache)
        return;
    /* Maps each row to the first row of its block: with size 4, row 6 gives 4. */
    for (int y = 0; y < 256; y++)
        ppu->mosaic_table[y] = (uint8_t)(y - y % size);
    ppu->mosaic_cache = (uint8_t)size;
}

void ppu_render_line(PpuState *ppu, int line)
{
    if (!ppu || line < 0 || line > 224)
        return;
    ppu_write_log_note_line(line);
    if (line == 0) {
        ppu->time_over = 0;
        ppu->range_over = 0;
        ppu->interlace_field ^= 1;
        return;
    }
    ppu_update_sprite_tracking(ppu, line);
    rebuild_mosaic(ppu);
    ppu->mosaic_start = 1;
    const PpuMachineLink *link = ppu_machine_link();
    int hidden = link && link->frame_hidden && link->frame_hidden();
    ppu_draw_line(ppu, line, !hidden);
}

void ppu_draw_line(PpuState *ppu, int line, int render)
{
    if (!ppu || line < 1 || line > 224)
        return;
    /* the title's code may write the margins: keep them inside the line buffers */
    if (ppu->margin_left > PPU_MAX_MARGIN)
        ppu->margin_left = PPU_MAX_MARGIN;
    if (ppu->margin_right > PPU_MAX_MARGIN)
        ppu->margin_right = PPU_MAX_MARGIN;
    if (ppu->margin_widest > PPU_MAX_MARGIN)
        ppu->margin_widest = PPU_MAX_MARGIN;
    int b = ppu->r.inidisp & 15;
    if (b != ppu->bright_cache)
        rebuild_brightness(ppu, b);
    /* Sizes run from 1 to 16, so a cache of 0 means the table was never built, as when this is
       called without ppu_render_line. */
    if (ppu->mosaic_cache == 0)
        rebuild_mosaic(ppu);

    int left = ppu->margin_left, right = ppu->margin_right;
    ppu_fill_backdrop(ppu->line_obj, left, right);
    if (ppu->plane_pixels[PPU_PLANE_OBJ])
        memset(ppu->plane_line[PPU_PLANE_OBJ], 0, sizeof ppu->plane_line[PPU_PLANE_OBJ]);
    /* Runs before the render test, so hidden frames still get their sprite pass; forced blank
       skips it. */
    ppu->line_has_sprites = (ppu->r.inidisp & 0x80) ? 0 : (uint8_t)ppu_draw_sprites(ppu, line - 1);
    if (!render)
        return;
    if ((ppu->render_flags & PPU_RENDER_COMPOSITOR) && ppu_compositor_draws(ppu))
        ppu_compose_line(ppu, line);
    else
        ppu_render_line_pixelwise(ppu, line);
    /* Must follow the frame row, which ppu_m7ss_line may copy. */
    if (ppu->m7ss_pixels)
        ppu_m7ss_line(ppu, line);
}

/* The compositor draws modes 0-3 and 7, but not direct colour nor mode 7's
 * second layer: lines using those take the per-pixel path. */
int ppu_compositor_draws(const PpuState *ppu)
{
    int mode = ppu->r.bgmode & 7;
    if (mode == 7 && (ppu->r.setini & 0x40))
        return 0;
    if ((mode == 3 || mode == 7) && (ppu->r.cgwsel & 1))
        return 0;
    return mode <= 3 || mode == 7;
}

uint8_t *ppu_output_row(PpuState *ppu, int line)
{
    uint32_t width = (uint32_t)ppu->margin_left + 256u + ppu->margin_right;
    /* The pitch must hold the margins too: without margins a row needs 1024 bytes. */
    if (!ppu->output || ppu->pitch < width * 4u)
        return NULL;
    return (uint8_t *)ppu->output + (size_t)(line - 1) * ppu->pitch;
}
