/* SPC700 save-state block (15 bytes). */
#include "chips/apu/spc/spc700.h"

/* Moves the registers and flags through the stream in one fixed order, then cuts each flag to bit
   0, so 3 becomes 1. */
void spc_serialize(SpcState *spc, StateStream *s)
{
    state_u8(s, &spc->a);
    state_u8(s, &spc->x);
    state_u8(s, &spc->y);
    state_u8(s, &spc->sp);
    state_u16(s, &spc->pc);
    uint8_t *flags[9] = {&spc->c, &spc->z, &spc->v, &spc->n, &spc->i, &spc->h, &spc->p, &spc->b, &spc->halted};
    for (int k = 0; k < 9; k++) {
        state_u8(s, flags[k]);
        *flags[k] &= 1;
    }
}
