/* Replaced when the sound module and picture processor land. */
#include "host/saves/pending_chips.h"

/* Gives the savestate functions of chips_glue.c bodies that touch no chip, so a program can link
   only one of the two. */
void savestate_dsp_ring_keep(void) {}
void savestate_dsp_ring_restore(void) {}
void ppu_reset_sprite_tracking(struct PpuState *ppu) { (void)ppu; }

/* Leaves the block as the caller had it, as the bridge and picture saves below also do. */
void savestate_apu_queue_save(uint8_t out[APU_QUEUE_SNAPSHOT_BYTES]) { (void)out; }
void savestate_apu_queue_load(const uint8_t in[APU_QUEUE_SNAPSHOT_BYTES]) { (void)in; }
void savestate_apu_pacing_get(uint64_t *io_at_tick, uint64_t *clock_at_tick) { *io_at_tick = 0; *clock_at_tick = 0; }
void savestate_apu_pacing_set(uint64_t io_at_tick, uint64_t clock_at_tick) { (void)io_at_tick; (void)clock_at_tick; }
/* Still sets the flag, so the caller reads a definite 0 rather than an unset value. */
void savestate_bridge_save(uint8_t out[BRIDGE_STATE_BYTES], uint8_t *interp_running) { (void)out; *interp_running = 0; }
void savestate_bridge_load(const uint8_t in[BRIDGE_STATE_BYTES], uint8_t interp_running) { (void)in; (void)interp_running; }
void savestate_ppu_host_save(uint8_t out[PPU_HOST_STATE_BYTES]) { (void)out; }
void savestate_ppu_host_load(const uint8_t in[PPU_HOST_STATE_BYTES]) { (void)in; }
