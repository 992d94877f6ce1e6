/* DSP-1 clock and ports: the master-clock conversion with its remainder, and
 * the data and status ports that the cartridge routes to. */
#include "chips/dsp1/dsp1_internal.h"

/* One console frame of master clocks: a longer gap (a reset, a loaded state
 * or a chip left alone for a long time) is counted as one frame, so that no
 * call ever owes the whole run. */
#define DSP1_MAX_GAP 357368u

void dsp1_run_to(struct Dsp1State *d, uint64_t target)
{
    uint64_t gap, cycles, whole;
    if (!d || d->running) return;
    if (d->rebase || target < d->last_clock) {
        d->rebase = 0;
        d->last_clock = target;
        return;
    }
    if (target == d->last_clock) return;
    gap = target - d->last_clock;
    if (gap > DSP1_MAX_GAP) gap = DSP1_MAX_GAP;
    cycles = gap * DSP1_CLOCK_HZ + d->remainder;
    whole = cycles / DSP1_MASTER_HZ;
    d->remainder = (uint32_t)(cycles % DSP1_MASTER_HZ);
    d->last_clock = target;
    if (d->hle) {
        dsp1_hle_elapse(d, whole);
        d->cycles += whole;
        return;
    }
    d->owed += (int64_t)whole;
    d->running = 1;
    dsp1_lle_run(d);
    d->running = 0;
}

uint8_t dsp1_read(struct Dsp1State *d, uint8_t selector)
{
    if (!d) return 0;
    if (selector & 1) return (uint8_t)(dsp1_status(d) >> 8);
    return d->hle ? dsp1_hle_read(d) : dsp1_lle_read(d);
}

void dsp1_write(struct Dsp1State *d, uint8_t selector, uint8_t value)
{
    if (!d || (selector & 1)) return;
    if (d->hle) dsp1_hle_write(d, value);
    else dsp1_lle_write(d, value);
}
