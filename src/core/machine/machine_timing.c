/* Master-clock timing: H/V counters, HDMA line, IRQ positions, vertical
 * blank, auto-joypad read and catch-up. */
#include "core/diag/audio_log.h"
#include "core/dma/dma.h"
#include "core/joypad/joypad.h"
#include "chips/apu/module/apu.h"
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/machine/snes_machine.h"

SnesMachine *g_snes;
/* While this is nonzero, snes_catch_up returns without moving the clock or the counters. */
uint64_t g_snes_clock_freeze;
SnesDmaCostFn g_snes_dma_cost_hook;
uint8_t g_snes_irq_timing_off;
uint64_t g_snes_apu_catchup_calls;
uint64_t g_snes_apu_catchup_clocks;

static int hdma_live(const SnesMachine *m) { return !m->replay_hdma && m->dma; }

static void note_missed_irq(SnesMachine *m, uint32_t l, uint32_t c, uint32_t i)
{
    uint32_t pos = (l & 0xFFFF) | (i << 16);
    if (m->irq_fired_this_frame || (m->missed_irq_count && m->missed_irq_pos == pos)) return;
    m->missed_irq_count++;
    m->missed_irq_pos = pos;
    m->missed_irq_line = (uint16_t)i;
    m->missed_irq_late = (uint16_t)(c - l);
}

/* Walks the counters in spans that end at the line end, the HDMA point or the request. Returns the
   clocks consumed, fewer than asked when an IRQ is raised. master_clock is left to the caller. */
uint32_t snes_advance_clock(SnesMachine *m, uint32_t clocks, int events)
{
    uint32_t used = 0;
    uint32_t c = m->h, i = m->v;
    if (c >= SNES_CLOCKS_PER_LINE) c = 0;
    if (i >= SNES_LINES_PER_FRAME) i = 0;
    while (used < clocks) {
        uint32_t d = clocks - used;
        uint32_t f;
        if (d > SNES_CLOCKS_PER_LINE - c) d = SNES_CLOCKS_PER_LINE - c;
        /* The span has to end exactly on the HDMA point, because the transfer below runs only when
           f equals it. */
        if (events && i <= 224 && c < SNES_HDMA_H && SNES_HDMA_H - c < d && (hdma_live(m) || m->autojoy_busy))
            d = SNES_HDMA_H - c;
        if (m->autojoy_enable && i == 225 && c == 0) {
            m->autojoy_busy = SNES_AUTOJOY_CLOCKS;
            joypad_auto_read(m);
        }
        if (m->autojoy_busy) m->autojoy_busy = (uint16_t)(m->autojoy_busy > d ? m->autojoy_busy - d : 0);
        f = c + d;
        if (events && !g_snes_irq_timing_off && (m->hirq_enable || m->virq_enable)) {
            /* htime counts in units of four clocks; with only the vertical IRQ enabled the
               position is the start of the line. */
            uint32_t l = m->hirq_enable ? (uint32_t)m->htime * 4u : 0;
            int applies = m->virq_enable ? (i == m->vtime) : 1;
            if (applies && l < SNES_CLOCKS_PER_LINE) {
                if (l < c) {
                    note_missed_irq(m, l, c, i);
                } else if (l < f) {
                    m->irq_count++;
                    m->irq_line = 1;
                    m->irq_fired_this_frame = 1;
                    /* Stopping one clock past the position keeps the next call from raising the
                       same IRQ again. From c = 100 with l = 400, h becomes 401 and this span adds
                       301 clocks. */
                    m->h = (uint16_t)(l + 1);
                    m->v = (uint16_t)i;
                    m->in_vblank = i > 224;
                    return used + (l - c + 1);
                }
            }
        }
        if (events && hdma_live(m) && f == SNES_HDMA_H && i <= 224) {
            dma_hdma_run_line(m->dma);
            c = f;
        } else if (f >= SNES_CLOCKS_PER_LINE) {
            if (i == 224) {
                m->nmi_flag = 1;
                ppu_capture_swap();
            }
            i++;
            if (i >= SNES_LINES_PER_FRAME) {
                i = 0;
                m->nmi_flag = 0;
                if (events) {
                    if (hdma_live(m)) dma_hdma_init(m->dma);
                    /* This test needs the finished frame's irq_fired_this_frame, so it must come
                       before the flag is cleared below. */
                    if ((m->hirq_enable || m->virq_enable) && !m->irq_fired_this_frame) {
                        m->frames_without_irq++;
                        m->last_quiet_vtime = m->vtime;
                    }
                }
                m->irq_fired_this_frame = 0;
            }
            c = 0;
        } else {
            c = f;
        }
        m->h = (uint16_t)c;
        m->v = (uint16_t)i;
        m->in_vblank = i > 224;
        used += d;
    }
    return used;
}

uint32_t snes_run_clocks(SnesMachine *m, uint32_t clocks)
{
    uint32_t used = snes_advance_clock(m, clocks, 1);
    m->master_clock += used;
    return used;
}

void snes_catch_up(SnesMachine *m, uint64_t target)
{
    if (!m || g_snes_clock_freeze) return;
    /* A target behind the clock only sets the clock back; the H/V counters stay where they are. */
    if (target < m->master_clock) {
        m->master_clock = target;
        return;
    }
    while (target > m->master_clock) {
        uint64_t diff = target - m->master_clock;
        uint32_t chunk = diff > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)diff;
        uint32_t used = snes_advance_clock(m, chunk, 1);
        m->master_clock += used;
        /* A short advance means an IRQ was raised, so the remaining clocks are left for a later
           call. */
        if (used < chunk) break;
    }
}

void snes_apu_catch_up(SnesMachine *m)
{
    double n;
    uint32_t run;
    if (!m) return;
    /* Debt above 10000 is dropped. Only whole cycles run and the fraction stays owed: 12.75 runs
       12 and keeps 0.75. */
    if (m->apu_owed > 10000.0) m->apu_owed = 10000.0;
    n = m->apu_owed;
    run = n > 0.0 ? (uint32_t)n : 0;
    if (run && m->apu) {
        /* frame-boundary audio work in the statistics */
        int source = audio_log_source();
        audio_log_set_source(1);
        apu_run_cycles(m->apu, run);
        audio_log_set_source(source);
    }
    m->apu_owed -= run;
    if (m->apu_owed < 0.0) m->apu_owed = 0.0;
    g_snes_apu_catchup_calls++;
    g_snes_apu_catchup_clocks += run;
}

/* Changes nothing in the machine. 0 means there is no IRQ to wait for: none enabled, one already
   raised, or a position out of range. */
uint32_t snes_clocks_to_irq(const SnesMachine *m)
{
    int64_t a, result;
    uint32_t h = m->h, v = m->v;
    if (!m->hirq_enable && !m->virq_enable) return 0;
    if (m->irq_line) return 0;
    if (m->hirq_enable && m->htime > 340) return 0;
    if (m->virq_enable && m->vtime >= SNES_LINES_PER_FRAME) return 0;
    a = m->hirq_enable ? (int64_t)m->htime * 4 : 0;
    if (!m->virq_enable) {
        result = (int64_t)h < a ? a - h : a - h + SNES_CLOCKS_PER_LINE;
    } else {
        int64_t e;
        if (v < m->vtime) e = (int64_t)m->vtime - v;
        else if (v > m->vtime) e = (int64_t)m->vtime - v + SNES_LINES_PER_FRAME;
        else e = (int64_t)h < a ? 0 : SNES_LINES_PER_FRAME;
        result = e * SNES_CLOCKS_PER_LINE + a - h;
    }
    if (result < 0) return 0;
    return result >= 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)result;
}

uint32_t snes_clocks_to_line(const SnesMachine *m, uint32_t line)
{
    uint32_t lines;
    if (line >= SNES_LINES_PER_FRAME) return 0;
    if (m->v == line && m->h == 0) return 0;
    lines = (line + SNES_LINES_PER_FRAME - m->v) % SNES_LINES_PER_FRAME;
    /* Already on the line but past its start, the next start is a whole frame away, less h. */
    if (lines == 0) lines = SNES_LINES_PER_FRAME;
    return lines * SNES_CLOCKS_PER_LINE - m->h;
}
