/* Picture-processor entry points the video output calls, declared here until
 * the picture processor lands. */
#ifndef ORVANE_HOST_PENDING_PPU_H
#define ORVANE_HOST_PENDING_PPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PpuState PpuState;

/* The one picture-processor record (none before the machine is built). */
extern PpuState *g_ppu;

void ppu_set_output(PpuState *ppu, void *pixels, uint32_t pitch, uint32_t render_flags);
void ppu_set_wide_margin(PpuState *ppu, int margin);

#ifdef __cplusplus
}
#endif
#endif
