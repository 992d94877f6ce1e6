/* DSP-1 high-level model: the data-port conversation of the chip (command,
 * parameter and result phases), its busy times, the host-event ring and the
 * stop report. */
#include <stdio.h>
#include <string.h>

#include "chips/dsp1/dsp1_internal.h"

/* RQM stays low until dsp1_hle_elapse or poll_tick has used up the count. cycles must not be 0,
   since both ignore a count of 0 and RQM would never rise again. */
static void set_busy(Dsp1State *d, uint32_t cycles)
{
    d->rqm = 0;
    d->h.busy = cycles;
}

/* Also forgets the projection state and the saved $02 parameters, which live in the same record.
   The host-event ring lies outside it and is kept. */
void dsp1_hle_reset(Dsp1State *d)
{
    memset(&d->h, 0, sizeof d->h);
    d->h.phase = DSP1_PHASE_COMMAND;
    d->drc = 1;
    d->drs = 0;
    d->rqm = 1;
}

void dsp1_hle_elapse(Dsp1State *d, uint64_t cycles)
{
    /* A stopped model has busy 0 and RQM low, so this early return is what keeps it stopped
       however much time passes. */
    if (!d->h.busy) return;
    if (cycles >= d->h.busy) {
        d->h.busy = 0;
        d->rqm = 1;
    } else {
        d->h.busy -= (uint32_t)cycles;
    }
}

/* A data access while the clock stands still still lets the chip work. */
static void poll_tick(Dsp1State *d)
{
    /* From the second access at the same clock value on, each takes 6 cycles off the wait, so a
       polling loop ends even if the clock never moves. A wait of 121 is over at the 21st such
       access. */
    if (d->h.polled && d->h.polled_clock == d->last_clock && d->h.busy) {
        if (d->h.busy <= 6) {
            d->h.busy = 0;
            d->rqm = 1;
        } else {
            d->h.busy -= 6;
        }
    }
    d->h.polled_clock = d->last_clock;
    d->h.polled = 1;
}

static void record(Dsp1State *d, uint8_t value, uint8_t write)
{
    /* ring_count only grows and its remainder picks the slot, so the newest 32 events are kept.
       The event is filled in before the access takes effect and shows the phase and counters it
       met. */
    Dsp1HostEvent *e = &d->ring[d->ring_count % DSP1_RING_SIZE];
    e->master = d->last_clock;
    e->value = value;
    e->write = write;
    e->status = (uint8_t)((d->rqm ? 0x80 : 0) | (d->drs ? 0x10 : 0) | (d->drc ? 0x04 : 0));
    e->phase = d->h.phase;
    e->command = d->h.command;
    e->in_byte = d->h.in_byte;
    e->out_byte = d->h.out_byte;
    d->ring_count++;
}

static void stop(Dsp1State *d, uint8_t command)
{
    uint64_t n = d->ring_count < DSP1_RING_SIZE ? d->ring_count : DSP1_RING_SIZE;
    uint64_t i;
    d->h.phase = DSP1_PHASE_STOPPED;
    d->h.stopped_command = command;
    d->h.busy = 0;
    d->drc = 1;
    d->drs = 0;
    d->rqm = 0;
    /* Prints oldest first: with 40 events counted, numbers 8 to 39 are still in the ring. */
    for (i = d->ring_count - n; i < d->ring_count; i++) {
        const Dsp1HostEvent *e = &d->ring[i % DSP1_RING_SIZE];
        fprintf(stderr, "[dsp1-host] master=%llu %c=%02x sr=%02x phase=%u command=%02x input_byte=%u output_byte=%u\n",
                (unsigned long long)e->master, e->write ? 'W' : 'R', e->value, e->status, e->phase, e->command,
                e->in_byte, e->out_byte);
    }
    fprintf(stderr,
            "[dsp1] HLE stopped on unsupported or invalid command %02x; rebuild with ORVANE_DSP1_IMPL=LLE and "
            "provide firmware\n",
            command);
}

/* Runs the current command; 0 when it failed and the model stopped. */
static int execute(Dsp1State *d)
{
    int16_t out[4] = {0, 0, 0, 0};
    if (d->h.command == 0x02) memcpy(d->h.saved02, d->h.params, sizeof d->h.saved02);
    /* Results go to a local array first, so a failing command leaves the earlier results
       untouched. */
    if (!dsp1_hle_command(d, d->h.command, d->h.params, out)) {
        stop(d, d->h.command);
        return 0;
    }
    memcpy(d->h.results, out, sizeof d->h.results);
    d->h.out_byte = 0;
    d->h.written = 0;
    d->drs = 0;
    d->rqm = 1;
    if (d->h.result_count) {
        d->h.phase = DSP1_PHASE_RESULTS;
        d->drc = 0;
    } else {
        d->h.phase = DSP1_PHASE_COMMAND;
        d->h.command = 0;
        d->h.param_count = 0;
        d->h.result_count = 0;
        d->h.in_byte = 0;
        d->drc = 1;
    }
    return 1;
}

/* The last result byte went out: back to commands, or the next raster line. */
static int finish_results(Dsp1State *d)
{
    /* Command $0A repeats without a new command byte: the first parameter goes up by one and the
       next line is computed from the parameters still held. A byte written during the results ends
       the series once the current line is finished. */
    if (d->h.command == 0x0A && !d->h.written) {
        d->h.params[0] = (int16_t)(d->h.params[0] + 1);
        return execute(d);
    }
    d->h.phase = DSP1_PHASE_COMMAND;
    d->h.command = 0;
    d->h.param_count = 0;
    d->h.result_count = 0;
    d->h.in_byte = 0;
    d->h.out_byte = 0;
    d->h.written = 0;
    d->drc = 1;
    d->drs = 0;
    d->rqm = 1;
    return 1;
}

static void write_command(Dsp1State *d, uint8_t value)
{
    uint8_t in, out;
    if (!dsp1_command_shape(value, &in, &out)) {
        stop(d, value);
        return;
    }
    d->h.command = value;
    d->h.param_count = in;
    d->h.result_count = out;
    memset(d->h.params, 0, sizeof d->h.params);
    d->h.in_byte = 0;
    d->h.out_byte = 0;
    d->h.written = 0;
    /* A command without parameters runs at once. After a failure the function must return before
       set_busy, because the end of that wait would raise RQM on a stopped model. */
    if (in) {
        d->h.phase = DSP1_PHASE_PARAMS;
        d->drc = 0;
        d->drs = 0;
    } else if (!execute(d)) {
        return;
    }
    set_busy(d, 2);
}

static void write_param(Dsp1State *d, uint8_t value)
{
    uint8_t i = d->h.in_byte;
    uint16_t w = (uint16_t)d->h.params[i / 2];
    /* Even bytes are the low half and odd bytes the high half: 0x34 then 0x12 gives 0x1234. */
    w = (i & 1) ? (uint16_t)((w & 0x00FF) | (value << 8)) : (uint16_t)((w & 0xFF00) | value);
    d->h.params[i / 2] = (int16_t)w;
    d->h.in_byte = ++i;
    d->drs = i & 1;
    /* param_count is in words, so a command with 3 parameters runs on its sixth byte. Until then
       each completed word costs a short wait. */
    if (i == d->h.param_count * 2) {
        if (execute(d)) set_busy(d, dsp1_busy_cycles(d, d->h.command));
    } else if (!(i & 1)) {
        set_busy(d, 2);
    }
}

static void write_during_results(Dsp1State *d)
{
    /* A written byte takes the place of a result byte, so writing can use up the results just as
       reading does. */
    uint8_t i = ++d->h.out_byte;
    d->h.written = 1;
    if (i & 1) return;
    if (i == d->h.result_count * 2) {
        if (!finish_results(d)) return;
        set_busy(d, 3);
    } else {
        set_busy(d, 2);
    }
}

void dsp1_hle_write(Dsp1State *d, uint8_t value)
{
    /* The tick comes before the record so that the logged status already includes the cycles it
       granted. */
    poll_tick(d);
    record(d, value, 1);
    switch (d->h.phase) {
    case DSP1_PHASE_COMMAND: write_command(d, value); break;
    case DSP1_PHASE_PARAMS: write_param(d, value); break;
    case DSP1_PHASE_RESULTS: write_during_results(d); break;
    default: break;
    }
}

static uint8_t read_result(Dsp1State *d)
{
    uint8_t i = d->h.out_byte;
    uint16_t w = (uint16_t)d->h.results[(i / 2) & 3];
    uint8_t v = (i & 1) ? (uint8_t)(w >> 8) : (uint8_t)w;
    d->h.out_byte = ++i;
    d->drs = i & 1;
    if (i & 1) return v;
    if (i == d->h.result_count * 2) {
        if (!finish_results(d)) return v;
        /* Still being in the results phase after finish_results means that another $0A line was
           computed, which takes longer than the plain return to commands. */
        set_busy(d, d->h.phase == DSP1_PHASE_RESULTS ? 121 : 3);
    } else {
        set_busy(d, 2);
    }
    return v;
}

uint8_t dsp1_hle_read(Dsp1State *d)
{
    uint8_t v = 0;
    uint64_t slot;
    poll_tick(d);
    slot = d->ring_count;
    record(d, 0, 0);
    /* A read while the chip is busy or has no results returns 0 and does not advance out_byte, so
       no result byte is lost. */
    if (d->h.phase == DSP1_PHASE_RESULTS && d->rqm) v = read_result(d);
    /* The event was logged before the value was known, so its slot, remembered from before the
       record, is filled in now. */
    d->ring[slot % DSP1_RING_SIZE].value = v;
    return v;
}
