/* Replaced when the runtime spine lands: plain zeroed frame state and the
 * default output rate. */
#include "chips/apu/pending_spine.h"

uint32_t snes_frame;
uint64_t frame_start_clock;
uint64_t continuous_start_clock;
uint64_t frame_start_apu;
uint8_t continuous_apu;
uint8_t guest_sync_active;
uint8_t frame_exit_mode;

double snes_get_output_rate(void)
{
    return 32040.0;
}
