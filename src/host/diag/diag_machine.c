/* The diagnostics' view of the running machine, read directly from its
 * records; tests may put their own operations in its place. */
#include <stdlib.h>
#include <string.h>

#include "host/diag/diag_machine.h"

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/diag/audio_log.h"
#include "core/diag/call_log.h"
#include "chips/gsu/gsu.h"
#include "host/diag/state_dump.h"
#include "host/diag/wlog.h"

#include "core/runtime/game_info.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "platform/posix/env_switches.h"

void diag_live_install_frame_hook(void (*hook)(uint32_t frame, uint8_t *wram))
{
    snes_set_frame_host_hook(hook);
}

/* Any one non-empty switch installs all four pointers; with none set, they keep the values they
   had. */
int diag_live_install_write_log(void)
{
    const char *names[] = {"ORVANE_WLOG", "ORVANE_WLOG_ADDR", "ORVANE_WLOG_ADDR_HALT"};
    int wanted = 0;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        const char *v = plat_env_switch(names[i]);
        wanted |= v && *v;
    }
    if (!wanted)
        return 0;
    g_cpu_write_log = wlog_bus_write;
    g_call_log.active = wlog_active;
    g_call_log.enter = wlog_enter_call;
    g_call_log.leave = wlog_exit_call;
    return 1;
}

/* Banks 7E and 7F are the full 128 KB, and the first 8 KB also shows in banks 00-3F and 80-BF. So
   7F:0010 gives 0x10010, 80:1FFF gives 0x1FFF and 00:2000 gives -1. */
int32_t diag_wram_offset(uint8_t bank, uint16_t addr)
{
    if (bank == 0x7E || bank == 0x7F)
        return (int32_t)(((uint32_t)(bank - 0x7E) << 16) | addr);
    if ((bank < 0x40 || (bank >= 0x80 && bank < 0xC0)) && addr < 0x2000)
        return addr;
    return -1;
}

static uint32_t live_frame(void)
{
    return snes_frame;
}

/* Null until g_snes exists, so callers have to check before reading. */
static uint8_t *live_wram(void)
{
    return g_snes ? g_snes->wram : NULL;
}

static void live_cpu_regs(DiagCpuRegs *out)
{
    memset(out, 0, sizeof *out);
    out->a = g_cpu.a;
    out->x = g_cpu.x;
    out->y = g_cpu.y;
    out->s = g_cpu.s;
    out->d = g_cpu.d;
    out->db = g_cpu.db;
    out->pb = g_cpu.pb;
    out->m = g_cpu.m;
    out->xf = g_cpu.xf;
}

/* Tries work RAM, then cartridge RAM, then cartridge ROM, and reads the arrays directly instead of
   going through the bus. What cannot be resolved reads as 0. */
static uint8_t live_peek(uint32_t addr24)
{
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t addr = (uint16_t)addr24;
    int32_t off = diag_wram_offset(bank, addr);
    uint8_t *wram = live_wram();
    if (off >= 0)
        return wram ? wram[off] : 0;
    int system_bank = bank < 0x40 || (bank >= 0x80 && bank < 0xC0);
    int32_t sram = cart_sram_offset(bank, addr);
    /* Comes before the test for addresses below 0x8000, so that cartridge RAM mapped there is not
       reported as 0. An offset beyond g_sram_size falls through to the later cases. */
    if (sram >= 0 && g_sram && (uint32_t)sram < g_sram_size)
        return g_sram[sram];
    /* Holds only for the system banks; low addresses in other banks go on to the ROM lookup. */
    if (system_bank && addr < 0x8000)
        return 0; /* I/O registers and unmapped space */
    if (!g_cart || !g_cart->rom)
        return 0;
    const uint8_t *p = cart_rom_address(g_cart, bank, addr);
    return p ? *p : 0;
}

static uint32_t live_interp_pc(void) { return interp_current_pc(); }

static const char *live_function_name(void) { return recomp_stack_top_name(); }

/* Filled by position, so the order must match the fields of DiagMachineOps. */
static const DiagMachineOps k_live_ops = {
    live_frame, live_wram, live_cpu_regs, live_peek, live_interp_pc, live_function_name, diag_live_frame_buffer,
};

/* Null means that the live table is in force; diag_machine makes that choice at each call. */
static const DiagMachineOps *g_ops;

const DiagMachineOps *diag_live_machine_ops(void) { return &k_live_ops; }
const DiagMachineOps *diag_machine(void) { return g_ops ? g_ops : &k_live_ops; }
void diag_set_machine_ops(const DiagMachineOps *ops)
{
    g_ops = ops;
    /* While a replacement table is in force, g_audio_log_frame points to diag_frame, which reads
       that table; going back to the live table clears it. */
    g_audio_log_frame = ops ? diag_frame : NULL;
}

uint32_t diag_frame(void)
{
    const DiagMachineOps *m = diag_machine();
    return m->frame ? m->frame() : 0;
}

uint8_t *diag_wram(void)
{
    const DiagMachineOps *m = diag_machine();
    return m->wram ? m->wram() : NULL;
}

/* ---- live picture processor, DMA and cartridge ---- */

static void regs_from_ppu(const PpuState *p, DiagPpuRegs *o)
{
    const PpuRegs *r = &p->r;
    memset(o, 0, sizeof *o);
    o->inidisp = r->inidisp;
    o->obsel = r->obsel;
    o->bgmode = r->bgmode;
    o->mosaic = r->mosaic;
    memcpy(o->bgsc, r->bgsc, 4);
    /* The first register goes into the low byte: 0x21 and 0x43 give 0x4321. */
    o->bg_tile_adr = (uint16_t)(r->bg12nba | r->bg34nba << 8);
    for (int i = 0; i < 4; i++) {
        o->hscroll[i] = r->hofs[i];
        o->vscroll[i] = r->vofs[i];
        o->window[i] = r->wh[i];
    }
    o->m7sel = r->m7sel;
    o->setini = r->setini;
    /* The register dump prints these eight by index, so the order a, b, c, d, x, y, horizontal and
       vertical offset is part of its file format. */
    o->m7matrix[0] = r->m7a;
    o->m7matrix[1] = r->m7b;
    o->m7matrix[2] = r->m7c;
    o->m7matrix[3] = r->m7d;
    o->m7matrix[4] = r->m7x;
    o->m7matrix[5] = r->m7y;
    o->m7matrix[6] = r->m7hofs;
    o->m7matrix[7] = r->m7vofs;
    o->fixed_color = r->fixed_color;
    /* One byte per select register, the first lowest: 0x01, 0x02 and 0x03 give 0x030201. */
    o->windowsel = (uint32_t)r->wsel[0] | (uint32_t)r->wsel[1] << 8 | (uint32_t)r->wsel[2] << 16;
    o->wbgobjlog = (uint16_t)(r->wbglog | r->wobjlog << 8);
    o->tm = r->tm;
    o->ts = r->ts;
    o->tmw = r->tmw;
    o->tsw = r->tsw;
    o->cgwsel = r->cgwsel;
    o->cgadsub = r->cgadsub;
}

/* regs is a copy, but vram and cgram point into the PpuState itself and are good only as long as
   it is. With a null ppu the outputs are left untouched. */
int diag_live_video(const struct PpuState *ppu, DiagPpuRegs *regs, const uint16_t **vram, const uint16_t **cgram)
{
    if (!ppu)
        return 0;
    regs_from_ppu(ppu, regs);
    *vram = ppu->vram;
    *cgram = ppu->cgram;
    return 1;
}

/* Returns 0 without touching the outputs when there is no buffer or its rows hold fewer than 256
   four-byte pixels; below that, the unsigned margin calculation would wrap. A pitch of 1408 bytes
   is 352 pixels, which leaves (352 - 256) / 2 = 48 on the left. */
int diag_live_frame_buffer(const uint32_t **pixels, uint32_t *pitch, int *left_margin, int *height)
{
    if (!g_ppu || !g_ppu->output || g_ppu->pitch < 1024)
        return 0;
    *pixels = (const uint32_t *)g_ppu->output;
    *pitch = g_ppu->pitch;
    /* The host frame buffer carries equal widescreen columns on both sides. */
    *left_margin = (int)((g_ppu->pitch / 4u - 256u) / 2u);
    *height = 224;
    return 1;
}

int diag_live_new_renderer(void)
{
    return g_ppu && (g_ppu->render_flags & PPU_RENDER_COMPOSITOR) ? 1 : 0;
}

/* Both buffers are allocated at first use and kept. The StateDumpInput points into them, so the
   next diag_live_state call overwrites what an earlier one handed out. */
static DiagPpuWrite *g_writes;
static DiagGsuRun *g_gsu_runs;

/* Fills in only what the machine has, so the caller must zero the record first or absent parts
   keep old values. in->frame must also be set beforehand, because it selects the register writes
   to collect. Memories are passed as pointers, not copied. */
void diag_live_state(StateDumpInput *in)
{
    in->wram = diag_wram();
    in->master_clock = g_cpu.master_clock;
    if (g_snes) {
        in->vpos = g_snes->v;
        in->hpos = g_snes->h;
    }
    in->hdmaen_last = g_cpu_last_hdmaen;
    if (g_dma) {
        for (int ch = 0; ch < 8; ch++) {
            const DmaChannel *c = &g_dma->channels[ch];
            DiagDmaChannel *o = &in->dma[ch];
            o->mode = c->mode;
            o->indirect = c->indirect;
            o->from_b = c->from_b;
            o->b_addr = c->b_addr;
            o->a_bank = c->a_bank;
            o->a_addr = c->a_addr;
            o->ind_bank = c->ind_bank;
            o->size = c->size;
            /* A channel that is enabled but has already ended its table for this frame counts as
               inactive. */
            o->hdma_active = c->hdma_enabled && !c->terminated;
        }
    }
    if (g_sram && g_sram_size) {
        in->sram = g_sram;
        in->sram_size = g_sram_size;
    }
    if (g_cart && g_cart->mapper == CART_SUPERFX) {
        in->has_gsu = 1;
        if (!g_gsu_runs)
            g_gsu_runs = malloc(DIAG_GSU_RUNS_MAX * sizeof *g_gsu_runs);
        GsuStopEntry *stops = malloc(DIAG_GSU_RUNS_MAX * sizeof *stops);
        /* When either allocation fails, has_gsu stays 1 with no runs, and the dump then writes
           only the table's heading. */
        if (g_gsu_runs && stops) {
            int n = gsu_copy_stop_ring(stops, DIAG_GSU_RUNS_MAX);
            for (int i = 0; i < n; i++) {
                g_gsu_runs[i].start = stops[i].start_clock;
                g_gsu_runs[i].stop = stops[i].stop_clock;
                g_gsu_runs[i].pc24 = stops[i].start_address;
            }
            in->gsu_runs = g_gsu_runs;
            in->gsu_run_count = n;
        }
        free(stops);
    }
    in->layer_mask = ppu_layer_mask;
    if (g_ppu) {
        in->has_ppu = 1;
        regs_from_ppu(g_ppu, &in->regs);
        in->vram = g_ppu->vram;
        in->cgram = g_ppu->cgram;
        in->oam_low = g_ppu->oam;
        in->oam_high = g_ppu->oam_hi;
        if (!g_writes)
            g_writes = malloc(DIAG_PPU_WRITES_MAX * sizeof *g_writes);
        PpuWriteLogEntry *raw = malloc(DIAG_PPU_WRITES_MAX * sizeof *raw);
        if (g_writes && raw) {
            int truncated = 0;
            /* Takes the writes of in->frame only; truncated is passed on so that the dump can mark
               an incomplete list. */
            int n = ppu_write_log_collect((int32_t)in->frame, raw, DIAG_PPU_WRITES_MAX, &truncated);
            for (int i = 0; i < n; i++) {
                g_writes[i].frame = (uint32_t)raw[i].frame;
                g_writes[i].line = raw[i].line;
                g_writes[i].reg = raw[i].reg;
                g_writes[i].value = raw[i].value;
                g_writes[i].source = raw[i].source;
            }
            in->ppu_writes = g_writes;
            in->ppu_write_count = n;
            in->ppu_log_truncated = truncated;
        }
        free(raw);
    }
}
