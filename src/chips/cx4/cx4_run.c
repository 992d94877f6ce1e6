/* Cx4 run loop: the master-clock conversion, the step loop with its guard,
 * instruction fetch from the program cache and the end of a page. */
#include <stdio.h>

#include "chips/cx4/cx4_internal.h"

void cx4_advance_ip(Cx4State *x)
{
    x->ip = (uint8_t)(x->ip + 1);
    if (x->ip != 0) return;
    if ((x->cache_page & 1) == 0 && !x->lock[1]) {
        x->cache_page = 1;
        x->pc_page = x->p & 0x7FFF;
        if (cx4_cache_load_page1(x)) return;
    }
    x->idle = 1;
    cx4_raise_irq(x);
}

static int nothing_pending(const Cx4State *x)
{
    return x->idle && !x->cache_pending && !x->dma_active && !x->bus_pending && !x->stopped && !x->suspended;
}

static void step(Cx4State *x)
{
    if (x->stopped) {
        cx4_spend(x, 1);
    } else if (x->suspended) {
        cx4_spend(x, x->suspend_cycles ? x->suspend_cycles : 1u);
        x->suspended = 0;
    } else if (x->cache_pending) {
        cx4_cache_load(x);
    } else if (x->dma_active) {
        cx4_run_dma(x);
    } else if (x->idle) {
        cx4_spend(x, 1);
    } else if (cx4_cache_load(x)) {
        uint16_t w = x->cache[x->cache_page & 1][x->ip];
        cx4_advance_ip(x);
        cx4_spend(x, 1);
        cx4_exec_word(x, w);
    } else {
        x->idle = 1;
        cx4_raise_irq(x);
    }
}

/* Cycles owed for a gap of master clocks, the remainder carried: the gap is
 * split so that no product leaves 64 bits, however long the chip was left. */
static void owe_cycles(Cx4State *x, uint64_t gap)
{
    uint64_t rest = (gap % CX4_MASTER_HZ) * CX4_CLOCK_HZ + x->remainder;
    x->budget += (int64_t)((gap / CX4_MASTER_HZ) * CX4_CLOCK_HZ + rest / CX4_MASTER_HZ);
    x->remainder = (uint32_t)(rest % CX4_MASTER_HZ);
}

void cx4_run_to(Cx4State *x, uint64_t target)
{
    static int guard_reported;
    int64_t limit;
    if (!x || x->running) return;
    if (x->rebase || target < x->last_clock) {
        x->rebase = 0;
        x->last_clock = target;
        return;
    }
    if (target == x->last_clock) return;
    /* the whole gap is owed, however many frames passed since the last
     * access: the chip's program ran all that time */
    owe_cycles(x, target - x->last_clock);
    x->last_clock = target;
    if (x->budget < 1) return;
    if (nothing_pending(x)) {
        x->budget = 0;
        return;
    }
    x->running = 1;
    limit = x->budget + 4096;
    while (x->budget >= 1 && limit > 0) {
        step(x);
        limit--;
        /* an idle chip only spends the rest of its budget */
        if (nothing_pending(x)) {
            x->budget = 0;
            break;
        }
    }
    if (limit <= 0 && x->budget >= 1) {
        if (!guard_reported) {
            guard_reported = 1;
            fprintf(stderr, "[cx4] sync guard tripped \xE2\x80\x94 DSP is not converging\n");
        }
        x->budget = 0;
    }
    x->running = 0;
}
