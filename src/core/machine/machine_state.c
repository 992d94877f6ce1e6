/* Machine reset, state version and the machine's save-state sequence. */
#include <math.h>
#include <string.h>

#include "core/cart/cartridge.h"
#include "core/dma/dma.h"
#include "core/joypad/joypad.h"
#include "chips/apu/module/apu.h"
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/machine/snes_machine.h"

static int g_state_version = SNES_STATE_VERSION;

int snes_get_state_version(void) { return g_state_version; }
void snes_set_state_version(int v) { g_state_version = v ? v : SNES_STATE_VERSION; }
void snes_set_live_hdma(SnesMachine *m, int flag) { m->replay_hdma = flag ? 0 : 1; }
void snes_set_irq_timing(int flag) { g_snes_irq_timing_off = flag ? 0 : 1; }

void snes_cpu_block_init(SnesCpuBlock *b)
{
    memset(b, 0, sizeof *b);
    b->s = 0x0100;
    b->irq_disable = 1;
    b->index_width = 1;
    b->acc_width = 1;
    b->emulation = 1;
}

void snes_reset_machine(SnesMachine *m, int hard)
{
    cart_reset(m->cart);
    if (m->cpu_block) snes_cpu_block_init(m->cpu_block);
    if (m->apu) apu_reset(m->apu);
    if (m->dma) dma_reset(m->dma);
    if (m->ppu) ppu_reset(m->ppu);
    ppu_capture_reset();
    if (hard && m->wram) memset(m->wram, 0, SNES_WRAM_SIZE);
    m->htime = m->vtime = 0x1FF;
    m->wram_port = 0;
    m->h = m->v = 0;
    m->apu_owed = 0.0;
    m->hirq_enable = m->virq_enable = m->nmi_enable = 0;
    m->nmi_active = 0;
    m->irq_line = 0;
    m->nmi_flag = 0;
    m->in_vblank = 0;
    m->autojoy_enable = 0;
    m->autojoy_busy = 0;
    m->latch_strobe = 0;
    m->serial_count1 = m->serial_count2 = 0;
    m->serial_shift1 = m->serial_shift2 = 0;
    joypad_reset();
    m->wrio_latch = 0;
    m->mul_a = 0xFF;
    m->mul_div_result = 0xFE01;
    m->dividend = 0xFFFF;
    m->quotient = 0x0101;
}

static void cpu_block_state(SnesCpuBlock *b, StateStream *s)
{
    state_u16(s, &b->a);
    state_u16(s, &b->x);
    state_u16(s, &b->y);
    state_u16(s, &b->s);
    state_u16(s, &b->pc);
    state_u16(s, &b->d);
    state_u8(s, &b->pb);
    state_u8(s, &b->db);
    state_u8(s, &b->carry);
    state_u8(s, &b->zero);
    state_u8(s, &b->overflow);
    state_u8(s, &b->negative);
    state_u8(s, &b->irq_disable);
    state_u8(s, &b->decimal);
    state_u8(s, &b->index_width);
    state_u8(s, &b->acc_width);
    state_u8(s, &b->emulation);
    state_u8(s, &b->pad);
}

static void skip_zero(StateStream *s, unsigned n)
{
    uint8_t z[4] = {0, 0, 0, 0};
    state_bytes(s, z, n);
}

/* Bytes 0-25, shared by both timing block forms. */
static void timing_head(SnesMachine *m, StateStream *s)
{
    state_u16(s, &m->h);
    state_u16(s, &m->v);
    state_bytes(s, m->timing_reserved_4, 4);
    state_f64(s, &m->apu_owed);
    state_u8(s, &m->hirq_enable);
    state_u8(s, &m->virq_enable);
    state_u8(s, &m->nmi_enable);
    state_u8(s, &m->timing_reserved_misc[0]);
    state_u16(s, &m->htime);
    state_u16(s, &m->vtime);
    state_u8(s, &m->nmi_active);
    state_u8(s, &m->irq_line);
}

static void timing_block(SnesMachine *m, StateStream *s)
{
    timing_head(m, s);
    state_u8(s, &m->timing_reserved_misc[1]);
    state_u8(s, &m->timing_reserved_misc[2]);
    state_u32(s, &m->irq_count);
    state_u32(s, &m->frames_without_irq);
    state_u16(s, &m->last_quiet_vtime);
    state_u8(s, &m->irq_fired_this_frame);
    state_u8(s, &m->timing_reserved_misc[3]);
    state_u32(s, &m->missed_irq_count);
    state_u32(s, &m->missed_irq_pos);
    state_u16(s, &m->missed_irq_line);
    state_u16(s, &m->missed_irq_late);
    state_u32(s, &m->late_vtime_count);
    state_u16(s, &m->late_vtime_value);
    state_u16(s, &m->late_vtime_line);
    state_bytes(s, m->timing_reserved_60, 20);
    state_u8(s, &m->in_vblank);
    state_u8(s, &m->replay_hdma);
    state_u8(s, &m->autojoy_enable);
    state_u8(s, &m->timing_reserved_misc[4]);
    state_u16(s, &m->autojoy_busy);
    state_u8(s, &m->wrio_latch);
    state_u8(s, &m->mul_a);
    state_u16(s, &m->mul_div_result);
    state_u16(s, &m->dividend);
    state_u16(s, &m->quotient);
    state_u8(s, &m->timing_reserved_misc[5]);
    state_u8(s, &m->timing_reserved_misc[6]);
}

static void timing_block_old(SnesMachine *m, StateStream *s)
{
    uint8_t in_vblank = 0, autojoy = 0;
    /* every field the older block lacks reads as 0 */
    m->irq_count = m->frames_without_irq = 0;
    m->last_quiet_vtime = 0;
    m->irq_fired_this_frame = 0;
    m->missed_irq_count = m->missed_irq_pos = 0;
    m->missed_irq_line = m->missed_irq_late = 0;
    m->late_vtime_count = 0;
    m->late_vtime_value = m->late_vtime_line = 0;
    m->replay_hdma = 0;
    m->wrio_latch = 0;
    m->mul_a = 0;
    memset(m->timing_reserved_60, 0, sizeof m->timing_reserved_60);
    memset(m->timing_reserved_misc, 0, sizeof m->timing_reserved_misc);
    timing_head(m, s);
    state_u8(s, &in_vblank);
    state_u8(s, &autojoy);
    state_u16(s, &m->autojoy_busy);
    skip_zero(s, 2);
    state_u16(s, &m->mul_div_result);
    state_u16(s, &m->dividend);
    state_u16(s, &m->quotient);
    skip_zero(s, 2);
    m->in_vblank = in_vblank ? 1 : 0;
    m->autojoy_enable = autojoy ? 1 : 0;
}

/* Loaded timing values are brought into range before use. */
static void sanitize_timing(SnesMachine *m)
{
    if (m->h >= SNES_CLOCKS_PER_LINE) m->h = 0;
    if (m->v >= SNES_LINES_PER_FRAME) m->v = 0;
    m->htime &= 0x1FF;
    m->vtime &= 0x1FF;
    m->hirq_enable &= 1;
    m->virq_enable &= 1;
    m->nmi_enable &= 1;
    m->nmi_active &= 1;
    m->irq_line &= 1;
    m->irq_fired_this_frame &= 1;
    m->replay_hdma &= 1;
    m->autojoy_enable &= 1;
    m->wrio_latch &= 1;
    if (m->autojoy_busy > SNES_AUTOJOY_CLOCKS) m->autojoy_busy = SNES_AUTOJOY_CLOCKS;
    if (!isfinite(m->apu_owed) || m->apu_owed < 0.0) m->apu_owed = 0.0;
    if (m->apu_owed > 10000.0) m->apu_owed = 10000.0;
    m->in_vblank = m->v > 224;
}

void snes_serialize(SnesMachine *m, StateStream *s)
{
    int version = g_state_version;
    int reading = state_stream_is_reading(s);
    int old_dma = 0;
    if (m->cpu_block) cpu_block_state(m->cpu_block, s);
    if (m->apu) apu_serialize(m->apu, s);
    if (m->dma) {
        old_dma = reading && version <= 7 && dma_state_is_old_form(s);
        if (old_dma) {
            dma_serialize_old(m->dma, s);
            m->dma->hdma_init_mask = 0;
        } else {
            dma_serialize(m->dma, s);
        }
    }
    if (m->ppu) ppu_serialize(m->ppu, s);
    cart_serialize(m->cart, s);
    if (version >= 6) {
        if (old_dma) timing_block_old(m, s);
        else timing_block(m, s);
    }
    state_bytes(s, m->wram, SNES_WRAM_SIZE);
    state_u32(s, &m->wram_port);
    if (version >= 7) {
        state_u8(s, &m->latch_strobe);
        state_u8(s, &m->serial_count1);
        state_u8(s, &m->serial_count2);
        state_u16(s, &m->serial_shift1);
        state_u16(s, &m->serial_shift2);
    } else if (reading) {
        m->latch_strobe = m->serial_count1 = m->serial_count2 = 0;
        m->serial_shift1 = m->serial_shift2 = 0;
    }
    if (version >= 8) joypad_serialize(s);
    if (version >= 10) state_u8(s, &m->nmi_flag);
    else if (reading) m->nmi_flag = 0;
    if (reading) {
        sanitize_timing(m);
        m->wram_port &= 0x1FFFF;
        m->latch_strobe &= 1;
        if (m->serial_count1 > 16) m->serial_count1 = 16;
        if (m->serial_count2 > 16) m->serial_count2 = 16;
        m->nmi_flag &= 1;
        if (m->cpu_block) {
            SnesCpuBlock *b = m->cpu_block;
            b->carry &= 1; b->zero &= 1; b->overflow &= 1; b->negative &= 1;
            b->irq_disable &= 1; b->decimal &= 1; b->index_width &= 1; b->acc_width &= 1;
        }
    }
    if (m->cpu_block) m->cpu_block->emulation = 0;
}
