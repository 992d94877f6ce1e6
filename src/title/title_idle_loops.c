/* This title's idle loops, handed to the interpreter bridge at start: the
 * D9 wait of its main loop and its $4212 poll sites. */
#include "title/title_idle_loops.h"

#include "core/bridge/bridge.h"

static const uint32_t k_vblank_polls[] = {
    0xC8F40F, 0xC8F414, 0xC8F425, 0xC8F42A, 0xCC0538, 0xCC053D, 0xCC054E, 0xCC0553,
    0xC2DB39, 0xC2DB3E, 0xCA6D13, 0xCA6D18, 0xC618D1, 0xC618D6, 0xC20B51, 0xC20B57,
    0xC20B82, 0xC20B87, 0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6,
};

/* $C0:84B2 LDA $D9 ; $C0:84B4 BEQ $84B2, ended by the V-IRQ at line 216. */
static const InterpIdleLoops k_idle_loops = {
    .d9_loop = 0xC084B2,
    .d9_guard = {0xA5, 0xD9, 0xF0, 0xFC},
    .d9_byte = 0x0000D9,
    .d9_vtime = 216,
    .vblank_polls = k_vblank_polls,
    .vblank_poll_count = (int32_t)(sizeof k_vblank_polls / sizeof k_vblank_polls[0]),
};

void title_register_idle_loops(void)
{
    interp_register_idle_loops(&k_idle_loops);
}
