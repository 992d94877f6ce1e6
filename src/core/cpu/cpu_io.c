/* I/O dispatch of recompiled code by 16-bit address, the APU-port paths, the
 * ROM pointer, mirror tests and DRAM-refresh accounting. */
#include <stdio.h>
#include <stdlib.h>

#include "core/cart/cartridge.h"
#include "chips/cx4/cx4.h"
#include "chips/sa1/sa1.h"
#include "core/cpu/cpu_state.h"
#include "core/diag/audio_log.h"
#include "core/dma/dma.h"
#include "core/lock/emulation_lock.h"
#include "chips/apu/module/apu.h"
#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "chips/msu1/msu1.h"
#include "mods/mod_runtime.h"
#include "chips/ppu/ppu.h"
#include "core/runtime/game_info.h"
#include "core/machine/snes_machine.h"

/* Routes a 16-bit bus address by range to a coprocessor, MSU-1, the PPU, the APU ports, DMA or the
   CPU registers. A read that no range claims returns the open-bus byte passed in, and such a write
   is dropped. Byte accesses test the low ranges first and leave the rest to io_read_high and
   io_write_high; 16-bit accesses split into two bytes, except for APU-port reads and writes to
   $2118. Coprocessors are run with the current master clock before their registers are touched.
   The remaining functions turn ROM addresses into host pointers and add DRAM refresh time to that
   same clock. */
static CartMapper mapper(void) { return g_cart ? g_cart->mapper : 0; }

static void run_coprocessors_now(void)
{
    if (g_cart) cart_run_coprocessors(g_cart, g_cpu.master_clock);
}

/* Without a machine this gives 0, not the open-bus value that the DMA range falls back to. */
uint8_t snes_cpu_io_read(uint16_t addr)
{
    return g_snes ? snes_read_cpu_register(g_snes, addr) : 0;
}

void snes_cpu_io_write(uint16_t addr, uint8_t value)
{
    if (g_snes) snes_write_cpu_register(g_snes, addr, value);
}

/* The first hook that returns nonzero ends the chain. A hook that returns 0 may still have changed
   the value, and the next hook then receives the changed one. */
uint8_t snes_apu_port_read_hooks(uint16_t addr, uint8_t value)
{
    int i;
    if (frame_exit_mode || g_apu_read_hook_count <= 0) return value;
    for (i = 0; i < g_apu_read_hook_count && i < CPU_HOOK_MAX; i++)
        if (g_apu_read_hooks[i] && g_apu_read_hooks[i](addr, &value)) break;
    return value;
}

/* From $3300: CPU registers, DMA registers, SDD-1 registers. */
static uint8_t io_read_high(uint16_t addr, uint8_t open_bus)
{
    if (addr == 0x4016 || addr == 0x4017 || (addr >= 0x4200 && addr <= 0x421F)) return snes_cpu_io_read(addr);
    if (addr >= 0x4300 && addr <= 0x437F) return (g_snes && g_snes->dma) ? dma_read_register(g_snes->dma, addr) : open_bus;
    if (addr >= 0x4800 && addr <= 0x4807 && mapper() == CART_SDD1) {
        run_coprocessors_now();
        return cart_read(g_cart, 0x00, addr);
    }
    return open_bus;
}

uint8_t snes_io_read(uint16_t addr, uint8_t open_bus)
{
    SnesMachine *m = g_snes;
    /* SA-1 boards settle everything from $2200 up here: $2200-$23FF and $3000-$37FF reach the
       chip, the rest below $3800 is open bus. Lower addresses fall through to the common ranges. */
    if (mapper() == CART_SA1 && addr >= 0x2200) {
        if ((addr <= 0x23FF) || (addr >= 0x3000 && addr <= 0x37FF)) {
            run_coprocessors_now();
            return g_cart->sa1 ? sa1_read(g_cart->sa1, 0x00, addr, open_bus) : open_bus;
        }
        if (addr < 0x3800) return open_bus;
        return io_read_high(addr, open_bus);
    }
    if (addr < 0x2000) return open_bus;
    if (addr <= 0x2007) {
        Msu1State *msu = m ? m->msu1 : NULL;
        return (msu1_is_active(msu) && !frame_exit_mode) ? msu1_read(msu, addr) : open_bus;
    }
    /* Reading $2137 latches the PPU's beam counters, so the machine must first reach the CPU's
       clock or the latched position would be stale. */
    if (addr == 0x2137) {
        if (!m) return open_bus;
        snes_catch_up(m, g_cpu.master_clock);
        return m->ppu ? ppu_read_register(m->ppu, 0x37) : open_bus;
    }
    if (addr >= 0x2100 && addr <= 0x213F) return (m && m->ppu) ? ppu_read_register(m->ppu, (uint8_t)addr) : open_bus;
    if (addr >= 0x2140 && addr <= 0x217F) return m ? snes_read(m, addr) : open_bus;
    if (addr == 0x2180) return m ? snes_read_bbus(m, 0x80) : open_bus;
    if (addr < 0x3000) return open_bus;
    if (addr < 0x3300) {
        if (mapper() == CART_SUPERFX) {
            run_coprocessors_now();
            return cart_read(g_cart, 0x00, addr);
        }
        return open_bus;
    }
    return io_read_high(addr, open_bus);
}

/* The low byte becomes the open-bus value for the high read. With open bus at $21, a read of $2200
   on a LoROM board gives $2121. */
uint16_t snes_io_read16(uint16_t addr)
{
    uint8_t lo, hi;
    if (addr >= 0x2140 && addr <= 0x217F) {
        SnesMachine *m = g_snes;
        emulation_lock();
        /* The log source is 1 only while the sync runs, then returns to the caller's tag. A
           timeout is just printed; the ports are read as they stand. */
        if (guest_sync_active) {
            int source = audio_log_source();
            int ok;
            audio_log_set_source(1); /* frame-boundary audio work */
            ok = apu_sync_to_guest_clock(apu_guest_clock_target());
            audio_log_set_source(source);
            if (!ok) fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
        } else {
            apu_pacing_tick();
            snes_apu_catch_up(m);
        }
        /* Both ports are read under one lock after one sync. The four ports repeat through the
           range, so a word at $2143 takes port 3 and then port 0. */
        lo = (m && m->apu) ? apu_cpu_port_read(m->apu, addr & 3) : 0;
        hi = (m && m->apu) ? apu_cpu_port_read(m->apu, (addr + 1) & 3) : 0;
        audio_log_port_read(addr & 3, lo);
        audio_log_port_read((addr + 1) & 3, hi);
        emulation_unlock();
        /* Hooks run after the unlock and after logging, so the log holds what the ports returned,
           not what a hook put in its place. */
        lo = snes_apu_port_read_hooks(addr, lo);
        hi = snes_apu_port_read_hooks((uint16_t)(addr + 1), hi);
        g_cpu.open_bus = hi;
        return (uint16_t)(lo | (hi << 8));
    }
    lo = snes_io_read(addr, g_cpu.open_bus);
    g_cpu.open_bus = lo;
    hi = snes_io_read((uint16_t)(addr + 1), lo);
    g_cpu.open_bus = hi;
    return (uint16_t)(lo | (hi << 8));
}

/* With step 1 the frame-exit test happens here; step 2 means snes_io_write has already made it.
   The filter loop goes on after a filter swallows the write, so later filters still see it. */
static void apu_port_write_from(uint16_t addr, uint8_t value, int step)
{
    SnesMachine *m = g_snes;
    int i, swallowed = 0;
    if (step <= 1 && frame_exit_mode) return;
    for (i = 0; i < g_apu_write_filter_count && i < CPU_HOOK_MAX; i++)
        if (g_apu_write_filters[i] && g_apu_write_filters[i](addr, value)) swallowed = 1;
    if (swallowed || !m) return;
    emulation_lock();
    if (!guest_sync_active) {
        apu_pacing_tick();
        snes_apu_catch_up(m);
    }
    if (m->apu) {
        /* Under guest sync the write is queued with its target time. While the queue refuses it,
           the APU is stepped cycle by cycle until it is accepted. */
        if (guest_sync_active) {
            uint64_t t = apu_guest_clock_target();
            while (!apu_queue_port_write(m->apu, addr & 3, value, t)) apu_cycle(m->apu);
        } else {
            apu_set_port(m->apu, addr & 3, value);
        }
    }
    emulation_unlock();
}

/* Unlike a port write through snes_io_write, this path skips the mod runtime's filter and the
   whole-machine catch-up. */
void snes_apu_port_write(uint16_t addr, uint8_t value)
{
    apu_port_write_from(addr, value, 1);
}

static void io_write_high(uint16_t addr, uint8_t value)
{
    if (addr == 0x4016 || (addr >= 0x4200 && addr <= 0x421F)) {
        /* $4016 latches the pads here too, so a game strobing by hand reads them */
        snes_cpu_io_write(addr, value);
        if (addr == 0x420C) g_cpu_last_hdmaen = value;
        /* cpu_bus_direct_read_page picks its cycle count by this copy: writing $01 selects
           cycles[1], writing $00 selects cycles[0]. */
        if (addr == 0x420D) g_cpu_fastrom = value & 1;
    } else if (addr >= 0x4300 && addr <= 0x437F) {
        if (g_snes) snes_dma_register_write(g_snes, addr, value);
    } else if (addr >= 0x4800 && addr <= 0x4807 && mapper() == CART_SDD1) {
        run_coprocessors_now();
        cart_write(g_cart, 0x00, addr, value);
    }
}

void snes_io_write(uint16_t addr, uint8_t value)
{
    SnesMachine *m = g_snes;
    /* Time up to now must be emulated with the old register values, so the machine catches up
       before the write lands. */
    if (m) snes_catch_up(m, g_cpu.master_clock);
    if (mapper() == CART_SA1 && addr >= 0x2200) {
        if (addr <= 0x23FF || (addr >= 0x3000 && addr <= 0x37FF)) {
            run_coprocessors_now();
            cart_write(g_cart, 0x00, addr, value);
        } else if (addr >= 0x3800) {
            io_write_high(addr, value);
        }
        return;
    }
    if (addr < 0x2000) return;
    if (addr <= 0x2007) {
        Msu1State *msu = m ? m->msu1 : NULL;
        if (msu1_is_active(msu) && !frame_exit_mode) msu1_write(msu, addr, value);
        return;
    }
    if (addr >= 0x2100 && addr <= 0x213F) {
        if (m && m->ppu) ppu_write_register(m->ppu, (uint8_t)addr, value);
        return;
    }
    if (addr >= 0x2140 && addr <= 0x217F) {
        if (frame_exit_mode) return;
        if (snes_mod_runtime_filter_apu_write_c(addr, value)) return;
        apu_port_write_from(addr, value, 2);
        return;
    }
    if (addr >= 0x2180 && addr <= 0x2183) {
        if (m) snes_write_bbus(m, (uint8_t)addr, value);
        return;
    }
    if (addr < 0x3000) return;
    if (addr < 0x3300) {
        if (mapper() == CART_SUPERFX) {
            run_coprocessors_now();
            cart_write(g_cart, 0x00, addr, value);
        }
        return;
    }
    io_write_high(addr, value);
}

void snes_io_write16(uint16_t addr, uint16_t value)
{
    SnesMachine *m = g_snes;
    /* $2118 and $2119 form the VRAM data word, which goes to the PPU whole. This path bypasses
       snes_io_write and so has to catch the machine up itself. */
    if (addr == 0x2118) {
        if (m) snes_catch_up(m, g_cpu.master_clock);
        if (m && m->ppu) ppu_vram_write_word_direct(m->ppu, value);
        return;
    }
    if (addr >= 0x2140 && addr <= 0x217F) {
        /* The high port goes first, so its byte is already sent when the low port changes: $BBAA
           at $2140 sends $BB to $2141, then $AA to $2140. */
        snes_io_write((uint16_t)(addr + 1), (uint8_t)(value >> 8));
        snes_io_write(addr, (uint8_t)value);
        return;
    }
    snes_io_write(addr, (uint8_t)value);
    snes_io_write((uint16_t)(addr + 1), (uint8_t)(value >> 8));
}

/* Any value that starts with 0 counts as off, "01" included. */
static int offrails_switch(void)
{
    const char *v = getenv("ORVANE_OFFRAILS_STDERR");
    return v && v[0] && v[0] != '0';
}

/* Tries CX4 RAM, then ROM, then g_rom_fallback, and last a single static zero byte, so the result
   is never NULL. Only one byte is valid behind that last pointer. */
const uint8_t *snes_rom_pointer(uint32_t addr24)
{
    static const uint8_t zero = 0;
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t a = (uint16_t)addr24;
    const uint8_t *p = 0;
    if (mapper() == CART_CX4 && !(bank & 0x40) && a >= 0x6000 && a < 0x8000 && g_cart->cx4)
        p = cx4_ram_pointer(g_cart->cx4, a);
    if (!p) p = cart_rom_address(g_cart, bank, a);
    /* $7E and $7F are work RAM, so asking for ROM there is reported even if a pointer was found.
       The flag is set with the switch off too, which keeps getenv from running on later calls. */
    if ((bank == 0x7E || bank == 0x7F || !p) && !g_cpu_offrails_reported) {
        if (offrails_switch()) {
            const char *name = recomp_stack_top_name();
            fprintf(stderr, "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n",
                    (unsigned)(addr24 & 0xFFFFFF), g_cpu.pb, g_cpu.db, g_cpu.s, name ? name : "<none>",
                    (unsigned)interp_current_pc());
        }
        g_cpu_offrails_reported = 1;
    }
    if (p) return p;
    return g_rom_fallback ? g_rom_fallback : &zero;
}

/* Compares one byte, not the mapping of the banks. Flipping bit 7 pairs $41 with $C1; if either
   side has no ROM, the answer is 0. */
static int same_rom_byte(uint8_t bank, uint16_t a)
{
    const uint8_t *p = cart_rom_address(g_cart, bank, a);
    const uint8_t *q = cart_rom_address(g_cart, (uint8_t)(bank ^ 0x80), a);
    return p && q && *p == *q;
}

/* $FE and $FF are left out along with $7E and $7F, since their partners are work RAM. */
int cart_is_hirom_mirror(uint32_t addr24)
{
    uint8_t bank = (uint8_t)(addr24 >> 16);
    if (!g_cart || g_cart->mapper != CART_HIROM) return 0;
    if (!((bank >= 0x40 && bank <= 0x7D) || (bank >= 0xC0 && bank <= 0xFD))) return 0;
    return same_rom_byte(bank, (uint16_t)addr24);
}

/* $808000 is compared with $008000, while $806000 goes to the HiROM test and gives 0 because bank
   $80 is outside its ranges. Without a machine or cartridge, the upper half of a system bank
   answers 1. */
int cart_is_fastrom_mirror(uint32_t addr24)
{
    uint8_t bank = (uint8_t)(addr24 >> 16);
    uint16_t a = (uint16_t)addr24;
    if ((bank & 0x40) || a < 0x8000) return cart_is_hirom_mirror(addr24);
    if (!g_snes || !g_cart) return 1;
    return same_rom_byte(bank, a);
}

/* Charges 40 clocks per whole line elapsed and carries the rest. If 2.5 lines have passed with
   nothing carried, n is 2, the clock gains 80 and half a line stays in the remainder. */
void snes_account_refresh(void)
{
    uint64_t n;
    /* nothing ran since the last call and no whole line is owed: no change */
    if (g_cpu.master_clock == g_cpu_refresh_mark && g_cpu_refresh_remainder < SNES_CLOCKS_PER_LINE) return;
    /* A mark of 0, or one ahead of the clock, gives no usable interval: nothing is charged and
       only the mark moves. */
    if (g_cpu_refresh_mark && g_cpu.master_clock >= g_cpu_refresh_mark) {
        g_cpu_refresh_remainder += g_cpu.master_clock - g_cpu_refresh_mark;
        n = g_cpu_refresh_remainder < SNES_CLOCKS_PER_LINE ? 0 : g_cpu_refresh_remainder / SNES_CLOCKS_PER_LINE;
        if (n > 4096) {
            g_cpu_refresh_remainder = 0;
        } else {
            g_cpu_refresh_remainder -= n * SNES_CLOCKS_PER_LINE;
            g_cpu.master_clock += 40 * n;
        }
    }
    /* Taken after the clock was raised, so the added refresh time does not count as elapsed time
       on the next call. */
    g_cpu_refresh_mark = g_cpu.master_clock;
}

/* Time before this point is left out of the next charge; the carried remainder stays. */
void snes_refresh_mark(void) { g_cpu_refresh_mark = g_cpu.master_clock; }

void snes_get_refresh_state(uint64_t *remainder, uint64_t *mark)
{
    if (remainder) *remainder = g_cpu_refresh_remainder;
    if (mark) *mark = g_cpu_refresh_mark;
}

/* Both values belong to one master clock. Paired with a different clock, the next accounting would
   charge for the difference. */
void snes_set_refresh_state(uint64_t remainder, uint64_t mark)
{
    g_cpu_refresh_remainder = remainder;
    g_cpu_refresh_mark = mark;
}
