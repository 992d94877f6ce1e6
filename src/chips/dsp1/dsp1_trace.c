/* DSP-1 timing trace of the interpreter (ORVANE_DSP1_TIMING_TRACE): how many
 * DSP cycles each stage of a command conversation takes. */
#include <stdio.h>
#include <stdlib.h>

#include "chips/dsp1/dsp1_internal.h"
#include "platform/posix/env_switches.h"

/* Logs to stderr how many DSP cycles pass between a main-CPU access and the next rise of RQM. The
   write and read hooks advance trace_stage and set trace_mark; dsp1_trace_rqm_rise prints the
   distance from that mark and moves it. The switch is looked up once and remembered, so later
   changes have no effect. */
int dsp1_trace_on(void)
{
    static int state = -1;
    if (state < 0) {
        const char *v = plat_env_switch("ORVANE_DSP1_TIMING_TRACE");
        state = v && v[0] == '1';
    }
    return state;
}

void dsp1_trace_rqm_rise(Dsp1State *d)
{
    uint8_t params = 0;
    unsigned i;
    if (!dsp1_trace_on()) return;
    fprintf(stderr, "[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", d->trace_command, d->trace_stage,
            (unsigned long long)(d->cycles - d->trace_mark));
    dsp1_command_shape(d->trace_command, &params, NULL);
    /* The command byte sets stage 1 and each input word adds one, so this stage means that the
       last parameter is in: stage 3 for a two-word command. The wait is then the computation
       itself. */
    if (d->trace_stage == params + 1u) {
        fprintf(stderr, "[dsp1-compute] command=%02x input=", d->trace_command);
        for (i = 0; i < d->trace_input_count; i++) fprintf(stderr, "%s%04x", i ? "," : "", d->trace_inputs[i]);
        fprintf(stderr, " dsp_cycles=%llu\n", (unsigned long long)(d->cycles - d->trace_mark));
    }
    d->trace_mark = d->cycles;
}

void dsp1_trace_cpu_write(Dsp1State *d, uint8_t value, uint8_t rqm_before)
{
    if (!dsp1_trace_on()) return;
    if (d->drc && rqm_before) {
        d->trace_command = value;
        d->trace_stage = 1;
        d->trace_input_count = 0;
        d->trace_mark = d->cycles;
        return;
    }
    if (!d->drc && !d->drs) {
        /* the high byte completed a 16-bit input word */
        if (d->trace_input_count < 7) d->trace_inputs[d->trace_input_count++] = d->dr;
        d->trace_stage++;
        d->trace_mark = d->cycles;
    } else if (d->drc) {
        d->trace_stage++;
        d->trace_mark = d->cycles;
    }
}

void dsp1_trace_cpu_read16(Dsp1State *d)
{
    if (!dsp1_trace_on()) return;
    d->trace_stage++;
    d->trace_mark = d->cycles;
}
