/* Picture-processor frame entry points of the interpreter-only body;
 * declared here until the picture processor lands. */
#ifndef ORVANE_CORE_BRIDGE_PENDING_PPU_H
#define ORVANE_CORE_BRIDGE_PENDING_PPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PpuState;

void ppu_latch_overscan(struct PpuState *ppu);
void ppu_reload_oam_address(struct PpuState *ppu);
void ppu_capture_begin(struct PpuState *ppu);
void ppu_replay_begin(struct PpuState *ppu);
void ppu_replay_to_line(struct PpuState *ppu, int line);
int ppu_replay_take_hdma_enable(uint8_t *value);
void ppu_replay_end(struct PpuState *ppu);
void ppu_render_line(struct PpuState *ppu, int line);

#ifdef __cplusplus
}
#endif
#endif
