/*
 * Writes per-frame diagnostics to files named by environment variables: JSON lines for changed
 * bytes of three memory areas, and raw sample pairs from the sound output ring. Each trace starts
 * in state -1, reads its variable on its first run and settles at 0 or 1, so a trace that is off
 * costs one comparison per frame. frame_traces_close returns them all to -1, and the next run
 * reads the variables again.
 */
#include "core/runtime/frame_trace.h"
#include "core/runtime/game_info.h"
#include "core/runtime/apu_link.h"
#include "chips/apu/module/apu.h"
#include "core/machine/machine_access.h"
#include "core/state/le_bytes.h"

#include <stdlib.h>
#include <string.h>

static int trace_switch(const char *name, const char **value)
{
    const char *v = getenv(name);
    *value = v;
    return v && v[0];
}

void frame_trace_write_lines(FILE *f, uint32_t counter, const uint8_t *bytes, uint8_t *shadow,
                             uint32_t size, int first)
{
    for (uint32_t i = 0; i < size; i++) {
        /* The first frame writes a line for each byte, zeros included, so a reader has a full
           image to apply later changes to. */
        if (first) {
            fprintf(f, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x00\",\"val\":\"0x%02x\"}\n", counter, i, bytes[i]);
        } else if (shadow[i] != bytes[i]) {
            fprintf(f, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n", counter, i,
                    shadow[i], bytes[i]);
        }
        shadow[i] = bytes[i];
    }
}

void frame_trace_bytes(FrameByteTrace *t, const uint8_t *bytes)
{
    if (t->state < 0) {
        const char *path;
        t->state = trace_switch(t->env_name, &path) ? 1 : 0;
        if (t->state) {
            t->file = fopen(path, "a");
            t->shadow = (uint8_t *)calloc(t->size, 1);
            /* If either the file or the shadow is missing, both are released and the trace stays
               off until close_trace resets it. */
            if (!t->file || !t->shadow) {
                if (t->file)
                    fclose(t->file);
                free(t->shadow);
                t->file = NULL;
                t->shadow = NULL;
                t->state = 0;
            }
        }
    }
    /* A null source leaves the counter alone, so the full first dump waits for the first frame
       that has bytes. */
    if (t->state != 1 || !bytes)
        return;
    int first = t->counter == 0;
    t->counter++;
    frame_trace_write_lines(t->file, t->counter, bytes, t->shadow, t->size, first);
    if (!first && t->counter % 30 == 0)
        fflush(t->file);
}

static FrameByteTrace g_wram_trace = {"ORVANE_WRAM_TRACE_FILE", 8192, -1, NULL, 0, NULL};
static FrameByteTrace g_apuram_trace = {"ORVANE_APURAM_TRACE_FILE", 65536, -1, NULL, 0, NULL};
static FrameByteTrace g_dspreg_trace = {"ORVANE_DSPREG_TRACE_FILE", 128, -1, NULL, 0, NULL};

static int8_t g_dspout_state = -1;
static FILE *g_dspout_file;
static int g_dspout_started;
static int32_t g_dspout_index;

static void dspout_frame(void)
{
    if (g_dspout_state < 0) {
        const char *path;
        g_dspout_state = trace_switch("ORVANE_DSPOUT", &path) ? 1 : 0;
        if (g_dspout_state) {
            g_dspout_file = fopen(path, "wb");
            if (!g_dspout_file)
                g_dspout_state = 0;
        }
    }
    const int16_t *ring = dsp_output_ring();
    if (g_dspout_state != 1 || !ring)
        return;
    /* Hidden run-ahead frames are never heard: their sound is dropped from
     * the ring afterwards, so it is not written either. */
    if (audio_suppressed)
        return;
    /* The free-running index is reduced to a position among 8,192 sample pairs. */
    int32_t now = dsp_output_write_index() & 8191;
    /* The first frame only notes the position, so sound already in the ring is not written. */
    if (!g_dspout_started) {
        g_dspout_started = 1;
        g_dspout_index = now;
        return;
    }
    /* Wraps at the ring's end: from 8190 to 2 it writes pairs 8190, 8191, 0 and 1. */
    for (int32_t i = g_dspout_index; i != now; i = (i + 1) & 8191) {
        uint8_t pair[4];
        le_put16(pair, (uint16_t)ring[i * 2]);
        le_put16(pair + 2, (uint16_t)ring[i * 2 + 1]);
        fwrite(pair, 1, 4, g_dspout_file);
    }
    g_dspout_index = now;
}

void frame_traces_run(void)
{
    if (g_wram_trace.state != 0)
        frame_trace_bytes(&g_wram_trace, snes_machine_wram());
    /* Without a machine or APU the trace gets null: its file is still opened, but no lines are
       written. */
    if (g_apuram_trace.state != 0)
        frame_trace_bytes(&g_apuram_trace, snes_machine_exists() && apu_exists() ? apu_sound_ram() : NULL);
    if (g_dspreg_trace.state != 0)
        frame_trace_bytes(&g_dspreg_trace, snes_machine_exists() && apu_exists() ? dsp_register_file() : NULL);
    if (g_dspout_state != 0)
        dspout_frame();
}

static void close_trace(FrameByteTrace *t)
{
    if (t->file)
        fclose(t->file);
    free(t->shadow);
    t->file = NULL;
    t->shadow = NULL;
    /* Back to 0 so that a reopened trace begins with a full dump again. */
    t->counter = 0;
    t->state = -1;
}

void frame_traces_close(void)
{
    close_trace(&g_wram_trace);
    close_trace(&g_apuram_trace);
    close_trace(&g_dspreg_trace);
    if (g_dspout_file)
        fclose(g_dspout_file);
    g_dspout_file = NULL;
    g_dspout_state = -1;
    /* g_dspout_index needs no reset, since the next first frame overwrites it. */
    g_dspout_started = 0;
}
