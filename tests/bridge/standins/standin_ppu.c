/* Replaced when the picture processor lands: nothing is captured or drawn. */
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"

/* Satisfies the linker with empty bodies that never dereference the PpuState pointer.
   ppu_replay_take_hdma_enable returns 0 and leaves *value unwritten, so a caller may use that byte
   only after a nonzero return. */
void ppu_latch_overscan(struct PpuState *ppu) { (void)ppu; }
void ppu_reload_oam_address(struct PpuState *ppu) { (void)ppu; }
void ppu_capture_begin(struct PpuState *ppu) { (void)ppu; }
void ppu_replay_begin(struct PpuState *ppu) { (void)ppu; }
void ppu_replay_to_line(struct PpuState *ppu, int line) { (void)ppu; (void)line; }
int ppu_replay_take_hdma_enable(uint8_t *value) { (void)value; return 0; }
void ppu_replay_end(struct PpuState *ppu) { (void)ppu; }
void ppu_render_line(struct PpuState *ppu, int line) { (void)ppu; (void)line; }
