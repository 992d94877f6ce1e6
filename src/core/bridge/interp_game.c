/* Runs the whole guest through the interpreter from the reset vector,
 * dispatching NMI and IRQ through the native vectors. */
#include "core/bridge/interp_game.h"
#include "core/bridge/bridge.h"
#include "chips/cx4/cx4.h"
#include "chips/gsu/gsu.h"
#include "chips/sa1/sa1.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"

uint32_t interp_game_resume_pc;
uint8_t interp_game_wai_idle;

#define FRAME_CLOCKS 357368u
#define LINE_CLOCKS 1364u

void interp_game_reset(void)
{
    interp_game_resume_pc = 0;
    interp_game_wai_idle = 0;
}

int interp_game_irq_pending(void)
{
    if (!g_snes)
        return 0;
    if (g_snes->irq_line)
        return 1;
    Cartridge *cart = g_snes->cart;
    if (cart && cart->gsu && gsu_irq_pending(cart->gsu))
        return 1;
    if (cart && cart->cx4 && cx4_irq_pending(cart->cx4))
        return 1;
    return cart && cart->sa1 && sa1_irq_pending(cart->sa1);
}

static void push8(uint8_t v)
{
    cpu_write8(&g_cpu, 0, g_cpu.s, v);
    g_cpu.s = (uint16_t)(g_cpu.s - 1);
}

/* Bits 7 down to 0 are n, v, m, xf, dec, i, z, c: with only m, xf and i set the result is 0x34. */
static uint8_t pack_p(const CpuState *c)
{
    return (uint8_t)((c->n & 1) << 7 | (c->v & 1) << 6 | (c->m & 1) << 5 | (c->xf & 1) << 4 | (c->dec & 1) << 3 |
                     (c->i & 1) << 2 | (c->z & 1) << 1 | (c->c & 1));
}

/* Where the bridge stopped, when it stopped somewhere. */
static void take_resume_pc(void)
{
    uint32_t resume = interp_resume_pc();
    if (resume)
        interp_game_resume_pc = resume;
}

void interp_game_interrupt(uint16_t vector, uint64_t deadline)
{
    if (!g_snes)
        return;
    /* Packed before i and dec change, so the pushed byte holds the interrupted code's flags.
       Resuming at 0x018234 pushes 01, 82, 34 and then this byte; with e set the bank byte is left
       out. */
    g_cpu.p = pack_p(&g_cpu);
    if (!g_cpu.e)
        push8((uint8_t)(interp_game_resume_pc >> 16));
    push8((uint8_t)(interp_game_resume_pc >> 8));
    push8((uint8_t)interp_game_resume_pc);
    push8(g_cpu.p);
    /* the handler runs as the processor enters it: IRQs masked, binary mode */
    g_cpu.i = 1;
    g_cpu.dec = 0;
    g_cpu.p = pack_p(&g_cpu);
    uint16_t handler = (uint16_t)(snes_read(g_snes, vector) | snes_read(g_snes, (uint16_t)(vector + 1)) << 8);
    interp_set_deadline(deadline);
    interp_call_interrupt(&g_cpu, handler);
    interp_set_deadline(0);
    take_resume_pc();
}

static void let_time_pass_to(SnesMachine *m, uint64_t target)
{
    snes_catch_up(m, target);
    if (m->cart)
        cart_run_coprocessors(m->cart, target);
}

void interp_game_run_frame(void)
{
    SnesMachine *m = g_snes;
    if (!m)
        return;
    uint32_t to_vblank = snes_clocks_to_line(m, 225);
    /* A distance of 0 would put the deadline at the current clock, so a full frame is taken
       instead: 262 lines of 1364 clocks, 357368. */
    const uint64_t deadline = m->master_clock + (to_vblank ? to_vblank : FRAME_CLOCKS);

    const int first = interp_game_resume_pc == 0;
    if (first) {
        interp_game_resume_pc = (uint32_t)(snes_read(m, 0x00FFFC) | snes_read(m, 0x00FFFD) << 8);
    } else {
        ppu_latch_overscan(m->ppu);
        ppu_reload_oam_address(m->ppu);
    }
    snes_set_live_hdma(m, 0);
    snes_set_irq_timing(1);
    ppu_capture_begin(m->ppu);
    /* Skipped on the first frame, when no guest code has run yet that could be interrupted. */
    if (!first && m->nmi_enable) {
        m->nmi_active = 1;
        interp_game_wai_idle = 0;
        interp_game_interrupt(0xFFEA, deadline);
        m->nmi_active = 0;
        if (interp_take_wait_flag())
            interp_game_wai_idle = 1;
    }

    for (int pass = 0; g_cpu.master_clock < deadline && pass < INTERP_GAME_MAX_PASSES; pass++) {
        if (interp_game_wai_idle) {
            /* A pending IRQ ends the wait even when i masks it; the guest then goes on from the
               resume address without a handler. */
            if (interp_game_irq_pending())
                interp_game_wai_idle = 0;
        } else if (g_cpu.i || !interp_game_irq_pending()) {
            interp_set_deadline(deadline);
            interp_call_slice(&g_cpu, interp_game_resume_pc);
            interp_set_deadline(0);
            take_resume_pc();
            if (interp_take_wait_flag())
                interp_game_wai_idle = 1;
        }
        if (g_cpu.master_clock >= deadline)
            break;
        if (!g_cpu.i && interp_game_irq_pending()) {
            interp_game_wai_idle = 0;
            interp_game_interrupt(0xFFEE, deadline);
        } else {
            if (m->master_clock >= g_cpu.master_clock) {
                uint32_t to_irq = snes_clocks_to_irq(m);
                /* Goes one clock past the IRQ point: a distance of 200 gives 201. A distance of 0,
                   or of 1364 and more, gives one whole line. */
                uint64_t step = (to_irq >= 1 && to_irq <= LINE_CLOCKS - 1) ? (uint64_t)to_irq + 1 : LINE_CLOCKS;
                uint64_t t = g_cpu.master_clock + step;
                g_cpu.master_clock = t > deadline ? deadline : t;
                snes_refresh_mark();
            }
            let_time_pass_to(m, g_cpu.master_clock);
        }
    }

    /* True only when the pass limit ran out; the clock is then forced forward so the frame still
       ends at the deadline. */
    if (g_cpu.master_clock < deadline) {
        g_cpu.master_clock = deadline;
        snes_refresh_mark();
        let_time_pass_to(m, deadline);
    }
    for (int k = 0; k < 1200 && m->master_clock < deadline; k++) {
        uint64_t left = deadline - m->master_clock;
        uint64_t before = m->master_clock;
        snes_run_clocks(m, left > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)left);
        if (m->master_clock == before)
            break;
    }
    if (m->cart)
        cart_run_coprocessors(m->cart, g_cpu.master_clock);
}

void interp_game_render_frame(void)
{
    SnesMachine *m = g_snes;
    if (!m)
        return;
    uint8_t enable;
    snes_set_live_hdma(m, 0);
    ppu_replay_begin(m->ppu);
    ppu_replay_to_line(m->ppu, 261);
    if (ppu_replay_take_hdma_enable(&enable))
        dma_start(m->dma, enable, 1);
    dma_hdma_init(m->dma);
    dma_hdma_run_line(m->dma);
    for (int line = 1; line <= 224; line++) {
        ppu_replay_to_line(m->ppu, line - 1);
        if (ppu_replay_take_hdma_enable(&enable))
            dma_start(m->dma, enable, 1);
        ppu_render_line(m->ppu, line);
        dma_hdma_run_line(m->dma);
    }
    ppu_replay_end(m->ppu);
}
