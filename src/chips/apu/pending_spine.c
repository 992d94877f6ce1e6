/* Replaced when the runtime spine lands: plain zeroed frame state and the
 * output rate. */
#include "chips/apu/pending_spine.h"

uint32_t snes_frame;
uint64_t frame_start_clock;
uint64_t continuous_start_clock;
uint64_t frame_start_apu;
uint8_t continuous_apu;
uint8_t guest_sync_active;
uint8_t frame_exit_mode;

static double g_output_rate = 32040.0;

double snes_get_output_rate(void)
{
    return g_output_rate;
}

void snes_set_output_rate(uint32_t hz)
{
    if (hz >= 8000 && hz <= 192000)
        g_output_rate = hz;
}
