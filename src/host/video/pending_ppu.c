/* Replaced when the picture processor lands: no record, nothing to hand over. */
#include "host/video/pending_ppu.h"

PpuState *g_ppu;

void ppu_set_output(PpuState *ppu, void *pixels, uint32_t pitch, uint32_t render_flags)
{
    (void)ppu;
    (void)pixels;
    (void)pitch;
    (void)render_flags;
}

void ppu_set_wide_margin(PpuState *ppu, int margin)
{
    (void)ppu;
    (void)margin;
}
