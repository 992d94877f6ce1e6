/* DSP-1 record: construction, reset and the save-state block. */
#include <stdlib.h>
#include <string.h>

#include "chips/dsp1/dsp1_internal.h"
#include "core/build/machine_build.h"

#ifndef ORVANE_DSP1_LLE
/* Creates, resets and saves the DSP-1 record for both models. The build setting picks the model at
   creation, and the hle flag then survives resets and is not part of the saved block.
   dsp1_serialize passes the same field list for saving and loading, so the order of calls is the
   format. After a load, settle_loaded pulls the values back into range and makes the clock start
   afresh. */
#define ORVANE_DSP1_LLE 0
#endif

int dsp1_build_uses_lle(void) { return ORVANE_DSP1_LLE; }

Dsp1State *dsp1_create_model(int hle)
{
    Dsp1State *d = calloc(1, sizeof *d);
    if (!d) return NULL;
    /* Must be set before the reset, which looks at it to decide whether to reset the high-level
       port. */
    d->hle = hle ? 1 : 0;
    dsp1_reset(d);
    return d;
}

struct Dsp1State *dsp1_create(void)
{
    Dsp1State *d = dsp1_create_model(!dsp1_build_uses_lle());
    /* Missing firmware is noted but does not fail creation; the caller still gets a record, and
       dsp1_lle_run drops its cycles. */
    if (d && !d->hle && !dsp1_load_firmware_file(d)) snes_machine_note_missing_part(SNES_PART_DSP1_ROM);
    return d;
}

void dsp1_destroy(Dsp1State *d) { free(d); }

static void clear_registers(Dsp1State *d)
{
    memset(d->stack, 0, sizeof d->stack);
    d->pc = d->rp = d->dp = 0;
    d->sp = 0;
    d->si = d->so = 0;
    d->k = d->l = d->m = d->n = d->a = d->b = d->tr = d->trb = d->dr = 0;
    d->p0 = d->p1 = d->ei = d->sic = d->soc = d->drc = d->dma = d->drs = d->usf0 = d->usf1 = d->rqm = 0;
    d->siak = d->soak = 0;
    memset(&d->fa, 0, sizeof d->fa);
    memset(&d->fb, 0, sizeof d->fb);
}

/* Clears registers and clock bookkeeping but not the data RAM or the loaded program. */
void dsp1_reset(struct Dsp1State *d)
{
    if (!d) return;
    clear_registers(d);
    d->owed = 0;
    d->remainder = 0;
    d->last_clock = 0;
    /* The next dsp1_run_to takes its target as the new starting point, so the time before it is
       not charged to the chip. */
    d->rebase = 1;
    d->running = 0;
    if (d->hle) dsp1_hle_reset(d);
}

static void flag_set(StateStream *s, Dsp1Flags *f)
{
    state_u8(s, &f->ov0);
    state_u8(s, &f->ov1);
    state_u8(s, &f->z);
    state_u8(s, &f->c);
    state_u8(s, &f->s0);
    state_u8(s, &f->s1);
}

static void registers(StateStream *s, Dsp1State *d)
{
    /* The order of this list and the next is the order in the saved block; moving an entry would
       make existing saves load into the wrong registers. */
    uint16_t *words[] = {&d->si, &d->so, &d->k, &d->l, &d->m, &d->n, &d->a, &d->b, &d->tr, &d->trb, &d->dr};
    uint8_t *flags[] = {&d->p0, &d->p1, &d->ei, &d->sic, &d->soc, &d->drc, &d->dma, &d->drs, &d->usf0, &d->usf1, &d->rqm};
    unsigned i;
    for (i = 0; i < 16; i++) state_u16(s, &d->stack[i]);
    state_u16(s, &d->pc);
    state_u16(s, &d->rp);
    state_u16(s, &d->dp);
    state_u8(s, &d->sp);
    state_pad(s, 1);
    for (i = 0; i < sizeof words / sizeof words[0]; i++) state_u16(s, words[i]);
    for (i = 0; i < sizeof flags / sizeof flags[0]; i++) state_u8(s, flags[i]);
    state_u8(s, &d->siak);
    state_u8(s, &d->soak);
    state_pad(s, 1);
}

static void hle_block(StateStream *s, Dsp1Hle *h)
{
    unsigned i;
    for (i = 0; i < 18; i++) state_i16(s, &h->s[i]);
    state_u8(s, &h->valid);
    state_pad(s, 1);
    for (i = 0; i < 7; i++) state_i16(s, &h->params[i]);
    for (i = 0; i < 4; i++) state_i16(s, &h->results[i]);
    state_u8(s, &h->phase);
    state_u8(s, &h->command);
    state_u8(s, &h->param_count);
    state_u8(s, &h->result_count);
    state_u8(s, &h->in_byte);
    state_u8(s, &h->out_byte);
    state_u8(s, &h->written);
    state_u8(s, &h->stopped_command);
    state_u32(s, &h->busy);
    for (i = 0; i < 7; i++) state_i16(s, &h->saved02[i]);
    /* Brings polled_clock to byte 88 of this block, a multiple of 8. */
    state_pad(s, 2);
    state_u64(s, &h->polled_clock);
    state_u8(s, &h->polled);
    state_pad(s, 7);
}

/* Flags are also used as numbers: ADC adds the other side's carry, and sums would go wrong with a
   value above 1. */
static uint8_t bit(uint8_t v) { return v ? 1 : 0; }

/* Whatever a state file holds, the loaded values stay inside what the
 * model can reach. */
static void settle_loaded(Dsp1State *d)
{
    Dsp1Hle *h = &d->h;
    uint8_t in = 0, out = 0;
    uint8_t *flags[] = {&d->p0, &d->p1, &d->ei, &d->sic, &d->soc, &d->drc, &d->dma, &d->drs, &d->usf0, &d->usf1,
                        &d->rqm, &d->siak, &d->soak, &h->valid, &h->written, &h->polled};
    unsigned i;
    d->pc &= 0x7FF;
    d->rp &= 0x3FF;
    d->dp &= 0xFF;
    d->sp &= 15;
    for (i = 0; i < sizeof flags / sizeof flags[0]; i++) *flags[i] = bit(*flags[i]);
    if (d->owed < 0) d->owed = 0;
    /* Caps the debt at one second of DSP time, so a loaded state cannot make the next run execute
       an enormous backlog. */
    if (d->owed > (int64_t)DSP1_CLOCK_HZ) d->owed = DSP1_CLOCK_HZ;
    /* dsp1_run_to leaves a remainder below this divisor, and the loaded one must obey the same
       rule. */
    d->remainder %= DSP1_MASTER_HZ;
    if (h->phase > DSP1_PHASE_STOPPED) h->phase = DSP1_PHASE_STOPPED;
    if (h->phase == DSP1_PHASE_PARAMS || h->phase == DSP1_PHASE_RESULTS) {
        /* inside a conversation the counts are the command's own */
        if (!dsp1_command_shape(h->command, &in, &out)) {
            /* Without a known shape there is no way to tell how many words are still to come, so
               the conversation ends. */
            h->phase = DSP1_PHASE_STOPPED;
            in = out = 0;
        }
        /* A phase with nothing to transfer could never finish, so it falls back to waiting for a
           command. */
        if ((h->phase == DSP1_PHASE_PARAMS && !in) || (h->phase == DSP1_PHASE_RESULTS && !out))
            h->phase = DSP1_PHASE_COMMAND;
    } else {
        in = h->param_count > 7 ? 7 : h->param_count;
        /* Outside a conversation the counts are only held to the sizes of the params and results
           arrays. */
        out = h->result_count > 4 ? 4 : h->result_count;
    }
    h->param_count = in;
    h->result_count = out;
    /* inside a phase, at least one byte is still to come */
    if (h->in_byte > in * 2) h->in_byte = (uint8_t)(in * 2);
    /* Two parameter words make four bytes, so a loaded position of 4 becomes 3 and the next byte
       completes the set. */
    if (h->phase == DSP1_PHASE_PARAMS && h->in_byte >= in * 2) h->in_byte = (uint8_t)(in * 2 - 1);
    if (h->out_byte > out * 2) h->out_byte = (uint8_t)(out * 2);
    if (h->phase == DSP1_PHASE_RESULTS && h->out_byte >= out * 2) h->out_byte = (uint8_t)(out * 2 - 1);
    if (h->busy > 1000000u) h->busy = 1000000u;
    /* the clock starts again from the next target */
    d->rebase = 1;
}

void dsp1_serialize(struct Dsp1State *d, StateStream *s)
{
    unsigned i;
    if (!d || !s) return;
    for (i = 0; i < 256; i++) state_u16(s, &d->ram[i]);
    registers(s, d);
    flag_set(s, &d->fa);
    flag_set(s, &d->fb);
    {
        /* The stream takes an unsigned value, so the signed debt goes through a copy; writing it
           back is what makes loading work. */
        uint64_t owed = (uint64_t)d->owed;
        state_u64(s, &owed);
        d->owed = (int64_t)owed;
    }
    state_u32(s, &d->remainder);
    hle_block(s, &d->h);
    /* Runs after the last field because the checks compare phase, command, counts and positions
       with each other. */
    if (state_stream_is_reading(s) && state_stream_copies(s)) settle_loaded(d);
}
