/* Runtime frame globals and registration the machine uses. */
#ifndef ORVANE_CORE_MACHINE_PENDING_SPINE_H
#define ORVANE_CORE_MACHINE_PENDING_SPINE_H

#include <stdint.h>

#include "core/machine/snes_machine.h"

#ifdef __cplusplus
extern "C" {
#endif

extern uint8_t frame_exit_mode;
extern uint8_t guest_sync_active;
/* The CPU register block that snes_reset_cpu_block resets. */
void snes_set_cpu_block_reset_target(SnesCpuBlock *block);

#ifdef __cplusplus
}
#endif
#endif
