/* Replaced when the picture processor lands: no record, nothing to hand over. */
#include "host/video/pending_ppu.h"

PpuState *g_ppu;

void ppu_set_output(PpuState *ppu, uint32_t *pixels, int pitch, uint32_t flags)
{
    (void)ppu;
    (void)pixels;
    (void)pitch;
    (void)flags;
}

void ppu_set_wide_margin(PpuState *ppu, int margin)
{
    (void)ppu;
    (void)margin;
}
