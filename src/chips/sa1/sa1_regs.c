/* SA-1 registers: the S-CPU's ($2200-$2237, $2300), the ones both CPUs
 * write (CDMA and the DMA addresses) and the SA-1's own. */
#include "chips/sa1/sa1_internal.h"

/* Decodes register writes into one byte per flag or field in regs, so later tests look at whole
   bytes. Each CPU enters through its own dispatcher, and both pass $2231-$2237 to the shared one,
   so either can set DMA addresses and start a transfer. Some writes act at once: they release the
   CPU, run a DMA, convert a row, run the arithmetic or advance the bit reader. Those actions
   depend on fields stored earlier, so the mode in $2230 must be in place before the destination
   byte that tests it. */
static void set_byte_of(Sa1State *s, int off, int byte, uint8_t value) { s->regs[off + byte] = value; }

static void write_ccnt(Sa1State *s, uint8_t v)
{
    /* Needs the old reset byte, so it comes before the store below: just a change of bit 5 from 1
       to 0 restarts the CPU at CRV, not a second write of 0. */
    if (s->regs[SA1R_CCNT_RESET] && !(v & 0x20)) sa1_cpu_release(s);
    s->regs[SA1R_CCNT_RESET] = (v >> 5) & 1;
    s->regs[SA1R_MSG_TO_SA1] = v & 15;
    s->regs[SA1R_CCNT_NMI] = (v >> 4) & 1;
    s->regs[SA1R_CCNT_WAIT] = (v >> 6) & 1;
    s->regs[SA1R_CCNT_IRQ] = (v >> 7) & 1;
    /* A 0 bit leaves a pending request alone; the SA-1 clears it through $220B. */
    if (v & 0x80) s->regs[SA1R_FLAG_SCPU_IRQ] = 1;
    if (v & 0x10) {
        s->regs[SA1R_FLAG_NMI] = 1;
        /* Lets request_interrupts enter the NMI again, even if the flag was still set from an
           earlier request. */
        s->regs[SA1R_NMI_TAKEN] = 0;
    }
}

/* $2236: with DMA enabled, type-1 conversion starts, or a plain DMA to I-RAM
 * runs; a type-2 conversion starts again at its first row. */
static void destination_middle_written(Sa1State *s)
{
    if (!s->regs[SA1R_DCNT_ENABLE]) return;
    if (s->regs[SA1R_DCNT_CHAR]) {
        if (s->regs[SA1R_DCNT_TYPE1]) {
            /* Stays set until a $2231 write with bit 7 ends the conversion. The flag below
               interrupts the S-CPU if $2201 bit 5 enabled it. */
            s->conv_active = 1;
            s->regs[SA1R_FLAG_CHDMA] = 1;
        } else {
            s->brf_row = 0;
        }
    } else if (!s->regs[SA1R_DCNT_DEST_BW]) {
        /* For a BW-RAM destination nothing runs yet; the write of the high byte to $2237 starts
           it. */
        sa1_dma_run(s);
    }
}

void sa1_write_shared_register(Sa1State *s, uint16_t addr, uint8_t v)
{
    switch (addr) {
    case 0x2231: {
        uint8_t depth = v & 3, width = (v >> 2) & 7;
        /* Codes past the last valid one are clamped: $9F has depth 3 and width 7, stored as 2 and
           5, and its bit 7 ends a conversion. settle_loaded applies the same limits. */
        s->regs[SA1R_CDMA_DEPTH] = depth == 3 ? 2 : depth;
        s->regs[SA1R_CDMA_WIDTH] = width > 5 ? 5 : width;
        s->regs[SA1R_CDMA_END] = (v >> 7) & 1;
        if (v & 0x80) s->conv_active = 0;
        break;
    }
    case 0x2232:
    case 0x2233:
    case 0x2234:
        set_byte_of(s, SA1R_SDA, addr - 0x2232, v);
        break;
    case 0x2235:
        set_byte_of(s, SA1R_DDA, 0, v);
        break;
    case 0x2236:
        set_byte_of(s, SA1R_DDA, 1, v);
        destination_middle_written(s);
        break;
    case 0x2237:
        set_byte_of(s, SA1R_DDA, 2, v);
        /* The high byte is stored first, so the DMA starts with the complete address. */
        if (s->regs[SA1R_DCNT_ENABLE] && !s->regs[SA1R_DCNT_CHAR] && s->regs[SA1R_DCNT_DEST_BW]) sa1_dma_run(s);
        break;
    default:
        break;
    }
}

void sa1_scpu_register_write(Sa1State *s, uint16_t addr, uint8_t v)
{
    switch (addr) {
    case 0x2200:
        write_ccnt(s, v);
        break;
    case 0x2201:
        s->regs[SA1R_SIE_SA1_IRQ] = (v >> 7) & 1;
        s->regs[SA1R_SIE_CHDMA_IRQ] = (v >> 5) & 1;
        break;
    case 0x2202:
        /* Writing 1 acknowledges a flag, writing 0 keeps it, so one source can be cleared without
           losing the other. */
        if (v & 0x80) s->regs[SA1R_FLAG_SA1_IRQ] = 0;
        if (v & 0x20) s->regs[SA1R_FLAG_CHDMA] = 0;
        break;
    case 0x2203: case 0x2204: case 0x2205: case 0x2206: case 0x2207: case 0x2208:
        s->regs[SA1R_CRV + (addr - 0x2203)] = v;
        break;
    case 0x2220: case 0x2221: case 0x2222: case 0x2223:
        /* Each bank owns two neighbouring bytes, the mode bit and a 3-bit number: $85 to $2222
           puts 1 at XB + 4 and 5 at XB + 5. */
        s->regs[SA1R_XB + (addr - 0x2220) * 2] = (v >> 7) & 1;
        s->regs[SA1R_XB + (addr - 0x2220) * 2 + 1] = v & 7;
        break;
    case 0x2224:
        s->regs[SA1R_BMAPS] = v & 0x1F;
        break;
    case 0x2226:
        s->regs[SA1R_SBWE] = (v >> 7) & 1;
        break;
    case 0x2228:
        s->regs[SA1R_BWPA] = v & 15;
        break;
    case 0x2229:
        s->regs[SA1R_SIWP] = v;
        break;
    default:
        if (addr >= 0x2231 && addr <= 0x2237) sa1_write_shared_register(s, addr, v);
        break;
    }
}

/* ---- the SA-1's own registers ---- */

static void write_dcnt(Sa1State *s, uint8_t v)
{
    s->regs[SA1R_DCNT_ENABLE] = (v >> 7) & 1;
    s->regs[SA1R_DCNT_PRIORITY] = (v >> 6) & 1;
    s->regs[SA1R_DCNT_CHAR] = (v >> 5) & 1;
    s->regs[SA1R_DCNT_TYPE1] = (v >> 4) & 1;
    s->regs[SA1R_DCNT_DEST_BW] = (v >> 2) & 1;
    s->regs[SA1R_DCNT_SRC] = v & 3;
    /* A new mode also drops the row position, so type-2 conversion begins at its first row. */
    s->brf_row = 0;
}

static void write_bit_registers(Sa1State *s, uint16_t addr, uint8_t v)
{
    if (addr == 0x2258) {
        s->regs[SA1R_VBD_AUTO] = (v >> 7) & 1;
        /* A length of 0 means 16, so the stored value is 1 to 16. */
        s->regs[SA1R_VBD_LEN] = (v & 15) ? (v & 15) : 16;
        /* Without auto mode this write itself consumes bits, using the length just stored; with
           it, reading $230D does. */
        if (!(v & 0x80)) sa1_bits_advance(s);
        return;
    }
    s->regs[SA1R_VDA + (addr - 0x2259)] = v;
    /* The third address byte also clears the bit offset, so the new address starts at its bit 0. */
    if (addr == 0x225B) s->regs[SA1R_VBIT] = 0;
}

static void write_timer_registers(Sa1State *s, uint16_t addr, uint8_t v)
{
    switch (addr) {
    case 0x2210:
        s->regs[SA1R_TMC_LINEAR] = (v >> 7) & 1;
        s->regs[SA1R_TMC_VEN] = (v >> 1) & 1;
        s->regs[SA1R_TMC_HEN] = v & 1;
        break;
    case 0x2211:
        s->timer_h = 0;
        s->timer_v = 0;
        break;
    case 0x2212: case 0x2214:
        /* The position has 9 bits: $54 here and 1 in $2213 give 340, which the timer multiplies by
           4 to reach clock 1360 of a 1364-clock line. */
        s->regs[addr == 0x2212 ? SA1R_HCNT : SA1R_VCNT] = v;
        break;
    default: /* $2213, $2215: bit 8 */
        s->regs[(addr == 0x2213 ? SA1R_HCNT : SA1R_VCNT) + 1] = v & 1;
        break;
    }
}

static void write_interrupt_registers(Sa1State *s, uint16_t addr, uint8_t v)
{
    switch (addr) {
    case 0x2209:
        s->regs[SA1R_SCNT_IRQ_SWITCH] = (v >> 6) & 1;
        s->regs[SA1R_SCNT_NMI_SWITCH] = (v >> 4) & 1;
        s->regs[SA1R_MSG_TO_SCPU] = v & 15;
        if (v & 0x80) s->regs[SA1R_FLAG_SA1_IRQ] = 1;
        break;
    case 0x220A:
        s->regs[SA1R_CIE_SCPU_IRQ] = (v >> 7) & 1;
        s->regs[SA1R_CIE_TIMER] = (v >> 6) & 1;
        s->regs[SA1R_CIE_DMA] = (v >> 5) & 1;
        s->regs[SA1R_CIE_NMI] = (v >> 4) & 1;
        break;
    case 0x220B:
        if (v & 0x80) s->regs[SA1R_FLAG_SCPU_IRQ] = 0;
        /* Until this flag is cleared, sa1_timers_advance looks for no further match. */
        if (v & 0x40) s->regs[SA1R_FLAG_TIMER] = 0;
        if (v & 0x20) s->regs[SA1R_FLAG_DMA] = 0;
        if (v & 0x10) s->regs[SA1R_FLAG_NMI] = 0;
        break;
    default: /* $220C-$220F: SNV, SIV */
        s->regs[SA1R_SNV + (addr - 0x220C)] = v;
        break;
    }
}

void sa1_own_register_write(Sa1State *s, uint16_t addr, uint8_t v)
{
    if (addr >= 0x2209 && addr <= 0x220F) {
        write_interrupt_registers(s, addr, v);
    } else if (addr >= 0x2210 && addr <= 0x2215) {
        write_timer_registers(s, addr, v);
    } else if (addr == 0x2225) {
        s->regs[SA1R_BMAP] = v & 0x7F;
        s->regs[SA1R_BMAP_BITMAP] = (v >> 7) & 1;
    } else if (addr == 0x2227) {
        s->regs[SA1R_CBWE] = (v >> 7) & 1;
    } else if (addr == 0x222A) {
        s->regs[SA1R_CIWP] = v;
    } else if (addr == 0x2230) {
        write_dcnt(s, v);
    } else if (addr >= 0x2231 && addr <= 0x2237) {
        sa1_write_shared_register(s, addr, v);
    } else if (addr == 0x2238 || addr == 0x2239) {
        s->regs[SA1R_DTC + (addr - 0x2238)] = v;
    } else if (addr == 0x223F) {
        s->regs[SA1R_BBF_2BPP] = (v >> 7) & 1;
    } else if (addr >= 0x2240 && addr <= 0x224F) {
        s->regs[SA1R_BRF + (addr - 0x2240)] = v;
        /* The eighth byte of a half completes a row: $2247 converts half 0, $224F half 1. The
           other seven are just stored, so it must be written last. */
        if ((addr & 7) == 7 && s->regs[SA1R_DCNT_ENABLE] && s->regs[SA1R_DCNT_CHAR] && !s->regs[SA1R_DCNT_TYPE1])
            sa1_convert_type2_row(s, (addr >> 3) & 1);
    } else if (addr == 0x2250) {
        s->regs[SA1R_MCNT] = v & 3;
        /* Bit 1 also clears the five result bytes and the overflow flag, so a sum starts from
           zero. */
        if (v & 2) {
            for (int i = 0; i < 5; i++) s->regs[SA1R_MR + i] = 0;
            s->regs[SA1R_OF] = 0;
        }
    } else if (addr >= 0x2251 && addr <= 0x2254) {
        s->regs[SA1R_MA + (addr - 0x2251)] = v;
        /* The last operand byte starts the calculation, so the other three must already be stored. */
        if (addr == 0x2254) sa1_math_run(s);
    } else if (addr >= 0x2258 && addr <= 0x225B) {
        write_bit_registers(s, addr, v);
    }
}

uint8_t sa1_own_register_read(Sa1State *s, uint16_t addr)
{
    switch (addr) {
    case 0x2301:
        /* The shifts rely on each flag byte being exactly 0 or 1. */
        return (uint8_t)(s->regs[SA1R_FLAG_SCPU_IRQ] << 7 | s->regs[SA1R_FLAG_TIMER] << 6 |
                         s->regs[SA1R_FLAG_DMA] << 5 | s->regs[SA1R_FLAG_NMI] << 4 | (s->regs[SA1R_MSG_TO_SA1] & 15));
    case 0x2302:
        /* Captures both positions; $2303-$2305 return this capture, so $2302 must be read first
           for a consistent set. */
        sa1_timers_latch(s);
        return s->regs[SA1R_HLATCH];
    case 0x2303:
        return s->regs[SA1R_HLATCH + 1];
    case 0x2304:
        return s->regs[SA1R_VLATCH];
    case 0x2305:
        return s->regs[SA1R_VLATCH + 1];
    case 0x2306: case 0x2307: case 0x2308: case 0x2309: case 0x230A:
        return s->regs[SA1R_MR + (addr - 0x2306)];
    case 0x230B:
        return (uint8_t)(s->regs[SA1R_OF] << 7);
    case 0x230C:
        return (uint8_t)sa1_bits_peek(s);
    case 0x230D: {
        /* Taken before the advance, so it belongs to the same 16 bits as the low byte from $230C,
           which moves nothing. */
        uint8_t high = (uint8_t)(sa1_bits_peek(s) >> 8);
        if (s->regs[SA1R_VBD_AUTO]) sa1_bits_advance(s);
        return high;
    }
    default:
        return s->open_bus;
    }
}
