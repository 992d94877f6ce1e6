/* The cartridge's part of a save state. */
#include "core/cart/cartridge.h"
#include "chips/cx4/cx4.h"
#include "chips/dsp1/dsp1.h"
#include "chips/gsu/gsu.h"
#include "chips/sa1/sa1.h"
#include "chips/sdd1/sdd1.h"
#include "core/machine/snes_machine.h"

/* Passes battery RAM and then each chip's part through the stream; the order of the calls is the
   layout, so moving one changes the format. */
void cart_serialize(Cartridge *c, StateStream *s)
{
    if (!c) return;
    if (c->sram && c->sram_size) state_bytes(s, c->sram, c->sram_size);
    if (c->gsu && snes_get_state_version() >= 9) gsu_serialize(c->gsu, s);
    if (c->cx4) cx4_serialize(c->cx4, s);
    if (c->dsp1) dsp1_serialize(c->dsp1, s);
    if (c->sdd1) sdd1_serialize(c->sdd1, s);
    /* Tests the mapper, so the bus address is present even without an SA-1 record. */
    if (c->mapper == CART_SA1) {
        state_u32(s, &c->bus_address);
        c->bus_address &= 0xFFFFFF;
        if (c->sa1) sa1_serialize(c->sa1, s);
    }
}
