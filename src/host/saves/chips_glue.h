/* Chip entry points the save-state code calls. */
#ifndef ORVANE_HOST_SAVES_CHIPS_GLUE_H
#define ORVANE_HOST_SAVES_CHIPS_GLUE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps the S-DSP output ring aside across a snapshot load and puts it back. */
void savestate_dsp_ring_keep(void);
void savestate_dsp_ring_restore(void);

/* Host snapshot block parts owned by the sound module, the bridge and the
 * picture processor: each copies its fixed-size block to or from bytes. */
#define APU_QUEUE_SNAPSHOT_BYTES 16440
#define BRIDGE_STATE_BYTES 584
#define PPU_HOST_STATE_BYTES 920
void savestate_apu_queue_save(uint8_t out[APU_QUEUE_SNAPSHOT_BYTES]);
void savestate_apu_queue_load(const uint8_t in[APU_QUEUE_SNAPSHOT_BYTES]);
/* Pacing counters of the sound module: I/O count and CPU clock at the last tick. */
void savestate_apu_pacing_get(uint64_t *io_at_tick, uint64_t *clock_at_tick);
void savestate_apu_pacing_set(uint64_t io_at_tick, uint64_t clock_at_tick);
void savestate_bridge_save(uint8_t out[BRIDGE_STATE_BYTES], uint8_t *interp_running);
void savestate_bridge_load(const uint8_t in[BRIDGE_STATE_BYTES], uint8_t interp_running);
void savestate_ppu_host_save(uint8_t out[PPU_HOST_STATE_BYTES]);
void savestate_ppu_host_load(const uint8_t in[PPU_HOST_STATE_BYTES]);

#ifdef __cplusplus
}
#endif
#endif
