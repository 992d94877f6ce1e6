/* General DMA (run inside the MDMAEN write) and HDMA. */
#include <stdio.h>

#include "core/cart/cartridge.h"
#include "chips/sdd1/sdd1.h"
#include "core/dma/dma.h"
#include "core/dma/dma_internal.h"
#include "chips/ppu/ppu.h"
#include "core/machine/snes_machine.h"

static uint8_t warned_not_rom;

static CartMapper mapper_of(const DmaBlock *d)
{
    const SnesMachine *m = d->machine;
    return (m && m->cart) ? m->cart->mapper : 0;
}

static void warn_not_rom(DmaBlock *d, uint8_t enable)
{
    CartMapper mapper = mapper_of(d);
    int i;
    if (warned_not_rom || (mapper != CART_LOROM && mapper != CART_DSP1_LOROM)) return;
    for (i = 0; i < 8; i++) {
        const DmaChannel *ch = &d->channels[i];
        if (!(enable & (1u << i)) || ch->from_b || ch->a_bank < 0x80 || ch->a_addr >= 0x8000) continue;
        fprintf(stderr, "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge (%u bytes to $21%02X)\n",
                i, ch->a_bank, ch->a_addr, (unsigned)ch->size, ch->b_addr);
        warned_not_rom = 1;
        return;
    }
}

/* What each channel may move: all of it, except where the channel's own
 * HDMA ends the DMA early. */
static void arm_limits(DmaBlock *d, uint8_t enable)
{
    DmaPlan plan;
    int i;
    dma_plan(d, enable, &plan);
    for (i = 0; i < 8; i++) d->general_limit[i] = (plan.cut >> i) & 1 ? plan.bytes[i] : DMA_NO_LIMIT;
}

void dma_start(DmaBlock *d, uint8_t enable, int hdma)
{
    static unsigned sdd1_lines, ch_lines;
    SnesMachine *m = d->machine;
    int i;
    if (hdma) {
        for (i = 0; i < 8; i++) {
            DmaChannel *ch = &d->channels[i];
            uint8_t bit = (uint8_t)(1u << i);
            if (!(enable & bit)) d->hdma_init_mask &= (uint8_t)~bit;
            else if (!ch->hdma_enabled) d->hdma_init_mask |= bit;
            ch->hdma_enabled = (enable & bit) ? 1 : 0;
        }
        return;
    }
    warn_not_rom(d, enable);
    d->open_bus = enable;
    arm_limits(d, enable);
    for (i = 0; i < 8; i++) d->channels[i].dma_enabled = (enable >> i) & 1;
    d->dma_active = enable != 0;
    if (enable) d->dma_wait += 16;
    if (mapper_of(d) == CART_SDD1) {
        for (i = 0; i < 8; i++) {
            const DmaChannel *ch = &d->channels[i];
            if (!(enable & (1u << i))) continue;
            if (dma_debug_enabled() && sdd1_lines < 20) {
                sdd1_lines++;
                fprintf(stderr, "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X r4800=$%02X r4801=$%02X\n",
                        i, ch->mode, ch->b_addr, ch->a_bank, ch->a_addr, ch->size, sdd1_read_register(m->cart->sdd1, 0x4800),
                        sdd1_read_register(m->cart->sdd1, 0x4801));
            }
            if (!ch->from_b && ch->a_bank >= 0xC0 && m->cart->sdd1)
                sdd1_arm_channel(m->cart->sdd1, i, ((uint32_t)ch->a_bank << 16) | ch->a_addr, ch->size ? ch->size : 0x10000u);
        }
    }
    if (m && m->ppu) {
        for (i = 0; i < 8; i++) {
            const DmaChannel *ch = &d->channels[i];
            if (!(enable & (1u << i))) continue;
            if ((ch->b_addr == 0x18 || ch->b_addr == 0x19) && g_dma_vram_hook)
                g_dma_vram_hook(ch->a_bank, ch->a_addr, ppu_vram_address(m->ppu), ch->size);
            if (dma_debug_enabled() && ch_lines < 50 &&
                (ch->b_addr == 0x18 || ch->b_addr == 0x19 || ch->b_addr == 0x21 || ch->b_addr == 0x22)) {
                ch_lines++;
                fprintf(stderr, "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X fixed=%d dec=%d fromB=%d\n",
                        i, ch->mode, ch->b_addr, ch->a_bank, ch->a_addr, ch->size, ppu_vram_address(m->ppu),
                        ch->fixed, ch->decrement, ch->from_b);
            }
        }
    }
}

/* The A bus of a transfer does not reach the B-bus registers ($2100-$21FF)
 * nor the DMA registers ($4300-$437F) of the system banks: the console makes
 * no access there, so a read finds the byte left on the bus and a write goes
 * nowhere. (A 64 KB DMA swept over bank $00 would otherwise read the VRAM,
 * OAM and CGRAM data ports and move their addresses.) */
static int a_bus_reaches(uint8_t bank, uint16_t addr)
{
    if (bank & 0x40) return 1;
    return (addr & 0xFF00) != 0x2100 && (addr < 0x4300 || addr > 0x437F);
}

void dma_transfer_byte(DmaBlock *d, uint16_t a_addr, uint8_t a_bank, uint8_t b_reg, int from_b, int channel)
{
    static unsigned sdd1_lines, cgram_lines;
    SnesMachine *m = d->machine;
    uint32_t a24 = ((uint32_t)a_bank << 16) | a_addr;
    uint8_t v;
    if (from_b) {
        v = snes_read_bbus(m, b_reg);
        d->open_bus = v;
        if (a_bus_reaches(a_bank, a_addr)) snes_write(m, a24, v);
        return;
    }
    if (m->cart && m->cart->mapper == CART_SDD1 && m->cart->sdd1 && sdd1_channel_armed(m->cart->sdd1, channel)) {
        v = sdd1_dma_read(m->cart->sdd1, channel);
        if (dma_debug_enabled() && sdd1_lines < 30) {
            sdd1_lines++;
            fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", channel, b_reg, v);
        }
        d->open_bus = v;
        snes_write_bbus(m, b_reg, v);
        return;
    }
    v = a_bus_reaches(a_bank, a_addr) ? snes_read(m, a24) : d->open_bus;
    d->open_bus = v;
    if (dma_debug_enabled() && cgram_lines < 30 && (b_reg == 0x21 || b_reg == 0x22)) {
        cgram_lines++;
        fprintf(stderr, "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n", channel, b_reg, v,
                a_bank, a_addr, (unsigned)a24);
    }
    snes_write_bbus(m, b_reg, v);
}

int dma_step(DmaBlock *d)
{
    DmaChannel *ch = 0;
    int i;
    if (!d->dma_active) return 0;
    if (d->dma_wait) {
        d->dma_wait = d->dma_wait > 2 ? d->dma_wait - 2 : 0;
        return 1;
    }
    for (i = 0; i < 8; i++) {
        if (d->channels[i].dma_enabled) {
            ch = &d->channels[i];
            break;
        }
    }
    if (!ch) {
        d->dma_active = 0;
        return 1;
    }
    g_write_source_tag = DMA_SOURCE_GENERAL;
    dma_transfer_byte(d, ch->a_addr, ch->a_bank, (uint8_t)(ch->b_addr + g_dma_pattern[ch->mode & 7][ch->unit & 3]),
                      ch->from_b, i);
    g_write_source_tag = DMA_SOURCE_CPU;
    ch->unit = (ch->unit + 1) & 3;
    d->dma_wait += 6;
    if (!ch->fixed) ch->a_addr = (uint16_t)(ch->decrement ? ch->a_addr - 1 : ch->a_addr + 1);
    if (ch->size-- == 1) {
        ch->unit = 0;
        ch->dma_enabled = 0;
        d->dma_wait += 8;
    }
    return 1;
}

/* ---- general DMA in runs ----
 * dma_run moves what dma_step moves byte by byte, with the same result, but
 * a stretch of a channel that goes from plain memory (work RAM, cartridge ROM
 * or battery RAM) to one picture-processor register, or to the VRAM data
 * port pair, becomes one bulk write: the sources are read where they lie and
 * the picture processor takes the whole stretch at once. */

#define DMA_GATHER 256u

/* The machine's own registers among $2000-$5FFF of the system banks: the B
 * bus, the joypad ports, the CPU registers and the DMA registers. */
static const struct {
    uint16_t first, end;
} k_machine_ranges[] = {{0x2100, 0x2200}, {0x4016, 0x4018}, {0x4200, 0x4220}, {0x4300, 0x4380}};

const uint8_t *dma_plain_source(const DmaBlock *d, uint8_t bank, uint16_t addr, uint32_t *run)
{
    const SnesMachine *m = d->machine;
    const uint8_t *p;
    uint32_t end = 0x6000;
    size_t i;
    if (bank == 0x7E || bank == 0x7F) {
        *run = 0x10000u - addr;
        return m->wram + (((uint32_t)(bank & 1) << 16) | addr);
    }
    if (bank & 0x40) return cart_plain_span(m->cart, bank, addr, run);
    if (addr < 0x2000) {
        *run = 0x2000u - addr;
        return m->wram + addr;
    }
    if (addr >= 0x6000) return cart_plain_span(m->cart, bank, addr, run);
    for (i = 0; i < sizeof k_machine_ranges / sizeof k_machine_ranges[0]; i++) {
        if (addr >= k_machine_ranges[i].first && addr < k_machine_ranges[i].end) return 0;
        if (addr < k_machine_ranges[i].first && k_machine_ranges[i].first < end) end = k_machine_ranges[i].first;
    }
    p = cart_plain_span(m->cart, bank, addr, run);
    if (p && *run > end - addr) *run = end - addr;
    return p;
}

/* One A-bus read of a transfer. */
static uint8_t read_a(DmaBlock *d, uint8_t bank, uint16_t addr)
{
    uint8_t v = a_bus_reaches(bank, addr) ? snes_read(d->machine, ((uint32_t)bank << 16) | addr) : d->open_bus;
    d->open_bus = v;
    return v;
}

/* Whether the channel's stretches can go in bulk: A to B, the address
 * steady or counting up, into one register or a pair taken in turn (modes 0,
 * 1, 2, 5, 6) of the picture processor. */
static int channel_runs_in_bulk(const DmaBlock *d, const DmaChannel *ch, int index)
{
    const SnesMachine *m = d->machine;
    const uint8_t *pat = g_dma_pattern[ch->mode & 7];
    if (ch->from_b || ch->decrement || !m->ppu || dma_debug_enabled()) return 0;
    if (pat[0] != pat[2] || pat[1] != pat[3] || (unsigned)ch->b_addr + pat[1] >= 0x40) return 0;
    return !(m->cart && m->cart->mapper == CART_SDD1 && m->cart->sdd1 && sdd1_channel_armed(m->cart->sdd1, index));
}

static void write_stretch(DmaBlock *d, const DmaChannel *ch, const uint8_t *src, uint32_t n, uint32_t step)
{
    PpuState *ppu = d->machine->ppu;
    const uint8_t *pat = g_dma_pattern[ch->mode & 7];
    uint8_t first = (uint8_t)(ch->b_addr + pat[ch->unit & 3]);
    uint8_t second = (uint8_t)(ch->b_addr + pat[(ch->unit + 1) & 3]);
    g_write_source_tag = DMA_SOURCE_GENERAL;
    if (first == second) ppu_write_run(ppu, first, src, n, step);
    else ppu_write_run_alternate(ppu, first, second, src, n, step);
    g_write_source_tag = DMA_SOURCE_CPU;
}

/* The next stretch of a bulk channel: at most `left` bytes, from plain memory
 * where the source lies in it, else read one by one into buf (up to the end
 * of the 256-byte page, where plain memory may start) before they are
 * written: the reads there reach no picture-processor state. */
static const uint8_t *next_stretch(DmaBlock *d, const DmaChannel *ch, uint32_t left, uint8_t *buf, uint32_t *n,
                                   uint32_t *step)
{
    uint32_t avail = 0;
    const uint8_t *src;
    if (!a_bus_reaches(ch->a_bank, ch->a_addr)) {
        /* the byte left on the bus, to the end of the unreachable range */
        uint32_t end = (ch->a_addr & 0xFF00) == 0x2100 ? 0x2200u : 0x4380u;
        buf[0] = d->open_bus;
        *step = 0;
        *n = ch->fixed || end - ch->a_addr > left ? left : end - ch->a_addr;
        return buf;
    }
    src = dma_plain_source(d, ch->a_bank, ch->a_addr, &avail);
    if (ch->fixed) {
        *step = 0;
        if (src) {
            *n = left;
            return src;
        }
        *n = 1;
        buf[0] = read_a(d, ch->a_bank, ch->a_addr);
        return buf;
    }
    *step = 1;
    if (src) {
        *n = avail < left ? avail : left;
        return src;
    }
    /* the joypad ports and CPU registers go one by one: a read of $4212
     * moves H and V, where the writes after it are captured */
    if (!(ch->a_bank & 0x40) && ((ch->a_addr & 0xFF00) == 0x4000 || (ch->a_addr & 0xFF00) == 0x4200)) *n = 1;
    else *n = DMA_GATHER - (ch->a_addr & (DMA_GATHER - 1));
    if (*n > left) *n = left;
    for (uint32_t k = 0; k < *n; k++) buf[k] = read_a(d, ch->a_bank, (uint16_t)(ch->a_addr + k));
    return buf;
}

static void run_in_bulk(DmaBlock *d, DmaChannel *ch, uint32_t left)
{
    uint8_t buf[DMA_GATHER];
    while (left) {
        uint32_t n = 0, step = 1;
        const uint8_t *src = next_stretch(d, ch, left, buf, &n, &step);
        write_stretch(d, ch, src, n, step);
        d->open_bus = src[(n - 1) * step];
        ch->unit = (uint8_t)((ch->unit + n) & 3);
        if (!ch->fixed) ch->a_addr = (uint16_t)(ch->a_addr + n);
        ch->size = (uint16_t)(ch->size - n);
        left -= n;
    }
}

void dma_run(DmaBlock *d)
{
    int i;
    if (!d->dma_active) return;
    for (i = 0; i < 8; i++) {
        DmaChannel *ch = &d->channels[i];
        uint32_t left = ch->size ? ch->size : 0x10000u;
        if (!ch->dma_enabled) continue;
        if (d->general_limit[i] < left) left = d->general_limit[i];
        if (channel_runs_in_bulk(d, ch, i)) {
            run_in_bulk(d, ch, left);
        } else {
            /* dma_step moves one byte a call once nothing is owed */
            for (; left && ch->dma_enabled; left--) {
                d->dma_wait = 0;
                dma_step(d);
            }
        }
        ch->unit = 0;
        ch->dma_enabled = 0;
    }
    d->dma_wait = 0;
    d->dma_active = 0;
}

static uint8_t table_byte(DmaBlock *d, uint8_t bank, uint16_t addr)
{
    if (!a_bus_reaches(bank, addr)) return d->open_bus;
    return snes_read(d->machine, ((uint32_t)bank << 16) | addr);
}

static void load_entry(DmaBlock *d, DmaChannel *ch)
{
    ch->line_counter = table_byte(d, ch->a_bank, ch->table_addr);
    ch->table_addr++;
    ch->terminated = ch->line_counter == 0;
    if (ch->indirect && ch->line_counter) {
        uint8_t lo = table_byte(d, ch->a_bank, ch->table_addr++);
        uint8_t hi = table_byte(d, ch->a_bank, ch->table_addr++);
        ch->size = (uint16_t)(lo | (hi << 8));
    }
    ch->do_transfer = !ch->terminated;
}

void dma_hdma_init(DmaBlock *d)
{
    int i;
    for (i = 0; i < 8; i++) {
        DmaChannel *ch = &d->channels[i];
        if (!ch->hdma_enabled) continue;
        d->hdma_init_mask &= (uint8_t)~(1u << i);
        ch->table_addr = ch->a_addr;
        load_entry(d, ch);
        ch->unit = 0;
    }
}

void dma_hdma_reload(DmaBlock *d, int channel)
{
    load_entry(d, &d->channels[channel & 7]);
}

void dma_hdma_run_line(DmaBlock *d)
{
    int i, k;
    for (i = 0; i < 8; i++) {
        DmaChannel *ch = &d->channels[i];
        uint8_t bit = (uint8_t)(1u << i);
        if (!ch->hdma_enabled) continue;
        if (d->hdma_init_mask & bit) {
            d->hdma_init_mask &= (uint8_t)~bit;
            ch->table_addr = ch->a_addr;
            dma_hdma_reload(d, i);
            ch->unit = 0;
            continue;
        }
        if (ch->terminated) continue;
        if (ch->do_transfer) {
            int len = g_dma_hdma_length[ch->mode & 7];
            for (k = 0; k < len; k++) {
                uint8_t b_reg = (uint8_t)(ch->b_addr + g_dma_pattern[ch->mode & 7][k]);
                uint16_t src;
                uint8_t bank;
                if (ch->indirect) {
                    bank = ch->ind_bank;
                    src = ch->size++;
                } else {
                    bank = ch->a_bank;
                    src = ch->table_addr++;
                }
                g_write_source_tag = DMA_SOURCE_HDMA;
                dma_transfer_byte(d, src, bank, b_reg, 0, i);
                g_write_source_tag = DMA_SOURCE_CPU;
            }
        }
        ch->line_counter--;
        ch->do_transfer = (ch->line_counter >> 7) & 1;
        if ((ch->line_counter & 0x7F) == 0) dma_hdma_reload(d, i);
    }
}
