/* Picture processor register writes and reads, the VRAM, CGRAM and OAM data
 * ports with their latches, and the counter latch. */
#include "chips/ppu/ppu.h"

#include "mods/mod_runtime.h"
#include "chips/ppu/ppu_capture.h"
#include "chips/ppu/ppu_wide.h"
#include "core/dma/dma.h"

/* Holds the register side of the picture processor and the globals its other code shares. A write
   goes to the capture code first and then through apply_write, which stores plain registers and
   hands the ports to helpers that keep latches, flip bits and stepping addresses. Runs of writes
   take shorter paths that must leave the same registers and memory as single writes would. Reads
   share the ports' addresses and flip bits, so many of them change state too. */
PpuState *g_ppu;
/* The pixel renderer ANDs this with tm and ts, so a cleared bit hides that layer on both screens. */
uint8_t ppu_layer_mask = 0xFF;
uint8_t ppu_capture_disabled;
/* Receives a byte address, word * 2 for the low byte and 1 more for the high one, after the word
   is stored. Setting it also turns off the whole-word path of ppu_write_run_alternate. */
void (*ppu_vram_write_hook)(uint32_t byte_address, uint8_t value);

static const PpuMachineLink *s_link;
/* Kept apart from the pointer so that a NULL link can be set and does not fall back to the
   default. */
static int s_link_set;

void ppu_set_machine_link(const PpuMachineLink *link)
{
    s_link = link;
    s_link_set = 1;
}

void ppu_reset_machine_link(void)
{
    s_link = NULL;
    s_link_set = 0;
}

const PpuMachineLink *ppu_machine_link(void) { return s_link_set ? s_link : ppu_default_machine_link; }

void ppu_set_write_source(uint8_t tag) { g_write_source_tag = tag; }
uint8_t ppu_write_source(void) { return g_write_source_tag; }

/* ---- VRAM port ---- */

static uint16_t vram_remap(const PpuState *ppu, uint16_t a)
{
    /* Each case rotates the low 8, 9 or 10 address bits left by 3. In case 1, 0x0021 becomes 0x08
       | 1 = 0x0009. */
    switch (ppu->vram_remap) {
    case 1: return (uint16_t)((a & 0xFF00) | ((a << 3) & 0xFF) | ((a >> 5) & 7));
    case 2: return (uint16_t)((a & 0xFE00) | ((a << 3) & 0x1FF) | ((a >> 6) & 7));
    case 3: return (uint16_t)((a & 0xFC00) | ((a << 3) & 0x3FF) | ((a >> 7) & 7));
    default: return a;
    }
}

/* Whether an extended background layer keeps tilemap words (only then does
 * a VRAM write need to tell it). */
static int widebg_listens(void)
{
    return (g_widebg[0].enabled && g_widebg[0].world) || (g_widebg[1].enabled && g_widebg[1].world);
}

static void vram_notify(uint16_t word, uint16_t value)
{
    mods_vram_watch_on_write(word);
    if (widebg_listens())
        ppu_widebg_note_vram_write(word, value);
}

static void vram_write_byte(PpuState *ppu, int high, uint8_t v)
{
    uint16_t word = vram_remap(ppu, ppu->vram_addr) & 0x7FFF;
    uint16_t w = ppu->vram[word];
    w = high ? (uint16_t)((w & 0x00FF) | (v << 8)) : (uint16_t)((w & 0xFF00) | v);
    ppu->vram[word] = w;
    ppu->vram_changes++;
    if (ppu_vram_write_hook)
        ppu_vram_write_hook((uint32_t)word * 2u + (high ? 1u : 0u), v);
    vram_notify(word, w);
    /* Just one of the two bytes moves the address: the high one when vram_inc_high is set, else
       the low one. */
    if ((high != 0) == (ppu->vram_inc_high != 0))
        ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
}

void ppu_vram_write_word_direct(PpuState *ppu, uint16_t value)
{
    if (!ppu)
        return;
    /* When the low byte moves the address, the high byte lands one step further on, not in the
       same word, so the value has to go out as two bytes. A remapped address also takes that path. */
    if (!ppu->vram_inc_high || ppu->vram_remap != 0) {
        vram_write_byte(ppu, 0, (uint8_t)value);
        vram_write_byte(ppu, 1, (uint8_t)(value >> 8));
        return;
    }
    uint16_t word = ppu->vram_addr & 0x7FFF;
    ppu->vram[word] = value;
    ppu->vram_changes++;
    if (ppu_vram_write_hook) {
        ppu_vram_write_hook((uint32_t)word * 2u, (uint8_t)value);
        ppu_vram_write_hook((uint32_t)word * 2u + 1u, (uint8_t)(value >> 8));
    }
    vram_notify(word, value);
    ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
}

static void vram_prefetch(PpuState *ppu)
{
    ppu->vram_prefetch = ppu->vram[vram_remap(ppu, ppu->vram_addr) & 0x7FFF];
}

static uint8_t vram_read_byte(PpuState *ppu, int high)
{
    uint8_t r = high ? (uint8_t)(ppu->vram_prefetch >> 8) : (uint8_t)ppu->vram_prefetch;
    if ((high != 0) == (ppu->vram_inc_high != 0)) {
        /* The caller gets the buffered word, and the refill comes before the step. After address A
           is set with step 1, whole-word reads give A, A, A + 1. */
        vram_prefetch(ppu);
        ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
    }
    return r;
}

/* ---- OAM port ---- */

static void oam_step(PpuState *ppu)
{
    ppu->oam_addr = (uint8_t)(ppu->oam_addr + 1);
    /* Past word 255 the address runs on from the low table into the high one, and back again. */
    if (ppu->oam_addr == 0)
        ppu->oam_high = ppu->oam_high ? 0 : 1;
}

static void oam_write(PpuState *ppu, uint8_t v)
{
    /* The high table has 32 bytes, and each is stored at once. The low table waits for a pair: the
       first byte stays in oam_latch and leaves the table alone until the second arrives. */
    if (ppu->oam_high) {
        ppu->oam_hi[(ppu->oam_addr & 15) * 2 + ppu->oam_flip] = v;
        ppu->oam_changes++;
        if (ppu->oam_flip)
            oam_step(ppu);
    } else if (!ppu->oam_flip) {
        ppu->oam_latch = v;
    } else {
        ppu->oam[ppu->oam_addr * 2] = ppu->oam_latch;
        ppu->oam[ppu->oam_addr * 2 + 1] = v;
        ppu->oam_changes++;
        oam_step(ppu);
    }
    ppu->oam_flip ^= 1;
}

static uint8_t oam_read(PpuState *ppu)
{
    uint8_t r;
    if (ppu->oam_high) {
        r = ppu->oam_hi[(ppu->oam_addr & 15) * 2 + ppu->oam_flip];
        if (ppu->oam_flip)
            oam_step(ppu);
    } else {
        r = ppu->oam[ppu->oam_addr * 2 + ppu->oam_flip];
        if (ppu->oam_flip)
            oam_step(ppu);
    }
    ppu->oam_flip ^= 1;
    return r;
}

/* ---- register writes ---- */

static void cgram_write(PpuState *ppu, uint8_t v)
{
    if (!ppu->cg_flip) {
        ppu->cg_latch = v;
        ppu->cg_flip = 1;
    } else {
        ppu->cgram[ppu->cg_addr] = (uint16_t)((v << 8) | ppu->cg_latch);
        ppu->cg_addr = (uint8_t)(ppu->cg_addr + 1);
        ppu->cg_flip = 0;
    }
}

static void write_hofs(PpuState *ppu, int n, uint8_t v)
{
    /* The low bits come from earlier writes: 0x34 then 0x01 gives 0x100 | 0x30 | 4 = 0x134.
       bg_latch is shared by all layers and by vertical writes, so the two bytes of one register
       have to follow each other. */
    ppu->r.hofs[n] = (uint16_t)(((v << 8) | (ppu->bg_latch & 0xF8) | (ppu->hofs_latch & 7)) & 0x3FF);
    ppu->bg_latch = v;
    ppu->hofs_latch = v;
}

static void write_vofs(PpuState *ppu, int n, uint8_t v)
{
    ppu->r.vofs[n] = (uint16_t)(((v << 8) | ppu->bg_latch) & 0x3FF);
    ppu->bg_latch = v;
}

static uint16_t m7_word(PpuState *ppu, uint8_t v)
{
    /* The previous byte written to the mode 7 group becomes the low byte, whichever of its
       registers took it. */
    uint16_t w = (uint16_t)((v << 8) | ppu->m7_latch);
    ppu->m7_latch = v;
    return w;
}

static void apply_write(PpuState *ppu, uint8_t reg, uint8_t v)
{
    PpuRegs *r = &ppu->r;
    switch (reg) {
    case 0x00: r->inidisp = v; break;
    case 0x01: r->obsel = v; break;
    case 0x02:
        r->oamaddl = v;
        ppu->oam_addr = v;
        ppu->oam_high = r->oamaddh & 1;
        ppu->oam_flip = 0;
        break;
    case 0x03:
        r->oamaddh = v;
        /* Writing the high half reloads the low one too, which undoes any stepping since. */
        ppu->oam_addr = r->oamaddl;
        ppu->oam_high = v & 1;
        ppu->oam_flip = 0;
        break;
    case 0x04: oam_write(ppu, v); break;
    case 0x05: r->bgmode = v; break;
    case 0x06:
        r->mosaic = v;
        ppu->mosaic_start = 0;
        break;
    case 0x07: case 0x08: case 0x09: case 0x0A: r->bgsc[reg - 0x07] = v; break;
    case 0x0B: r->bg12nba = v; break;
    case 0x0C: r->bg34nba = v; break;
    case 0x0D:
        /* One byte feeds both scroll forms, each with its own latch. */
        r->m7hofs = m7_word(ppu, v) & 0x1FFF;
        write_hofs(ppu, 0, v);
        break;
    case 0x0E:
        r->m7vofs = m7_word(ppu, v) & 0x1FFF;
        write_vofs(ppu, 0, v);
        break;
    case 0x0F: write_hofs(ppu, 1, v); break;
    case 0x10: write_vofs(ppu, 1, v); break;
    case 0x11: write_hofs(ppu, 2, v); break;
    case 0x12: write_vofs(ppu, 2, v); break;
    case 0x13: write_hofs(ppu, 3, v); break;
    case 0x14: write_vofs(ppu, 3, v); break;
    case 0x15: {
        static const uint8_t steps[4] = {1, 32, 128, 128};
        ppu->vram_step = steps[v & 3];
        ppu->vram_remap = (v >> 2) & 3;
        ppu->vram_inc_high = (v >> 7) & 1;
        break;
    }
    case 0x16:
        /* Either half refills the read buffer, so it matches the address before the first read. */
        ppu->vram_addr = (uint16_t)((ppu->vram_addr & 0xFF00) | v);
        vram_prefetch(ppu);
        break;
    case 0x17:
        ppu->vram_addr = (uint16_t)((ppu->vram_addr & 0x00FF) | (v << 8));
        vram_prefetch(ppu);
        break;
    case 0x18: vram_write_byte(ppu, 0, v); break;
    case 0x19: vram_write_byte(ppu, 1, v); break;
    case 0x1A: r->m7sel = v; break;
    case 0x1B: r->m7a = (int16_t)m7_word(ppu, v); break;
    case 0x1C: r->m7b = (int16_t)m7_word(ppu, v); break;
    case 0x1D: r->m7c = (int16_t)m7_word(ppu, v); break;
    case 0x1E: r->m7d = (int16_t)m7_word(ppu, v); break;
    case 0x1F: r->m7x = m7_word(ppu, v) & 0x1FFF; break;
    case 0x20: r->m7y = m7_word(ppu, v) & 0x1FFF; break;
    case 0x21:
        ppu->cg_addr = v;
        ppu->cg_flip = 0;
        break;
    case 0x22: cgram_write(ppu, v); break;
    case 0x23: case 0x24: case 0x25: r->wsel[reg - 0x23] = v; break;
    case 0x26: case 0x27: case 0x28: case 0x29: r->wh[reg - 0x26] = v; break;
    case 0x2A: r->wbglog = v; break;
    case 0x2B: r->wobjlog = v; break;
    case 0x2C: r->tm = v; break;
    case 0x2D: r->ts = v; break;
    case 0x2E: r->tmw = v; break;
    case 0x2F: r->tsw = v; break;
    case 0x30: r->cgwsel = v; break;
    case 0x31: r->cgadsub = v; break;
    case 0x32: {
        uint16_t c = r->fixed_color;
        /* Bits 7, 6 and 5 pick blue, green and red, and one write may set several: 0xE0 clears all
           three, 0x25 sets red to 5. */
        if (v & 0x80) c = (uint16_t)((c & ~(31u << 10)) | ((v & 31u) << 10));
        if (v & 0x40) c = (uint16_t)((c & ~(31u << 5)) | ((v & 31u) << 5));
        if (v & 0x20) c = (uint16_t)((c & ~31u) | (v & 31u));
        r->fixed_color = c;
        break;
    }
    case 0x33: r->setini = v; break;
    default: break;
    }
}

void ppu_write_register(PpuState *ppu, uint8_t reg, uint8_t value)
{
    if (!ppu)
        return;
    ppu_capture_on_register_write(ppu, reg, value);
    apply_write(ppu, reg, value);
}

/* Registers whose state after several writes is that of the last one
 * alone, so a run of writes applies only that one. */
static int last_write_decides(uint8_t reg)
{
    /* Left out are the ports and the registers built through a latch, where each byte counts, and
       0x32, whose writes may set different channels. 0x16 and 0x17 qualify because the last write
       refills the read buffer again. */
    switch (reg) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x15: case 0x16: case 0x17: case 0x1A:
    case 0x21: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29:
    case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F: case 0x30: case 0x31:
    case 0x33:
        return 1;
    default:
        return 0;
    }
}

void ppu_write_run(PpuState *ppu, uint8_t reg, const uint8_t *src, size_t n, size_t step)
{
    if (!ppu || !n)
        return;
    ppu_capture_on_register_run(ppu, reg, src, n, step);
    switch (reg) {
    case 0x04:
        for (size_t k = 0; k < n; k++)
            oam_write(ppu, src[k * step]);
        return;
    case 0x18:
    case 0x19:
        for (size_t k = 0; k < n; k++)
            vram_write_byte(ppu, reg & 1, src[k * step]);
        return;
    case 0x22:
        for (size_t k = 0; k < n; k++)
            cgram_write(ppu, src[k * step]);
        return;
    default:
        if (last_write_decides(reg)) {
            apply_write(ppu, reg, src[(n - 1) * step]);
            return;
        }
        for (size_t k = 0; k < n; k++)
            apply_write(ppu, reg, src[k * step]);
        return;
    }
}

void ppu_write_run_alternate(PpuState *ppu, uint8_t first, uint8_t second, const uint8_t *src, size_t n, size_t step)
{
    if (!ppu)
        return;
    /* OR with 1 maps 0x18 and 0x19 to 0x19, so this accepts the pair in either order but not one
       port twice. */
    if ((first | 1) == 0x19 && (second | 1) == 0x19 && first != second) {
        /* the VRAM data ports keep no capture or log entries */
        size_t k = 0;
        int high = first & 1;
        if (!high && ppu->vram_inc_high && !ppu->vram_remap && !ppu_vram_write_hook && n >= 2) {
            /* low then high byte of a word, the address moving after the high
             * one: whole words (the watchers only keep the final word) */
            int listens = widebg_listens();
            uint16_t word = 0;
            for (; k + 1 < n; k += 2) {
                word = ppu->vram_addr & 0x7FFF;
                uint16_t w = (uint16_t)(src[k * step] | src[(k + 1) * step] << 8);
                ppu->vram[word] = w;
                if (listens)
                    ppu_widebg_note_vram_write(word, w);
                ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
            }
            /* Counts bytes, two per word, as vram_write_byte would. The n >= 2 test guarantees
               that word was set. */
            ppu->vram_changes += (uint32_t)k;
            mods_vram_watch_on_write(word);
        }
        /* Takes the odd byte left over, or the whole run if the word path did not apply; k is even
           here, so high still starts right. */
        for (; k < n; k++, high ^= 1)
            vram_write_byte(ppu, high, src[k * step]);
        return;
    }
    for (size_t k = 0; k < n; k++)
        ppu_write_register(ppu, k & 1 ? second : first, src[k * step]);
}

/* ---- register reads ---- */

uint16_t ppu_vram_address(PpuState *ppu) { return ppu ? ppu->vram_addr : 0; }

/* Without a link, a position callback or a position from it, 0 is latched. Clearing the flips
   makes the next read of each counter start with the low byte. */
static void latch_counters(PpuState *ppu)
{
    const PpuMachineLink *link = ppu_machine_link();
    uint16_t h = 0, v = 0;
    if (link && link->position && !link->position(&h, &v)) {
        h = 0;
        v = 0;
    }
    ppu->hlatch = (uint16_t)(h / 4);
    ppu->vlatch = v;
    ppu->hflip = 0;
    ppu->vflip = 0;
    ppu->counters_latched = 1;
}

uint8_t ppu_read_register(PpuState *ppu, uint8_t reg)
{
    if (!ppu)
        return 0;
    switch (reg) {
    case 0x34: case 0x35: case 0x36: {
        /* The signed product of m7a and the high byte of m7b, one byte per register: 0x0100 and
           0xFE00 give 256 * -2 = 0xFFFFFE00, read as 0x00, 0xFE, 0xFF. */
        int32_t product = (int32_t)ppu->r.m7a * (int32_t)(int8_t)((uint16_t)ppu->r.m7b >> 8);
        return (uint8_t)((uint32_t)product >> (8 * (reg - 0x34)));
    }
    case 0x37:
        latch_counters(ppu);
        return 0;
    case 0x38: return oam_read(ppu);
    case 0x39: return vram_read_byte(ppu, 0);
    case 0x3A: return vram_read_byte(ppu, 1);
    case 0x3B: {
        uint16_t c = ppu->cgram[ppu->cg_addr];
        uint8_t r;
        /* cg_flip also serves cgram_write, so reads and writes share one position within a colour. */
        if (!ppu->cg_flip) {
            r = (uint8_t)c;
        } else {
            r = (uint8_t)((c >> 8) & 0x7F);
            ppu->cg_addr = (uint8_t)(ppu->cg_addr + 1);
        }
        ppu->cg_flip ^= 1;
        return r;
    }
    case 0x3C: {
        /* The first read gives bits 0 to 7, the second bit 8; a latched 300 reads as 44, then 1. */
        uint8_t r = ppu->hflip ? (uint8_t)((ppu->hlatch >> 8) & 1) : (uint8_t)ppu->hlatch;
        ppu->hflip ^= 1;
        return r;
    }
    case 0x3D: {
        uint8_t r = ppu->vflip ? (uint8_t)((ppu->vlatch >> 8) & 1) : (uint8_t)ppu->vlatch;
        ppu->vflip ^= 1;
        return r;
    }
    case 0x3E: return (uint8_t)((ppu->time_over << 7) | (ppu->range_over << 6) | 1);
    case 0x3F: {
        uint8_t r = (uint8_t)(((ppu->interlace_field & 1) << 7) | ((ppu->counters_latched & 1) << 6) | 3);
        /* Reading this register restarts the low-then-high order of both counters and clears the
           latched flag after it has been reported. */
        ppu->hflip = 0;
        ppu->vflip = 0;
        ppu->counters_latched = 0;
        return r;
    }
    default: return 0;
    }
}
