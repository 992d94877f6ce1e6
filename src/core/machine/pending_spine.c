/* Replaced when the runtime spine lands. */
#include "core/machine/pending_spine.h"

uint8_t frame_exit_mode;
uint8_t guest_sync_active;
void snes_set_cpu_block_reset_target(SnesCpuBlock *block) { (void)block; }
