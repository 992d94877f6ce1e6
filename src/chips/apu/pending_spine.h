/* Runtime frame state the sound module reads (owned by the runtime spine). */
#ifndef ORVANE_CHIPS_APU_PENDING_SPINE_H
#define ORVANE_CHIPS_APU_PENDING_SPINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern uint32_t snes_frame;
extern uint64_t frame_start_clock;
extern uint64_t continuous_start_clock;
extern uint64_t frame_start_apu;
extern uint8_t continuous_apu;
extern uint8_t guest_sync_active;
extern uint8_t frame_exit_mode;
double snes_get_output_rate(void);
void snes_set_output_rate(uint32_t hz);

#ifdef __cplusplus
}
#endif
#endif
