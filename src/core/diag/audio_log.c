/* APU-port event ring and audio buffer statistics. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/lock/emulation_lock.h"
#include "core/diag/audio_log.h"
#include "core/runtime/game_info.h"
#include "platform/posix/env_switches.h"

/* Keeps a ring of APU-port events and running counts of samples produced, dropped and consumed.
   Each event is stamped with the sample count, the frame and, if a position hook is set, the beam
   position. Sample ticks update the counters and, when the environment switch selects an output,
   print them at most once a second. All of this is plain global state: audio_log_read_events takes
   the emulation lock for its copy, while the other functions here take none. */
uint32_t (*g_audio_log_frame)(void);

#define DROP_RUN_EVENT_LIMIT 16384u

static AudioPortEvent g_ring[AUDIO_LOG_RING];
/* Counts every event since the last reset. Event i sits in slot i % AUDIO_LOG_RING, so the total
   also tells which events have been overwritten. */
static uint64_t g_total;
/* No masked byte equals -1, so the first value on each port is recorded even when it is 0. */
static int g_last_cpu_rd[4] = {-1, -1, -1, -1};
static int g_last_spc_rd[4] = {-1, -1, -1, -1};
static int g_last_spc_wr[4] = {-1, -1, -1, -1};
static void (*g_position_hook)(uint16_t *scanline, uint16_t *hclock);

static AudioStats g_stats;
static int g_source;
static int g_prev_dropped;       /* the sample before was dropped, run still open */
static uint64_t g_run_event_mark;
static uint64_t g_dsp_writes, g_keyon_writes, g_clock_calls, g_pacing_calls, g_boundary_clocks;

static int g_stats_read;
static FILE *g_stats_out;
static int g_stats_head_done;
static uint32_t g_stats_last_ms;
static int g_stats_started;

static void record(int event, int port, int value)
{
    AudioPortEvent *e = &g_ring[g_total % AUDIO_LOG_RING];
    e->sample = g_stats.produced;
    e->frame = g_audio_log_frame ? g_audio_log_frame() : snes_frame;
    e->scanline = 0;
    e->hclock = 0;
    if (g_position_hook)
        g_position_hook(&e->scanline, &e->hclock);
    e->event = (uint8_t)event;
    e->port = (uint8_t)(port & 3);
    e->value = (uint8_t)value;
    g_total++;
}

/* A program polling a port would otherwise fill the ring with one repeated value. Each caller
   passes its own array, so reads and writes by either side are compared separately. */
static void record_changed(int *last, int event, int port, int value)
{
    port &= 3;
    value &= 0xFF;
    if (last[port] == value)
        return;
    last[port] = value;
    record(event, port, value);
}

/* CPU-side writes are recorded even when the value repeats, unlike the three change-only kinds
   below. */
void audio_log_port_write(int port, int value) { record(AUDIO_EV_CPU_AP, port, value); }
void audio_log_port_queue(int port, int value) { record(AUDIO_EV_CPU_WR, port, value); }
void audio_log_port_read(int port, int value) { record_changed(g_last_cpu_rd, AUDIO_EV_CPU_RD, port, value); }
void audio_log_spc_port_read(int port, int value) { record_changed(g_last_spc_rd, AUDIO_EV_SPC_RD, port, value); }
void audio_log_spc_port_write(int port, int value) { record_changed(g_last_spc_wr, AUDIO_EV_SPC_WR, port, value); }

void audio_log_set_position_hook(void (*hook)(uint16_t *scanline, uint16_t *hclock)) { g_position_hook = hook; }

const char *audio_log_event_name(int event)
{
    switch (event) {
    case AUDIO_EV_CPU_WR: return "cpu_wr";
    case AUDIO_EV_SPC_RD: return "spc_rd";
    case AUDIO_EV_SPC_WR: return "spc_wr";
    case AUDIO_EV_CPU_RD: return "cpu_rd";
    case AUDIO_EV_CPU_AP: return "cpu_ap";
    default: return "?";
    }
}

uint32_t audio_log_clock_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

/* The flag is set before the lookup, so an unset switch or a failed open is not retried on every
   sample. Unset, empty or "0" means no output, "1" means stderr, and anything else is a file to
   append to. */
static void stats_read_switch(void)
{
    g_stats_read = 1;
    const char *v = plat_env_switch("ORVANE_AUDIO_STATS");
    if (!v || !*v || strcmp(v, "0") == 0)
        return;
    if (strcmp(v, "1") == 0)
        g_stats_out = stderr;
    else
        g_stats_out = fopen(v, "a");
}

static void stats_maybe_print(void)
{
    if (!g_stats_read)
        stats_read_switch();
    if (!g_stats_out)
        return;
    uint32_t now = audio_log_clock_ms();
    /* Unsigned subtraction survives the wrap of the 32-bit clock: from 0xFFFFFF00 to 0x00000200 is
       0x300, or 768 ms, so nothing is printed yet. */
    if (g_stats_started && (uint32_t)(now - g_stats_last_ms) < 1000u)
        return;
    g_stats_started = 1;
    g_stats_last_ms = now;
    if (!g_stats_head_done) {
        g_stats_head_done = 1;
        fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls occupancy "
              "hiwater prod_cpu prod_audio missing_frames priming\n",
              g_stats_out);
    }
    const AudioStats *s = &g_stats;
    fprintf(g_stats_out, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n",
            (unsigned long long)now, (unsigned long long)s->produced, (unsigned long long)s->consumed_frames,
            (unsigned long long)s->dropped, (unsigned long long)s->dropped_audible,
            (unsigned long long)s->drop_runs, (unsigned long long)s->underflows,
            (unsigned long long)s->consume_calls, s->occupancy, s->hiwater, (unsigned long long)s->prod_cpu,
            (unsigned long long)s->prod_audio, (unsigned long long)s->missing_frames,
            (unsigned long long)s->priming);
    fflush(g_stats_out);
}

void audio_stats_tick(int left, int right, int dropped, uint32_t occupancy)
{
    g_stats.produced++;
    /* Samples with any other tag count in produced alone, so the two shares need not add up to it. */
    if (g_source == 1)
        g_stats.prod_cpu++;
    else if (g_source == 2)
        g_stats.prod_audio++;
    if (dropped) {
        g_stats.dropped++;
        /* One channel beyond the limit is enough: 257 counts as audible, 256 does not. */
        if (left > 256 || left < -256 || right > 256 || right < -256)
            g_stats.dropped_audible++;
        /* A run begins when the previous sample was kept, or when 16384 port events have passed
           since the run was last counted. One long stretch of drops can therefore count several
           times. */
        if (!g_prev_dropped || g_total - g_run_event_mark >= DROP_RUN_EVENT_LIMIT) {
            g_stats.drop_runs++;
            g_run_event_mark = g_total;
        }
    }
    g_prev_dropped = dropped != 0;
    g_stats.occupancy = occupancy;
    if (occupancy > g_stats.hiwater)
        g_stats.hiwater = occupancy;
    stats_maybe_print();
}

void audio_log_consumed_block(uint32_t frames, uint32_t occupancy)
{
    g_stats.consume_calls++;
    g_stats.consumed_frames += frames;
    g_stats.occupancy = occupancy;
    /* Consuming a block closes the open run, so the next dropped sample starts a new one. */
    g_prev_dropped = 0;
}

void audio_log_priming(uint32_t occupancy)
{
    g_stats.priming++;
    g_stats.occupancy = occupancy;
}

void audio_log_underflow(uint32_t occupancy, uint32_t missing_frames)
{
    g_stats.underflows++;
    g_stats.missing_frames += missing_frames;
    g_stats.occupancy = occupancy;
}

void audio_log_set_source(int tag) { g_source = tag; }
int audio_log_source(void) { return g_source; }

void audio_log_dsp_event(int reg, int value)
{
    g_dsp_writes++;
    /* $4C is the DSP's key-on register; a write of 0 starts no voice and is not counted. */
    if ((reg & 0x7F) == 0x4C && value != 0)
        g_keyon_writes++;
    g_prev_dropped = 0;
}

void audio_log_clock(void) { g_clock_calls++; }
void audio_log_pacing(void) { g_pacing_calls++; }
void audio_log_add_boundary_clocks(uint64_t clocks) { g_boundary_clocks += clocks; }

/* Copies up to max events from number first on and returns how many; a NULL out only counts them.
   If 10 events more than the ring holds were recorded, *oldest is 10 and a request from 3 starts
   at 10. Callers find overwritten events by comparing first with *oldest. */
int audio_log_read_events(uint64_t first, int max, AudioPortEvent *out, uint64_t *oldest, uint64_t *total)
{
    emulation_lock();
    uint64_t t = g_total;
    uint64_t low = t > AUDIO_LOG_RING ? t - AUDIO_LOG_RING : 0;
    if (first < low)
        first = low;
    int n = 0;
    for (uint64_t i = first; i < t && n < max; i++, n++) {
        if (out)
            out[n] = g_ring[i % AUDIO_LOG_RING];
    }
    emulation_unlock();
    if (oldest)
        *oldest = low;
    if (total)
        *total = t;
    return n;
}

void audio_log_get_stats(AudioStats *out) { *out = g_stats; }

void audio_log_reset_for_tests(void)
{
    g_total = 0;
    for (int i = 0; i < 4; i++)
        g_last_cpu_rd[i] = g_last_spc_rd[i] = g_last_spc_wr[i] = -1;
    memset(&g_stats, 0, sizeof g_stats);
    g_source = 0;
    g_prev_dropped = 0;
    g_run_event_mark = 0;
    /* stderr belongs to the process and must stay open; only a file opened by stats_read_switch is
       closed. */
    if (g_stats_out && g_stats_out != stderr)
        fclose(g_stats_out);
    g_stats_out = NULL;
    /* Clearing this makes the next sample tick read the environment switch again. */
    g_stats_read = 0;
    g_stats_head_done = 0;
    g_stats_started = 0;
    g_position_hook = NULL;
}
