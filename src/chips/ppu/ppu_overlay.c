/* Overlay sprites: the title's list of direct-colour sprites, mixed with the
 * console's sprites of a line by order key ((order - first sprite) AND 0x7F,
 * then depth; the smaller key is in front; OAM sprites have depth 0). The
 * first sprite is the one the sprite pass starts from (OAM priority
 * rotation), so an order counts sprites the way the pass visits them. */
#include "chips/ppu/ppu_render.h"

static int record_ok(const PpuOverlaySprite *o)
{
    return o->pixels && o->width && o->height && o->stride >= o->width && o->priority <= 3 && o->order >= 0 &&
           o->depth != 0;
}

int ppu_draw_overlay_sprites(PpuState *ppu, int line, int first)
{
    int drew = 0;
    for (uint32_t i = 0; i < ppu->overlay_count; i++) {
        const PpuOverlaySprite *o = &ppu->overlay[i];
        if (!record_ok(o))
            continue;
        int64_t row = (int64_t)line - o->y;
        if (row < 0 || row >= o->height)
            continue;
        uint64_t key = ((uint64_t)((o->order - first) & 0x7F) << 32) | o->depth;
        uint16_t entry = (uint16_t)((o->priority << 14) | (o->colour_math ? 0x24C0 : 0x2680));
        const int16_t *src = o->pixels + (size_t)row * o->stride;
        int64_t from = o->x < -PPU_LINE_ORIGIN ? -PPU_LINE_ORIGIN : o->x;
        int64_t to = (int64_t)o->x + o->width;
        if (to > PPU_LINE_WIDTH - PPU_LINE_ORIGIN)
            to = PPU_LINE_WIDTH - PPU_LINE_ORIGIN;
        for (int64_t x = from; x < to; x++) {
            uint16_t px = (uint16_t)src[x - o->x];
            int k = (int)x + PPU_LINE_ORIGIN;
            if (!(px & 0x8000) || key >= ppu->overlay_key[k])
                continue;
            ppu->line_obj[k] = entry;
            ppu->overlay_direct[k] = px;
            ppu->overlay_key[k] = key;
            drew = 1;
        }
    }
    return drew;
}
