/* SA-1 run loop: the chip's 65816 stepped up to a master-clock target, its
 * interrupts, the native hook, and the timers that advance with its clock. */
#include "chips/sa1/sa1_internal.h"
#include "core/coverage/coverage.h"

/* ---- timers ---- */

static void timer_geometry(const Sa1State *s, uint32_t *h_wrap, uint32_t *v_wrap)
{
    *h_wrap = s->regs[SA1R_TMC_LINEAR] ? 2048u : 1364u;
    *v_wrap = s->regs[SA1R_TMC_LINEAR] ? 512u : 262u;
}

static int v_matches(const Sa1State *s, uint32_t v)
{
    return !s->regs[SA1R_TMC_VEN] || v == (uint32_t)(sa1_reg16(s, SA1R_VCNT) & 0x1FF);
}

void sa1_timers_advance(Sa1State *s, uint64_t clocks)
{
    uint32_t h_wrap, v_wrap, h, v, match_h;
    int watching = (s->regs[SA1R_TMC_HEN] || s->regs[SA1R_TMC_VEN]) && !s->regs[SA1R_FLAG_TIMER];
    timer_geometry(s, &h_wrap, &v_wrap);
    /* the positions are kept inside the geometry: divide only when not */
    h = s->timer_h < h_wrap ? s->timer_h : s->timer_h % h_wrap;
    v = s->timer_v < v_wrap ? s->timer_v : s->timer_v % v_wrap;
    match_h = s->regs[SA1R_TMC_HEN] ? (uint32_t)(sa1_reg16(s, SA1R_HCNT) & 0x1FF) * 4u : 0;
    while (clocks && watching) {
        uint64_t to_end = h_wrap - h;
        if (clocks < to_end) {
            /* positions h + 1 .. h + clocks of this line */
            if (match_h > h && match_h <= h + clocks && v_matches(s, v)) s->regs[SA1R_FLAG_TIMER] = 1;
            h += (uint32_t)clocks;
            clocks = 0;
            break;
        }
        if (match_h > h && match_h < h_wrap && v_matches(s, v)) s->regs[SA1R_FLAG_TIMER] = 1;
        clocks -= to_end;
        h = 0;
        v = (v + 1) % v_wrap;
        if (match_h == 0 && v_matches(s, v)) s->regs[SA1R_FLAG_TIMER] = 1;
        watching = !s->regs[SA1R_FLAG_TIMER];
    }
    if (clocks && clocks < h_wrap - h) {
        h += (uint32_t)clocks;
    } else if (clocks) {
        uint64_t total = h + clocks;
        v = (uint32_t)((v + total / h_wrap) % v_wrap);
        h = (uint32_t)(total % h_wrap);
    }
    s->timer_h = h;
    s->timer_v = (uint16_t)v;
}

void sa1_timers_latch(Sa1State *s)
{
    sa1_set_reg16(s, SA1R_HLATCH, (uint16_t)(s->timer_h >> 2));
    sa1_set_reg16(s, SA1R_VLATCH, s->timer_v);
}

static void advance(Sa1State *s, uint64_t clocks)
{
    s->clock += clocks;
    sa1_timers_advance(s, clocks);
}

/* ---- CPU control ---- */

void sa1_cpu_release(Sa1State *s)
{
    cpu_reset(&s->cpu);
    s->cpu.pc = sa1_reg16(s, SA1R_CRV);
    s->cpu.pb = 0;
    s->cpu.db = 0;
    s->cpu.waiting = 0;
    s->cpu.stopped = 0;
    s->regs[SA1R_BMAP] = 0;
}

int sa1_irq_pending(Sa1State *sa1)
{
    if (!sa1) return 0;
    return (sa1->regs[SA1R_SIE_SA1_IRQ] && sa1->regs[SA1R_FLAG_SA1_IRQ]) ||
           (sa1->regs[SA1R_SIE_CHDMA_IRQ] && sa1->regs[SA1R_FLAG_CHDMA]);
}

void sa1_set_cpu_bus_address(Sa1State *sa1, uint32_t addr24)
{
    if (sa1) sa1->bus_address = addr24 & 0xFFFFFF;
}

/* The NMI is entered once each time it becomes pending; the IRQ line follows
 * its sources, so a source the SA-1 cleared no longer interrupts it. */
static void request_interrupts(Sa1State *s)
{
    const uint8_t *r = s->regs;
    int irq = (r[SA1R_CIE_TIMER] && r[SA1R_FLAG_TIMER]) || (r[SA1R_CIE_DMA] && r[SA1R_FLAG_DMA]) ||
              (r[SA1R_CIE_SCPU_IRQ] && r[SA1R_FLAG_SCPU_IRQ]);
    if (r[SA1R_CIE_NMI] && r[SA1R_FLAG_NMI] && !r[SA1R_NMI_TAKEN]) {
        s->regs[SA1R_NMI_TAKEN] = 1;
        s->cpu.nmi_wanted = 1;
        s->int_kind = 1;
    } else if (irq) {
        s->int_kind = 2;
    }
    s->cpu.irq_wanted = (uint8_t)irq;
}

/* 1 when the next runOpcode executes the instruction at PB:PC. */
static int next_step_executes(const InterpCpu *c)
{
    if (c->stopped || c->nmi_wanted) return 0;
    if (c->waiting) return c->irq_wanted && c->i;
    return !c->irq_wanted || c->i;
}

static void call_native_hook(Sa1State *s)
{
    uint32_t at = (uint32_t)s->cpu.pb << 16 | s->cpu.pc;
    uint32_t n = s->hook_count > SA1_HOOK_MAX ? SA1_HOOK_MAX : s->hook_count;
    if (!next_step_executes(&s->cpu)) return;
    for (uint32_t k = 0; k < n; k++) {
        if ((s->hook_addrs[k] & 0xFFFFFF) != at) continue;
        Sa1HookInfo info = {at, s->clock, s->iram, s->bwram, SA1_IRAM_SIZE, s->bwram_size, s->cpu.x};
        s->hook(s->hook_context, &info, s->hook_count);
        return;
    }
}

static void step_instruction(Sa1State *s)
{
    uint32_t at;
    uint8_t mx, e;
    unsigned cycles;
    request_interrupts(s);
    s->dma_owed = 0;
    if (s->hook && s->hook_count) call_native_hook(s);
    at = (uint32_t)s->cpu.pb << 16 | s->cpu.pc;
    mx = (uint8_t)(s->cpu.m << 1 | s->cpu.xf);
    e = s->cpu.e;
    cycles = runOpcode(&s->cpu);
    if (!cycles) cycles = 1;
    recomp_coverage_cost_sample_proc(1, at, mx, e, cycles);
    advance(s, ((uint64_t)cycles + s->dma_owed) * 2);
    s->dma_owed = 0;
    s->instructions++;
    s->int_kind = 0;
}

/* Whether the chip's clock belongs to another time base than target: the
 * master clock went back, or, on the first catch-up after a reset or a
 * loaded state, it lies more than a frame ahead of the chip. */
static int time_base_moved(const Sa1State *s, uint64_t target)
{
    if (target + SA1_FRAME_CLOCKS < s->clock) return 1;
    return s->rebase && target > s->clock + SA1_FRAME_CLOCKS;
}

void sa1_run_to(Sa1State *sa1, uint64_t target)
{
    if (!sa1) return;
    if (time_base_moved(sa1, target)) {
        sa1->clock = target;
        sa1->dma_owed = 0;
        sa1->rebase = 0;
        return;
    }
    sa1->rebase = 0;
    /* a DMA the S-CPU started keeps the chip's bus busy */
    if (sa1->dma_owed) {
        advance(sa1, (uint64_t)sa1->dma_owed * 2);
        sa1->dma_owed = 0;
    }
    while (sa1->clock < target) {
        if (sa1->regs[SA1R_CCNT_RESET] || sa1->regs[SA1R_CCNT_WAIT]) {
            uint64_t gap = target - sa1->clock;
            advance(sa1, gap + (gap & 1));
            continue;
        }
        step_instruction(sa1);
    }
}
