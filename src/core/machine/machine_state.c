/* Machine reset, state version and the machine's save-state sequence. */
#include <math.h>
#include <string.h>

#include "core/bridge/bridge.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/joypad/joypad.h"
#include "core/runtime/game_info.h"
#include "core/state/le_bytes.h"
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
    if (m->apu) {
        /* the sound module starts with the guest's clock: guest time 0 is
         * its clock 0, so it keeps time with the CPU from the reset on */
        apu_reset(m->apu);
        apu_start_guest_time(m->apu, 0);
    }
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

/* The four reserved bytes after V: "MCLK" when the clock record (below)
 * follows the machine's part; states written before it have zeros. */
static const uint8_t k_clock_marker[4] = {'M', 'C', 'L', 'K'};

/* Bytes 0-25, shared by both timing block forms. */
static void timing_head(SnesMachine *m, StateStream *s, int clock_record)
{
    state_u16(s, &m->h);
    state_u16(s, &m->v);
    if (clock_record && !state_stream_is_reading(s)) {
        uint8_t marker[4];
        memcpy(marker, k_clock_marker, 4);
        state_bytes(s, marker, 4);
    } else {
        state_bytes(s, m->timing_reserved_4, 4);
    }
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

static void timing_block(SnesMachine *m, StateStream *s, int clock_record)
{
    timing_head(m, s, clock_record);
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
    timing_head(m, s, 0);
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

/* ---- clock record ----
 *
 * Everything a frame goes on from that the parts above leave out, written
 * behind the NMI flag of a version-11 state (and of the version-10 states
 * written before version 11) and announced by "MCLK" in the timing block. With it a state taken between frames goes on exactly as the
 * run it was taken from, in this process or another.
 *
 * u32 body length L, then the body (little-endian):
 *
 *   offset  size  field
 *      0     8    machine master clock
 *      8     8    CPU master clock
 *     16     8    CPU cycle count
 *     24     8    CPU aux clock
 *     32     8    DRAM-refresh remainder
 *     40     8    DRAM-refresh mark
 *     48     8    frame_start_clock
 *     56     8    continuous_start_clock
 *     64     8    frame_start_apu
 *     72     8    frame_end_apu
 *     80     8    last_frame_apu
 *     88     8    I/O access counter of recompiled code
 *     96     8    its APU-port access counter
 *    104     8    sound pacing: that counter at the last tick
 *    112     8    sound pacing: master clock of the last tick
 *    120     1    FastROM bit ($420D)
 *    121     1    last HDMAEN ($420C)
 *    122     1    HDMA channels still to be initialised
 *    123     1    guest sync active
 *    124    40    sound module: clock, queue base guest time, queue base
 *                 clock, last guest time, last due (u64 each)
 *    164     1    queue bases valid
 *    165     1    reserved (0)
 *    166     2    queued port writes n (at most 1,024)
 *    168   584    the interpreter bridge's block ("SRBI": its pending sound
 *                 clocks and its cache of I/O reads)
 *    752     8    master clock the DSP-1 has run to (0 without one)
 *    760     8    master clock the Cx4 has run to (0 without one)
 *    768     4    frames since the console reset (`snes_frame`; the idle-loop
 *                 fast-forwards wait for the eleventh)
 *    772    32    the picture processor's ports and latches (VRAM address,
 *                 increment and prefetch, CGRAM and OAM ports, scroll and
 *                 counter latches)
 *    804   10n    the queued port writes: due (u64), port, value
 *   L - 4    4    length of what follows the machine's part (the title's
 *                 part), filled in by the state writer; 0xFFFFFFFF unknown
 *
 * The length field stays the last four bytes of any later, longer layout;
 * this reader takes what it knows and steps over the rest. */
#define CLOCK_BRIDGE 168u
#define CLOCK_COPROC (CLOCK_BRIDGE + INTERP_BRIDGE_STATE_SIZE)
#define CLOCK_FRAME (CLOCK_COPROC + 16u)
#define CLOCK_PPU (CLOCK_FRAME + 4u)
#define CLOCK_FIXED (CLOCK_PPU + PPU_PORTS_BYTES)
#define CLOCK_ENTRY 10u
#define CLOCK_BODY_MAX (CLOCK_FIXED + CLOCK_ENTRY * APU_QUEUE_SIZE + 4u + 65536u)

static uint8_t g_clock_body[CLOCK_BODY_MAX];
static ApuQueueSnapshot g_clock_queue;
static int g_clock_loaded;
static int g_clock_damaged;
static uint32_t g_tail_length = SNES_STATE_TAIL_UNKNOWN;

int snes_state_clock_loaded(void) { return g_clock_loaded; }
int snes_state_clock_damaged(void) { return g_clock_damaged; }
uint32_t snes_state_tail_length(void) { return g_tail_length; }

static uint32_t clock_body_write(const SnesMachine *m, uint8_t *b)
{
    uint64_t rem = 0, mark = 0;
    snes_get_refresh_state(&rem, &mark);
    le_put64(b + 0, m->master_clock);
    le_put64(b + 8, g_cpu.master_clock);
    le_put64(b + 16, g_cpu.cpu_cycles);
    le_put64(b + 24, g_cpu.aux_clock);
    le_put64(b + 32, rem);
    le_put64(b + 40, mark);
    le_put64(b + 48, frame_start_clock);
    le_put64(b + 56, continuous_start_clock);
    le_put64(b + 64, frame_start_apu);
    le_put64(b + 72, frame_end_apu);
    le_put64(b + 80, last_frame_apu);
    le_put64(b + 88, g_cpu_io_accesses);
    le_put64(b + 96, g_cpu_apu_port_accesses);
    le_put64(b + 104, apu_pacing_touch());
    le_put64(b + 112, apu_pacing_point());
    b[120] = g_cpu_fastrom & 1;
    b[121] = g_cpu_last_hdmaen;
    b[122] = m->dma ? dma_get_hdma_mask(m->dma) : 0;
    b[123] = guest_sync_active ? 1 : 0;
    ApuQueueSnapshot *q = &g_clock_queue;
    memset(q, 0, sizeof *q);
    if (m->apu)
        apu_queue_save(m->apu, q);
    uint32_t n = q->queue_write - q->queue_read;
    if (n > APU_QUEUE_SIZE)
        n = 0;
    le_put64(b + 124, q->clock);
    le_put64(b + 132, q->base_guest);
    le_put64(b + 140, q->base_clock);
    le_put64(b + 148, q->last_guest);
    le_put64(b + 156, q->last_due);
    b[164] = q->bases_valid & 1;
    b[165] = 0;
    le_put16(b + 166, (uint16_t)n);
    BridgeState bridge;
    interp_bridge_save(&bridge);
    memcpy(b + CLOCK_BRIDGE, bridge.bytes, INTERP_BRIDGE_STATE_SIZE);
    uint64_t dsp1 = 0, cx4 = 0;
    cart_clock_bases(m->cart, &dsp1, &cx4);
    le_put64(b + CLOCK_COPROC, dsp1);
    le_put64(b + CLOCK_COPROC + 8, cx4);
    le_put32(b + CLOCK_FRAME, snes_frame);
    ppu_ports_save(m->ppu, b + CLOCK_PPU);
    uint8_t *e = b + CLOCK_FIXED;
    for (uint32_t k = 0; k < n; k++, e += CLOCK_ENTRY) {
        const ApuPortWrite *w = &q->queue[(q->queue_read + k) & (APU_QUEUE_SIZE - 1)];
        le_put64(e, w->due);
        e[8] = w->port & 3;
        e[9] = w->value;
    }
    le_put32(e, SNES_STATE_TAIL_UNKNOWN);
    return (uint32_t)(e + 4 - b);
}

/* Puts a checked body back into its owners. */
static void clock_body_apply(SnesMachine *m, const uint8_t *b, uint32_t n)
{
    m->master_clock = le_get64(b + 0);
    g_cpu.master_clock = le_get64(b + 8);
    g_cpu.cpu_cycles = le_get64(b + 16);
    g_cpu.aux_clock = le_get64(b + 24);
    snes_set_refresh_state(le_get64(b + 32), le_get64(b + 40));
    frame_start_clock = le_get64(b + 48);
    continuous_start_clock = le_get64(b + 56);
    frame_start_apu = le_get64(b + 64);
    frame_end_apu = le_get64(b + 72);
    last_frame_apu = le_get64(b + 80);
    g_cpu_io_accesses = le_get64(b + 88);
    g_cpu_apu_port_accesses = le_get64(b + 96);
    apu_set_pacing_touch(le_get64(b + 104));
    apu_set_pacing_point(le_get64(b + 112));
    g_cpu_fastrom = b[120] & 1;
    g_cpu_last_hdmaen = b[121];
    if (m->dma)
        dma_set_hdma_mask(m->dma, b[122]);
    guest_sync_active = b[123] ? 1 : 0;
    ApuQueueSnapshot *q = &g_clock_queue;
    memset(q, 0, sizeof *q);
    q->clock = le_get64(b + 124);
    q->base_guest = le_get64(b + 132);
    q->base_clock = le_get64(b + 140);
    q->last_guest = le_get64(b + 148);
    q->last_due = le_get64(b + 156);
    q->bases_valid = b[164] & 1;
    const uint8_t *e = b + CLOCK_FIXED;
    for (uint32_t k = 0; k < n; k++, e += CLOCK_ENTRY) {
        q->queue[k].due = le_get64(e);
        q->queue[k].port = e[8] & 3;
        q->queue[k].value = e[9];
    }
    q->queue_write = n;
    if (m->apu)
        apu_queue_load(m->apu, q);
    BridgeState bridge;
    memcpy(bridge.bytes, b + CLOCK_BRIDGE, INTERP_BRIDGE_STATE_SIZE);
    interp_bridge_restore(&bridge);
    cart_set_clock_bases(m->cart, m->master_clock, le_get64(b + CLOCK_COPROC), le_get64(b + CLOCK_COPROC + 8));
    snes_frame = le_get32(b + CLOCK_FRAME);
    ppu_ports_load(m->ppu, b + CLOCK_PPU);
}

/* Makes a reading stream fail without moving anything. */
static void refuse(StateStream *s)
{
    s->transfer(s, NULL, UINT64_MAX);
}

/* Between frames the CPU is at most a frame past the machine's clock (an
 * instruction or a recompiled block beyond the frame's end); clocks further
 * apart mean a damaged record, and a frame would run towards the far one
 * without end. */
static int clocks_agree(const uint8_t *b)
{
    uint64_t machine = le_get64(b + 0), cpu = le_get64(b + 8);
    uint64_t apart = machine > cpu ? machine - cpu : cpu - machine;
    return apart <= 2ull * SNES_CLOCKS_PER_FRAME;
}

static void clock_record_read(SnesMachine *m, StateStream *s)
{
    uint8_t head[4];
    if (!s->peek || !s->peek(s, 0, head, 4)) {
        refuse(s);
        return;
    }
    uint32_t length = le_get32(head);
    if (length < CLOCK_FIXED + 4 || length > CLOCK_BODY_MAX) {
        g_clock_damaged = 1;
        refuse(s);
        return;
    }
    if (!s->peek(s, 4, g_clock_body, length)) {
        refuse(s);
        return;
    }
    uint32_t n = le_get16(g_clock_body + 166);
    if (n > APU_QUEUE_SIZE || CLOCK_FIXED + CLOCK_ENTRY * n + 4 > length || !clocks_agree(g_clock_body)) {
        g_clock_damaged = 1;
        refuse(s);
        return;
    }
    s->transfer(s, head, 4);
    s->transfer(s, g_clock_body, length);
    g_clock_loaded = 1;
    g_tail_length = le_get32(g_clock_body + length - 4);
    if (state_stream_copies(s))
        clock_body_apply(m, g_clock_body, n);
}

static void clock_record_write(SnesMachine *m, StateStream *s)
{
    uint8_t head[4];
    uint32_t length = clock_body_write(m, g_clock_body);
    le_put32(head, length);
    s->transfer(s, head, 4);
    s->transfer(s, g_clock_body, length);
}

/* The ROM record: "ROMCRC32" and the CRC-32 of the cartridge image, in every
 * state with the clock record. It sits before the cartridge's part,
 * the last place every board puts at the same offset, so that a reader built
 * for another board (whose cartridge part has another length) still finds it
 * and refuses the state rather than reading it out of step. */
static const uint8_t k_rom_marker[8] = {'R', 'O', 'M', 'C', 'R', 'C', '3', '2'};
static int g_rom_recorded;
static int g_other_rom;

int snes_state_rom_recorded(void) { return g_rom_recorded; }
int snes_state_other_rom(void) { return g_other_rom; }

static uint32_t running_rom_crc(const SnesMachine *m)
{
    return m->cart ? m->cart->rom_crc32 : 0;
}

/* Which of the records a pass writes or reads: none (the plain layout up to
 * version 10), the ones a version-10 file turns out to have (files written
 * before version 11 existed), or all of them (version 11). */
typedef enum StateRecords { RECORDS_NONE, RECORDS_IF_MARKED, RECORDS_ALL } StateRecords;

static StateRecords records_of(int version, int reading)
{
    if (version >= SNES_STATE_VERSION_RECORDS)
        return RECORDS_ALL;
    return version == SNES_STATE_VERSION && reading ? RECORDS_IF_MARKED : RECORDS_NONE;
}

static void rom_record(SnesMachine *m, StateStream *s, int reading, StateRecords records)
{
    uint8_t record[12];
    if (!reading) {
        memcpy(record, k_rom_marker, 8);
        le_put32(record + 8, running_rom_crc(m));
        s->transfer(s, record, 12);
        return;
    }
    int readable = s->peek && s->peek(s, 0, record, 12);
    if (!readable || memcmp(record, k_rom_marker, 8) != 0) {
        /* a plain version-10 state has the cartridge's part here */
        if (records == RECORDS_ALL) {
            g_clock_damaged = readable;
            refuse(s);
        }
        return;
    }
    if (le_get32(record + 8) != running_rom_crc(m)) {
        g_other_rom = 1;
        refuse(s);
        return;
    }
    s->transfer(s, record, 12);
    g_rom_recorded = 1;
}

/* Whether the timing block announces the clock record: always when writing
 * version 11, when "MCLK" is in its reserved bytes when reading (read ahead:
 * a checking reader copies nothing). A version-11 state without it is
 * refused. */
static int clock_record_follows(StateStream *s, int reading, StateRecords records)
{
    if (records == RECORDS_NONE)
        return 0;
    if (!reading)
        return 1;
    uint8_t marker[4];
    int readable = s->peek && s->peek(s, 4, marker, 4);
    int marked = readable && memcmp(marker, k_clock_marker, 4) == 0;
    if (!marked && records == RECORDS_ALL) {
        g_clock_damaged = readable;
        refuse(s);
    }
    return marked;
}

void snes_serialize(SnesMachine *m, StateStream *s)
{
    int version = g_state_version;
    int reading = state_stream_is_reading(s);
    int old_dma = 0;
    int clock_record = 0;
    if (reading) {
        g_clock_loaded = 0;
        g_clock_damaged = 0;
        g_tail_length = SNES_STATE_TAIL_UNKNOWN;
        g_rom_recorded = 0;
        g_other_rom = 0;
    }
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
    StateRecords records = records_of(version, reading);
    if (records != RECORDS_NONE) rom_record(m, s, reading, records);
    cart_serialize(m->cart, s);
    if (version >= 6) {
        if (old_dma) {
            timing_block_old(m, s);
        } else {
            clock_record = clock_record_follows(s, reading, records);
            timing_block(m, s, clock_record);
        }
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
    if (clock_record) {
        if (reading) clock_record_read(m, s);
        else clock_record_write(m, s);
    }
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
