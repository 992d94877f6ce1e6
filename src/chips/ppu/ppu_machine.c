/* The machine link the picture processor uses: its own PPU, the H/V
 * position, the last HDMAEN value, the frame counter and the machine's
 * render-skip byte. */
#include "chips/ppu/ppu.h"

#include "core/cpu/cpu_state.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"

static PpuState *machine_own_ppu(void) { return g_snes ? g_snes->ppu : NULL; }

static int machine_position(uint16_t *h, uint16_t *v)
{
    if (!g_snes)
        return 0;
    *h = g_snes->h;
    *v = g_snes->v;
    return 1;
}

static uint8_t machine_last_hdma_enable(void) { return g_cpu_last_hdmaen; }
static int32_t machine_frame_number(void) { return (int32_t)snes_frame; }
static uint8_t machine_frame_hidden(void) { return g_snes ? g_snes->hidden_frame : 0; }

static const PpuMachineLink k_machine_link = {
    machine_own_ppu, machine_position, machine_last_hdma_enable, machine_frame_number, machine_frame_hidden,
};
const PpuMachineLink *const ppu_default_machine_link = &k_machine_link;
