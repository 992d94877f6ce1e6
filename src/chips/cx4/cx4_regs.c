/* Cx4 as the main CPU sees it: the data RAM window, the register window at
 * $7F40-$7FFF (with its mirrors), the status byte and the interrupt vectors
 * that the chip serves while it holds the bus. */
#include "chips/cx4/cx4_internal.h"

/* 0xC0 covers a pending cache load, DMA or bus access, 0x40 alone means only a program is running,
   and the interrupt and suspend bits are added independently. An idle chip with DMA active and
   irq_flag set gives 0xC2. */
static uint8_t status_byte(const Cx4State *x)
{
    uint8_t s = 0;
    if (x->cache_pending || x->dma_active || x->bus_pending) s |= 0xC0;
    else if (!x->idle) s |= 0x40;
    if (x->irq_flag) s |= 0x02;
    if (x->suspended) s |= 0x01;
    return s;
}

static uint8_t byte_of(uint32_t v, unsigned n) { return (uint8_t)(v >> (8 * n)); }
/* Replaces byte n, counted from the low end, and keeps the others: set_byte(0x123456, 1, 0xAB)
   gives 0x12AB56. n must stay below 4, or the shift leaves the 32-bit value. */
static uint32_t set_byte(uint32_t v, unsigned n, uint8_t b)
{
    return (v & ~(0xFFu << (8 * n))) | ((uint32_t)b << (8 * n));
}

/* reg: the register address AND $3FF ($340-$3FF are $7F40-$7FFF). */
uint8_t cx4_register_read(Cx4State *x, uint16_t reg)
{
    unsigned r = reg & 0x3FF;
    if (r < 0x340) return 0;
    r -= 0x340;
    if (r <= 0x02) return byte_of(x->dma_source, r);
    if (r <= 0x04) return byte_of(x->dma_length, r - 3);
    if (r <= 0x07) return byte_of(x->dma_dest, r - 5);
    if (r == 0x08) return x->cache_page;
    if (r <= 0x0B) return byte_of(x->program_base, r - 9);
    if (r == 0x0C) return (uint8_t)(x->lock[1] * 2 + x->lock[0]);
    if (r <= 0x0E) return byte_of(x->start_page, r - 0x0D);
    if (r == 0x0F) return x->start_ip;
    if (r == 0x10) return (uint8_t)(x->rom_wait * 16 + x->ram_wait);
    if (r == 0x11) return x->irq_disabled;
    if (r == 0x12) return x->r7f52;
    if (r < 0x20) return (r == 0x18 || r == 0x1A) ? 0 : status_byte(x);
    if (r < 0x40) return x->vectors[r - 0x20];
    r &= 0x3F;
    if (r >= 0x30) return 0;
    /* Three bytes per register, low byte first: r = 0x2F is byte 2 of r[15], the last one. The
       mask above makes $7FC0-$7FEF a mirror of $7F80-$7FAF. */
    return byte_of(x->r[r / 3], r % 3);
}

static void start_dma_if_idle(Cx4State *x)
{
    if (x->idle) x->dma_active = 1;
}

void cx4_register_write(Cx4State *x, uint16_t reg, uint8_t v)
{
    unsigned r = reg & 0x3FF;
    if (r < 0x340) return;
    r -= 0x340;
    if (r <= 0x02) { x->dma_source = set_byte(x->dma_source, r, v) & CX4_MASK24; return; }
    if (r <= 0x04) { x->dma_length = (uint16_t)set_byte(x->dma_length, r - 3, v); return; }
    if (r <= 0x07) {
        x->dma_dest = set_byte(x->dma_dest, r - 5, v) & CX4_MASK24;
        /* The top destination byte is the trigger, so source, length and the lower destination
           bytes have to be written before it. While a program runs the byte is stored but starts
           no DMA. */
        if (r == 0x07) start_dma_if_idle(x);
        return;
    }
    switch (r) {
    case 0x08:
        x->cache_page = v & 1;
        /* The page is selected even while a program runs, but a load is requested only from an
           idle chip. */
        if (x->idle) x->cache_pending = 1;
        return;
    case 0x09: case 0x0A: case 0x0B:
        x->program_base = set_byte(x->program_base, r - 9, v) & CX4_MASK24;
        return;
    case 0x0C:
        x->lock[0] = v & 1;
        x->lock[1] = (v >> 1) & 1;
        return;
    case 0x0D: x->start_page = (uint16_t)((x->start_page & 0x7F00) | v); return;
    case 0x0E: x->start_page = (uint16_t)((x->start_page & 0x00FF) | ((v & 0x7F) << 8)); return;
    case 0x0F:
        x->start_ip = v;
        /* Writing the start offset launches the program, so start_page must already be set. During
           a run only start_ip changes and the current program goes on undisturbed. */
        if (x->idle) {
            x->pc_page = x->start_page;
            x->ip = v;
            x->idle = 0;
        }
        return;
    case 0x10:
        x->rom_wait = (v >> 4) & 7;
        x->ram_wait = v & 7;
        return;
    case 0x11:
        x->irq_disabled = v & 1;
        /* Disabling interrupts also withdraws one that is already raised, both the status flag and
           the line to the CPU. */
        if (x->irq_disabled) x->irq_flag = x->irq_line = 0;
        return;
    case 0x12: x->r7f52 = v & 1; return;
    case 0x13: x->stopped = 0; x->idle = 1; return;
    case 0x1D: x->suspended = 0; return;
    case 0x1E: x->irq_flag = 0; return;
    default: break;
    }
    if (r >= 0x15 && r <= 0x1C) {
        x->suspended = 1;
        x->suspend_cycles = (uint8_t)((r - 0x15) * 32);
        return;
    }
    if (r >= 0x20 && r < 0x40) {
        x->vectors[r - 0x20] = v;
        return;
    }
    if (r >= 0x40) {
        r &= 0x3F;
        /* Offsets 0x30-0x3F belong to no register and are ignored; without the test r / 3 would
           index past r[15]. */
        if (r < 0x30) x->r[r / 3] = set_byte(x->r[r / 3], r % 3, v) & CX4_MASK24;
    }
}

/* $6000-$7FFF: RAM unless bits 10 and 11 are both set (the register window). */
static int ram_address(uint16_t addr) { return addr >= 0x6000 && addr < 0x8000 && (addr & 0x0C00) != 0x0C00; }
/* Bits 10 and 11 also match $6C00-$6FFF, so $6F40 reaches the same register as $7F40 once the
   address is cut to ten bits. */
static int register_address(uint16_t addr) { return addr >= 0x6000 && addr < 0x8000 && (addr & 0x0C00) == 0x0C00; }

uint8_t cx4_read(Cx4State *x, uint16_t addr)
{
    if (!x) return 0;
    /* The mask makes $7000 a mirror of $6000. Offsets at or beyond CX4_RAM_SIZE read 0, and
       cx4_write drops them. */
    if (ram_address(addr)) return (addr & 0xFFF) < CX4_RAM_SIZE ? x->ram[addr & 0xFFF] : 0;
    if (register_address(addr)) return cx4_register_read(x, addr & 0x3FF);
    return 0;
}

void cx4_write(Cx4State *x, uint16_t addr, uint8_t value)
{
    if (!x) return;
    if (ram_address(addr)) {
        if ((addr & 0xFFF) < CX4_RAM_SIZE) x->ram[addr & 0xFFF] = value;
    } else if (register_address(addr)) {
        cx4_register_write(x, addr & 0x3FF, value);
    }
}

uint8_t *cx4_ram_pointer(Cx4State *x, uint16_t addr)
{
    /* The pointer leads into the record itself, so it is valid only as long as the record lives.
       Register addresses give null because their accesses have side effects. */
    if (!x || !ram_address(addr) || (addr & 0xFFF) >= CX4_RAM_SIZE) return 0;
    return &x->ram[addr & 0xFFF];
}

int cx4_irq_pending(const Cx4State *x) { return x && x->irq_line; }

int cx4_vectors_active(const Cx4State *x)
{
    return x && (x->cache_pending || x->dma_active || x->bus_pending);
}

uint8_t cx4_read_vector(Cx4State *x, uint16_t addr)
{
    if (!x) return 0;
    /* The low six bits are moved into $7F40-$7F7F: $FFEA becomes $7F6A, which reads vectors[0x0A].
       Only addresses whose low six bits are 0x20 or more land on the vectors. */
    return cx4_register_read(x, (uint16_t)(((addr & 0x3F) | 0x7F40) & 0x3FF));
}
