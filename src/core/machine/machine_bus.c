/* The machine bus (DMA, HDMA, interpreter, vectors), the B-bus $2100-$21FF
 * and the CPU registers $4016/$4017 and $4200-$421F. */
#include <stdio.h>
#include <stdlib.h>

#include "core/cart/cartridge.h"
#include "chips/sdd1/sdd1.h"
#include "core/cpu/cpu_state.h"
#include "core/diag/audio_log.h"
#include "core/dma/dma.h"
#include "core/joypad/joypad.h"
#include "core/lock/emulation_lock.h"
#include "chips/apu/module/apu.h"
#include "core/bridge/bridge.h"
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/machine/snes_machine.h"
#include "platform/posix/env_switches.h"

/* Optional observer of work RAM writes made through this bus; null turns it off. It is called
   after the byte is stored, with the offset into the 128 KB. */
SnesWramWatchFn g_snes_wram_watch;
uint32_t g_snes_trace_lines_4200;
uint32_t g_snes_trace_lines_dma;

int snes_reg_trace_enabled(void)
{
    /* -1 means the environment has not been read yet. The answer is kept for the whole run: unset,
       empty or starting with '0' is off, anything else is on. */
    static int cached = -1;
    if (cached < 0) {
        const char *v = plat_env_switch("ORVANE_REG_TRACE");
        cached = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    return cached;
}

/* Bit 6 clear selects banks $00-$3F and $80-$BF, the ones that show low RAM and the registers. $80
   & $40 is 0, so it counts; $C0 does not. */
static int is_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }

static void watch(uint32_t offset, uint8_t value, const char *tag)
{
    if (g_snes_wram_watch) g_snes_wram_watch(offset, value, tag);
}

uint8_t snes_read(SnesMachine *m, uint32_t addr24)
{
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t a = (uint16_t)addr24;
    /* Both banks form one 128 KB block: $7F0000 & $1FFFF gives offset $10000. */
    if (bank == 0x7E || bank == 0x7F) return m->wram[addr24 & 0x1FFFF];
    if (is_system_bank(bank)) {
        /* The first 8 KB of work RAM appears in every system bank. Addresses that match none of
           these ranges fall through to the cartridge. */
        if (a < 0x2000) return m->wram[a];
        if (a >= 0x2100 && a <= 0x21FF) return snes_read_bbus(m, (uint8_t)a);
        if (a == 0x4016 || a == 0x4017 || (a >= 0x4200 && a <= 0x421F)) return snes_read_cpu_register(m, a);
        if (a >= 0x4300 && a <= 0x437F) return m->dma ? dma_read_register(m->dma, a) : 0;
    }
    return cart_read(m->cart, bank, a);
}

void snes_dma_register_write(SnesMachine *m, uint16_t addr, uint8_t value)
{
    if (m->dma) dma_write_register(m->dma, addr, value);
    /* An S-DD1 cartridge has to see the channel registers too, so every DMA register write is
       passed to both. */
    if (m->cart && m->cart->mapper == CART_SDD1 && m->cart->sdd1) sdd1_note_dma_register(m->cart->sdd1, addr, value);
}

void snes_write(SnesMachine *m, uint32_t addr24, uint8_t value)
{
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t a = (uint16_t)addr24;
    if (bank == 0x7E || bank == 0x7F) {
        m->wram[addr24 & 0x1FFFF] = value;
        watch(addr24 & 0x1FFFF, value, "snes_write");
    } else if (is_system_bank(bank)) {
        if (a < 0x2000) {
            m->wram[a] = value;
            watch(a, value, "snes_write_mirror");
        } else if (a >= 0x2100 && a <= 0x21FF) {
            snes_write_bbus(m, (uint8_t)a, value);
        } else if (a == 0x4016 || (a >= 0x4200 && a <= 0x421F)) {
            snes_write_cpu_register(m, a, value);
        } else if (a >= 0x4300 && a <= 0x437F) {
            snes_dma_register_write(m, a, value);
        }
    }
    /* Unlike reads, writes always reach the cartridge as well, even when RAM or a register has
       already taken them. */
    cart_write(m->cart, bank, a, value);
}

uint8_t snes_read_bbus(SnesMachine *m, uint8_t b)
{
    uint8_t v;
    if (b < 0x40) return m->ppu ? ppu_read_register(m->ppu, b) : 0;
    if (b == 0x80) {
        v = m->wram[m->wram_port & 0x1FFFF];
        /* Each access through $2180 steps the port address, wrapping from $1FFFF to 0. */
        m->wram_port = (m->wram_port + 1) & 0x1FFFF;
        return v;
    }
    if (b > 0x80) return 0;
    /* $2140-$217F repeat the four sound ports, hence b & 3. The lock covers sync, read and hooks
       as one step against the audio thread. The sync must come first, and the log records the
       value after the hooks, which is what the program gets. */
    emulation_lock();
    apu_sync_for_port_access();
    v = m->apu ? apu_cpu_port_read(m->apu, b & 3) : 0;
    v = snes_apu_port_read_hooks((uint16_t)(0x2100 | b), v);
    audio_log_port_read(b & 3, v);
    emulation_unlock();
    return v;
}

void snes_write_bbus(SnesMachine *m, uint8_t b, uint8_t value)
{
    if (b < 0x40) {
        if (m->ppu) ppu_write_register(m->ppu, b, value);
    } else if (b < 0x80) {
        snes_apu_port_write((uint16_t)(0x2100 | b), value);
    } else if (b == 0x80) {
        uint32_t off = m->wram_port & 0x1FFFF;
        m->wram[off] = value;
        watch(off, value, "wmdata");
        m->wram_port = (off + 1) & 0x1FFFF;
    } else if (b == 0x81) {
        /* Three registers build the 17-bit port address, each replacing only its own bits: $34,
           $12 and $01 written to $2181-$2183 give $11234. */
        m->wram_port = (m->wram_port & 0x1FF00) | value;
    } else if (b == 0x82) {
        m->wram_port = (m->wram_port & 0x100FF) | ((uint32_t)value << 8);
    } else if (b == 0x83) {
        m->wram_port = (m->wram_port & 0x0FFFF) | ((uint32_t)(value & 1) << 16);
    }
}

uint8_t snes_read_cpu_register(SnesMachine *m, uint16_t addr)
{
    uint8_t v;
    switch (addr) {
    case 0x4016: return joypad_serial_read(m, 0);
    case 0x4017: return joypad_serial_read(m, 1);
    case 0x4210:
        /* Reading acknowledges the NMI: bit 7 is reported once and both flags are cleared, so a
           second read returns $02. */
        v = (m->nmi_flag || m->nmi_active) ? 0x82 : 0x02;
        m->nmi_flag = 0;
        m->nmi_active = 0;
        return v;
    case 0x4211:
        v = m->irq_line ? 0x80 : 0x00;
        /* Reading also drops the IRQ line; without this the same interrupt would stay pending. */
        m->irq_line = 0;
        return v;
    case 0x4212:
        /* Outside the interpreter, each poll moves H/V so that wait loops end. */
        if (!interp_bridge_inside()) snes_advance_clock(m, SNES_4212_STEP, 0);
        return (uint8_t)((m->v >= 225 ? 0x80 : 0) | (m->h >= SNES_HDMA_H ? 0x40 : 0) | (m->autojoy_busy ? 0x01 : 0));
    case 0x4213: return joypad_read_io_port();
    case 0x4214: return (uint8_t)m->quotient;
    case 0x4215: return (uint8_t)(m->quotient >> 8);
    case 0x4216: return (uint8_t)m->mul_div_result;
    case 0x4217: return (uint8_t)(m->mul_div_result >> 8);
    default:
        if (addr >= 0x4218 && addr <= 0x421F) return joypad_read_auto_register(m, addr);
        return 0;
    }
}

/* Lets the DMA's time pass with events. An IRQ raised on the way ends an
 * advance early; the DMA's time still passes in full (the CPU takes the IRQ
 * after the DMA). */
static void charge_dma_clocks(SnesMachine *m, uint64_t clocks)
{
    while (clocks) {
        /* snes_advance_clock takes 32 bits, so longer times are split: 5,000,000,000 clocks start
           with a chunk of 4,294,967,295. */
        uint32_t chunk = clocks > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)clocks;
        uint32_t used = snes_advance_clock(m, chunk, 1);
        m->master_clock += used;
        /* A return of 0 counts as the whole chunk, or the loop would never end. */
        clocks -= used ? used : chunk;
    }
}

/* MDMAEN: the whole transfer runs inside the write, at the write's position,
 * so its register writes are captured on the write's line; then its time
 * passes (a DMA on a channel that HDMA runs moves only what comes before
 * that channel's next HDMA, see dma_plan). The generated code's cost hook,
 * when set, is given the time before the transfer and accounts for it. */
static void general_dma(SnesMachine *m, uint8_t enable)
{
    DmaPlan plan;
    int i;
    if (!m->dma) return;
    /* The plan is made from the channel registers before dma_run, and its clocks are used
       afterwards. */
    dma_plan(m->dma, enable, &plan);
    for (i = 0; i < 8; i++) {
        const DmaChannel *ch = &m->dma->channels[i];
        if (!(enable & (1u << i))) continue;
        if (snes_reg_trace_enabled() && g_snes_trace_lines_dma < 30)
            fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", i, ch->b_addr, ch->a_bank,
                    ch->a_addr, ch->size);
    }
    /* Counted once per triggering write, not per channel, so the limit is 30 writes with up to
       eight lines each. */
    if (enable && snes_reg_trace_enabled() && g_snes_trace_lines_dma < 30) g_snes_trace_lines_dma++;
    /* The hook has taken over the time, so this path returns before charge_dma_clocks; charging
       here too would count the transfer twice. */
    if (g_snes_dma_cost_hook) {
        g_snes_dma_cost_hook(m, plan.clocks);
        dma_start(m->dma, enable, 0);
        dma_run(m->dma);
        return;
    }
    dma_start(m->dma, enable, 0);
    dma_run(m->dma);
    charge_dma_clocks(m, plan.clocks);
}

void snes_write_cpu_register(SnesMachine *m, uint16_t addr, uint8_t value)
{
    switch (addr) {
    case 0x4016:
        joypad_latch_write(m, value);
        break;
    case 0x4200:
        m->autojoy_enable = value & 1;
        /* Turning auto-read off also ends a busy period, so a loop polling bit 0 of $4212 does not
           keep waiting. */
        if (!m->autojoy_enable) m->autojoy_busy = 0;
        m->hirq_enable = (value >> 4) & 1;
        m->virq_enable = (value >> 5) & 1;
        m->nmi_enable = (value >> 7) & 1;
        /* With both IRQ sources off, a pending IRQ is withdrawn as well. */
        if (!m->hirq_enable && !m->virq_enable) m->irq_line = 0;
        if (snes_reg_trace_enabled() && g_snes_trace_lines_4200 < 20) {
            g_snes_trace_lines_4200++;
            fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", value, m->nmi_enable,
                    m->hirq_enable, m->virq_enable, m->autojoy_enable);
        }
        break;
    case 0x4201:
        /* Bit 7 going from 1 to 0 acts like a read of $2137. The returned byte is dropped; the
           read is done for its effect on the picture processor. wrio_latch must still hold the old
           bit here. */
        if (m->wrio_latch && !(value & 0x80) && m->ppu) ppu_read_register(m->ppu, 0x37);
        m->wrio_latch = (value >> 7) & 1;
        joypad_set_select_lines(value);
        break;
    case 0x4202: m->mul_a = value; break;
    /* The product is ready at once and shares its register with the division remainder, so each
       operation overwrites the other's result. The largest product, 255 * 255 = 65025, fits in 16
       bits. */
    case 0x4203: m->mul_div_result = (uint16_t)(m->mul_a * value); break;
    case 0x4204: m->dividend = (uint16_t)((m->dividend & 0xFF00) | value); break;
    case 0x4205: m->dividend = (uint16_t)((m->dividend & 0x00FF) | (value << 8)); break;
    case 0x4206:
        /* Writing the divisor starts the division: 1000 / 7 leaves quotient 142 and remainder 6. A
           zero divisor gives quotient $FFFF and the dividend as remainder. */
        if (value) {
            m->quotient = (uint16_t)(m->dividend / value);
            m->mul_div_result = (uint16_t)(m->dividend % value);
        } else {
            m->quotient = 0xFFFF;
            m->mul_div_result = m->dividend;
        }
        break;
    /* The timer targets are 9 bits, written in two parts that keep each other: $50 to $4207 and
       $01 to $4208 give $150. */
    case 0x4207: m->htime = (uint16_t)((m->htime & 0x100) | value); break;
    case 0x4208: m->htime = (uint16_t)((m->htime & 0x0FF) | ((value & 1) << 8)); break;
    case 0x4209:
        m->vtime = (uint16_t)((m->vtime & 0x100) | value);
        /* Notes a vertical target set to a line that this frame has already passed. This only
           records the event for inspection; the IRQ itself is not changed. */
        if (m->virq_enable && m->v <= 224 && m->vtime < m->v) {
            m->late_vtime_count++;
            m->late_vtime_value = m->vtime;
            m->late_vtime_line = m->v;
        }
        break;
    case 0x420A: m->vtime = (uint16_t)((m->vtime & 0x0FF) | ((value & 1) << 8)); break;
    case 0x420B: general_dma(m, value); break;
    case 0x420C:
        /* Enabling HDMA only arms the channels, with 1 as the last argument of dma_start; no
           transfer runs here, unlike $420B. The value is also recorded, together with the current
           line for the capture. */
        g_cpu_last_hdmaen = value;
        ppu_write_log_append(0x420C, value);
        ppu_capture_note_write(0x420C, m->v, value);
        if (m->dma) dma_start(m->dma, value, 1);
        break;
    default:
        break;
    }
}
