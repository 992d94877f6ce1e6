/* The cartridge's part of a save state. */
#include "core/cart/cartridge.h"
#include "chips/cx4/cx4.h"
#include "chips/dsp1/dsp1.h"
#include "chips/gsu/gsu.h"
#include "chips/sa1/sa1.h"
#include "chips/sdd1/sdd1.h"
#include "core/machine/snes_machine.h"

void cart_serialize(Cartridge *c, StateStream *s)
{
    if (!c) return;
    if (c->sram && c->sram_size) state_bytes(s, c->sram, c->sram_size);
    if (c->gsu && snes_get_state_version() >= 9) gsu_serialize(c->gsu, s);
    if (c->cx4) cx4_serialize(c->cx4, s);
    if (c->dsp1) dsp1_serialize(c->dsp1, s);
    if (c->sdd1) sdd1_serialize(c->sdd1, s);
    if (c->mapper == CART_SA1) {
        state_u32(s, &c->bus_address);
        c->bus_address &= 0xFFFFFF;
        if (c->sa1) sa1_serialize(c->sa1, s);
    }
}

void cart_clock_bases(const Cartridge *c, uint64_t *dsp1, uint64_t *cx4)
{
    *dsp1 = c && c->dsp1 ? c->dsp1->last_clock : 0;
    *cx4 = c && c->cx4 ? c->cx4->last_clock : 0;
}

/* A clock base a state brings back is kept only when it lies within two
 * frames of the master clock; one further off belongs to another time base
 * (a damaged state) and the chip takes its next target as its base instead
 * of running the whole gap. */
static int near_clock(uint64_t base, uint64_t master)
{
    const uint64_t window = 2ull * SNES_CLOCKS_PER_FRAME;
    return base <= master ? master - base <= window : base - master <= window;
}

void cart_set_clock_bases(Cartridge *c, uint64_t master, uint64_t dsp1, uint64_t cx4)
{
    if (!c) return;
    if (c->dsp1 && near_clock(dsp1, master)) {
        c->dsp1->last_clock = dsp1;
        c->dsp1->rebase = 0;
    }
    if (c->cx4 && near_clock(cx4, master)) {
        c->cx4->last_clock = cx4;
        c->cx4->rebase = 0;
    }
    /* the SuperFX's and the SA-1's clocks are in their own parts */
    if (c->gsu && near_clock(c->gsu->clock_target, master)) c->gsu->rebase = 0;
    if (c->sa1 && near_clock(c->sa1->clock, master)) c->sa1->rebase = 0;
}
