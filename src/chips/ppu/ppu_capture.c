/* Capture of register writes with their line while a frame runs, the
 * line-by-line replay that the draw hook drives, and the write log ring. */
#include "chips/ppu/ppu_capture.h"

#include <stdio.h>
#include <string.h>

/* The two buffers are used in turn: captured writes go to s_buf[s_open], and ppu_capture_swap
   flips s_open, so s_buf[s_open ^ 1] then holds the finished frame that the replay draws from.
   Until the first swap s_has_prev is 0, and a replay reads the buffer that is still being filled. */
static PpuCaptureFrame s_buf[2];
static int s_capture_on;
static int s_open;
static int s_has_prev;
static int s_replay_active;

/* replay cursor */
static int s_replay_buf = -1;
/* Both cursors only move forward between one ppu_replay_begin and the next, so lines have to be
   replayed in rising order. */
static int s_next_write;
static int s_next_snapshot;
static uint8_t s_pending_hdma;
static int s_pending_hdma_flag;

/* live state kept while a replay runs */
static uint8_t s_live_oam_addr, s_live_oam_high, s_live_oam_flip, s_live_oam_latch;
static uint8_t s_live_oam[512];
static uint8_t s_live_oam_hi[32];
static PpuRegs s_live_regs;
static uint8_t s_live_bg_latch, s_live_hofs_latch, s_live_m7_latch, s_live_mosaic_start;

/* write log */
static PpuWriteLogEntry s_log[PPU_WRITE_LOG_SIZE];
/* Counts every entry ever appended, not those held; the ring slot of the next entry is this count
   modulo PPU_WRITE_LOG_SIZE. */
static uint32_t s_log_count;
static int32_t s_render_frame = -1;
static int16_t s_render_line = 225;
/* writes of the frame that the last collection had no room for */
static uint32_t s_log_left_out;

static int32_t current_frame(void)
{
    const PpuMachineLink *link = ppu_machine_link();
    return link && link->frame_number ? link->frame_number() : 0;
}

static PpuState *machine_ppu(void)
{
    const PpuMachineLink *link = ppu_machine_link();
    return link && link->own_ppu ? link->own_ppu() : NULL;
}

static int machine_position(uint16_t *h, uint16_t *v)
{
    const PpuMachineLink *link = ppu_machine_link();
    if (!link || !link->position)
        return 0;
    return link->position(h, v);
}

/* ---- write log ---- */

/* Log entries for n writes of one register (values src[0], src[step], ...). */
static void log_append_run(uint16_t reg, const uint8_t *src, size_t n, size_t step)
{
    PpuWriteLogEntry e;
    memset(&e, 0, sizeof e);
    e.frame = current_frame();
    e.line = s_render_frame == e.frame ? s_render_line : 0;
    e.reg = reg;
    e.source = ppu_write_source();
    /* The mask equals the modulo that ppu_write_log_collect uses only while PPU_WRITE_LOG_SIZE is
       a power of two. */
    uint32_t at = s_log_count & (PPU_WRITE_LOG_SIZE - 1);
    s_log_count += (uint32_t)n;
    while (n) {
        /* up to the ring's end, then from its start */
        size_t part = PPU_WRITE_LOG_SIZE - at < n ? PPU_WRITE_LOG_SIZE - at : n;
        /* With two slots left and n = 5, the first pass fills those two and the second writes
           three from slot 0. A run longer than the ring overwrites its own oldest entries, so the
           newest ones remain. */
        PpuWriteLogEntry *out = &s_log[at];
        for (size_t k = 0; k < part; k++) {
            e.value = *src;
            src += step;
            out[k] = e;
        }
        n -= part;
        at = 0;
    }
}

static void log_append(uint16_t reg, uint8_t value) { log_append_run(reg, &value, 1, 0); }

void ppu_write_log_append(uint16_t reg, uint8_t value)
{
    if (ppu_capture_disabled)
        return;
    log_append(reg, value);
}

void ppu_write_log_note_line(int line)
{
    s_render_frame = current_frame();
    s_render_line = (int16_t)(line + 1);
}

uint32_t ppu_write_log_count(void) { return s_log_count; }

/* Whether a log entry belongs to frame F's collection: its own visible
 * lines, or the vertical blank of frame F - 1 (which comes before them). */
static int belongs_to_frame(const PpuWriteLogEntry *e, int32_t frame)
{
    return (e->frame == frame - 1 && e->line > 224) || (e->frame == frame && e->line < 225);
}

int ppu_write_log_collect(int32_t frame, PpuWriteLogEntry *out, int max_count, int *truncated)
{
    uint32_t n = s_log_count < PPU_WRITE_LOG_SIZE ? s_log_count : PPU_WRITE_LOG_SIZE;
    uint32_t first = s_log_count - n;
    int got = 0;
    s_log_left_out = 0;
    /* A full ring whose oldest entry is already from the previous frame or later may have lost the
       start of the wanted range. */
    if (truncated)
        *truncated = s_log_count >= PPU_WRITE_LOG_SIZE && s_log[first % PPU_WRITE_LOG_SIZE].frame >= frame - 1;
    for (uint32_t i = 0; i < n; i++) {
        const PpuWriteLogEntry *e = &s_log[(first + i) % PPU_WRITE_LOG_SIZE];
        if (!belongs_to_frame(e, frame))
            continue;
        /* The scan goes on after out is full so that s_log_left_out ends as the full number left
           out. With a null out every matching entry is counted there and the result is 0. */
        if (!out || got >= max_count) {
            s_log_left_out++;
            continue;
        }
        out[got] = *e;
        if (e->frame != frame) {
            out[got].frame = frame;
            out[got].line = -1;
        }
        got++;
    }
    if (s_log_left_out)
        fprintf(stderr, "[ppuw] frame %d: write log full at %d entries, %u more writes of the frame left out\n",
                (int)frame, got, (unsigned)s_log_left_out);
    return got;
}

uint32_t ppu_write_log_left_out(void) { return s_log_left_out; }

/* ---- capture ---- */

static void open_buffer(PpuState *ppu, int index)
{
    PpuCaptureFrame *b = &s_buf[index];
    const PpuMachineLink *link = ppu_machine_link();
    /* The buffer starts with the registers, latches and OAM as they stand now, because a replay
       needs this state before it applies the first write. Old writes and snapshots are not erased;
       the zero counts make them unreachable. */
    b->regs = ppu->r;
    b->bg_latch = ppu->bg_latch;
    b->hofs_latch = ppu->hofs_latch;
    b->m7_latch = ppu->m7_latch;
    b->hdma_enable = link && link->last_hdma_enable ? link->last_hdma_enable() : 0;
    memcpy(b->oam_low, ppu->oam, 512);
    memcpy(b->oam_high, ppu->oam_hi, 32);
    b->write_count = 0;
    b->writes_dropped = 0;
    b->snapshot_count = 0;
    b->snapshot_pending = 0;
    b->snapshots_dropped = 0;
    s_open = index;
}

/* A snapshot is opened with its line code alone and gets its OAM contents here later, once a write
   on another line arrives or the frame is swapped. It thus holds the result of all the line's
   writes. */
static void complete_snapshot(PpuCaptureFrame *b, const PpuState *ppu)
{
    if (!b->snapshot_pending || b->snapshot_count <= 0)
        return;
    PpuOamSnapshot *snap = &b->snapshots[b->snapshot_count - 1];
    memcpy(snap->low, ppu->oam, 512);
    memcpy(snap->high, ppu->oam_hi, 32);
    b->snapshot_pending = 0;
}

static void note_oam_write(PpuState *ppu, uint16_t code)
{
    PpuCaptureFrame *b = &s_buf[s_open];
    /* Further OAM writes on the same line join the pending snapshot, so a whole table upload
       within one line takes one slot. */
    if (b->snapshot_pending && b->snapshot_count > 0 && b->snapshots[b->snapshot_count - 1].line_code == code)
        return;
    complete_snapshot(b, ppu);
    if (b->snapshot_count < PPU_CAPTURE_MAX_SNAPSHOTS) {
        b->snapshots[b->snapshot_count++].line_code = code;
    } else {
        /* With no slot left, the last one is given the new line code and filled again later. An
           intermediate OAM state is lost, but the latest one is kept. */
        b->snapshots_dropped++;
        b->snapshots[b->snapshot_count - 1].line_code = code;
    }
    b->snapshot_pending = 1;
}

/* Registers whose state is their last value alone: a write right after
 * another of the same register on the same line replaces it in the buffer
 * (a DMA of 64 KB to $2100 leaves one entry). Not the write-twice scroll and
 * mode 7 registers, nor $2132 (one colour component per write) and $420C
 * (enabling HDMA depends on what was enabled before). */
static int last_value_wins(uint16_t reg)
{
    switch (reg) {
    case 0x2100: case 0x2101: case 0x2102: case 0x2103: case 0x2105: case 0x2106:
    case 0x2107: case 0x2108: case 0x2109: case 0x210A: case 0x210B: case 0x210C:
    case 0x211A: case 0x2123: case 0x2124: case 0x2125: case 0x2126: case 0x2127:
    case 0x2128: case 0x2129: case 0x212A: case 0x212B: case 0x212C: case 0x212D:
    case 0x212E: case 0x212F: case 0x2130: case 0x2131: case 0x2133:
        return 1;
    default:
        return 0;
    }
}

/* Returns 0 when the write was dropped (buffer full). */
static int append_write(uint16_t code, uint16_t reg, uint8_t value)
{
    PpuCaptureFrame *b = &s_buf[s_open];
    if (b->write_count > 0 && last_value_wins(reg)) {
        /* Only the newest entry is compared, which keeps the order between registers: $2100,
           $2105, $2100 on one line stay three entries. As this comes before the capacity check, a
           full buffer can still update its last entry. */
        PpuCaptureWrite *last = &b->writes[b->write_count - 1];
        if (last->reg == reg && last->line_code == code) {
            last->value = value;
            return 1;
        }
    }
    if (b->write_count >= PPU_CAPTURE_MAX_WRITES) {
        b->writes_dropped++;
        return 0;
    }
    PpuCaptureWrite *w = &b->writes[b->write_count++];
    w->line_code = code;
    w->reg = reg;
    w->value = value;
    return 1;
}

static int captures_now(void)
{
    /* The source tag is tested as well as s_replay_active because ppu_replay_end clears that flag
       before it applies its remaining writes. Without the tag test, such writes could be appended
       to the open buffer while it is being walked. */
    return s_capture_on && !s_replay_active && !ppu_capture_disabled && ppu_write_source() != PPU_SRC_REPLAY;
}

void ppu_capture_on_register_run(PpuState *ppu, uint8_t reg, const uint8_t *src, size_t n, size_t step)
{
    /* The OAM, VRAM and CGRAM data ports stay out of the log, where a single bulk transfer could
       push out all other entries. */
    int data_port = reg == 0x04 || reg == 0x18 || reg == 0x19 || reg == 0x22;
    if (!n)
        return;
    if (!ppu_capture_disabled && !data_port && reg <= 0x33)
        log_append_run((uint16_t)(0x2100 | reg), src, n, step);

    if (!captures_now() || ppu != machine_ppu())
        return;
    uint16_t h = 0, v = 0;
    if (!machine_position(&h, &v) || v > 261)
        return;
    if (h < 600 && v != 225)
        v = v == 0 ? 261 : (uint16_t)(v - 1);
    uint16_t code = (uint16_t)ppu_line_code(v);
    uint16_t full = (uint16_t)(0x2100 | reg);
    /* OAM data is captured as whole-table snapshots, not as single writes. */
    if (reg == 0x04) {
        note_oam_write(ppu, code);
        return;
    }
    if ((reg >= 0x15 && reg <= 0x19) || reg == 0x21 || reg == 0x22 || reg > 0x33)
        return;
    if (n > 1 && last_value_wins(full)) {
        /* the first write takes an entry (or is dropped), the others fold into it */
        if (append_write(code, full, src[0]))
            append_write(code, full, src[(n - 1) * step]);
        else
            s_buf[s_open].writes_dropped += (int32_t)(n - 1);
        return;
    }
    for (size_t k = 0; k < n; k++)
        append_write(code, full, src[k * step]);
}

void ppu_capture_on_register_write(PpuState *ppu, uint8_t reg, uint8_t value)
{
    ppu_capture_on_register_run(ppu, reg, &value, 1, 0);
}

void ppu_capture_note_write(uint16_t reg, int v_line, uint8_t value)
{
    /* The caller supplies the line, so no beam position is read and no H = 600 adjustment is made.
       The VRAM, CGRAM and OAM data ports are refused, while $420C is accepted for the replay to
       hand on. */
    int ok = (reg >= 0x2100 && reg <= 0x2103) || (reg >= 0x2105 && reg <= 0x2114) ||
             (reg >= 0x211A && reg <= 0x2120) || (reg >= 0x2123 && reg <= 0x2133) || reg == 0x420C;
    if (!ok || !captures_now() || v_line < 0 || v_line > 261)
        return;
    append_write((uint16_t)ppu_line_code(v_line), reg, value);
}

void ppu_capture_begin(PpuState *ppu)
{
    /* a draw left unfinished still gives the live state back */
    if (s_replay_active && ppu)
        ppu_replay_end(ppu);
    s_replay_active = 0;
    /* Capture that is already running keeps its buffers and its previous frame. */
    if (s_capture_on || ppu_capture_disabled || !ppu)
        return;
    s_capture_on = 1;
    open_buffer(ppu, 0);
    s_has_prev = 0;
}

void ppu_capture_swap(void)
{
    PpuState *ppu = machine_ppu();
    if (!s_capture_on || !ppu)
        return;
    /* The replay must end first: until then the PPU holds the replayed registers and OAM, and
       these would be copied into the pending snapshot and the starting state of the new buffer. */
    if (s_replay_active)
        ppu_replay_end(ppu);
    s_replay_active = 0;
    complete_snapshot(&s_buf[s_open], ppu);
    s_has_prev = 1;
    open_buffer(ppu, s_open ^ 1);
}

void ppu_capture_reset(void)
{
    /* Only flags and the replay cursor are cleared. The live state saved by a replay under way is
       not put back, and the write log is kept. */
    s_capture_on = 0;
    s_has_prev = 0;
    s_replay_active = 0;
    s_pending_hdma_flag = 0;
    s_replay_buf = -1;
}

int ppu_capture_is_on(void) { return s_capture_on; }
int ppu_replay_is_active(void) { return s_replay_active; }
int ppu_capture_open_index(void) { return s_open; }
const PpuCaptureFrame *ppu_capture_buffer(int index) { return index == 0 || index == 1 ? &s_buf[index] : NULL; }

/* ---- replay ---- */

static void apply_captured(PpuState *ppu, const PpuCaptureWrite *w)
{
    uint8_t prev = ppu_write_source();
    /* The tag marks the write as a replayed one for captures_now, and the previous tag is restored
       so that a draw in the middle of a DMA does not change the source of the writes that follow. */
    ppu_set_write_source(PPU_SRC_REPLAY);
    ppu_write_register(ppu, (uint8_t)(w->reg & 0xFF), w->value);
    ppu_set_write_source(prev);
}

void ppu_replay_begin(PpuState *ppu)
{
    if (!ppu)
        return;
    /* The overflow flags describe the picture being drawn. */
    ppu->time_over = 0;
    ppu->range_over = 0;
    if (!s_capture_on)
        return;
    /* An unfinished replay has to give back the live state before the copies below are taken, or
       they would save the replayed state as the live one. */
    if (s_replay_active)
        ppu_replay_end(ppu);
    s_replay_buf = s_has_prev ? (s_open ^ 1) : s_open;
    PpuCaptureFrame *b = &s_buf[s_replay_buf];

    s_live_oam_addr = ppu->oam_addr;
    s_live_oam_high = ppu->oam_high;
    s_live_oam_flip = ppu->oam_flip;
    s_live_oam_latch = ppu->oam_latch;
    memcpy(s_live_oam, ppu->oam, 512);
    memcpy(s_live_oam_hi, ppu->oam_hi, 32);
    s_live_regs = ppu->r;
    s_live_bg_latch = ppu->bg_latch;
    s_live_hofs_latch = ppu->hofs_latch;
    s_live_m7_latch = ppu->m7_latch;
    s_live_mosaic_start = ppu->mosaic_start;

    /* A buffer still open may hold a snapshot whose line has not ended: it
     * shows OAM as it stands now. */
    if (s_replay_buf == s_open && b->snapshot_pending && b->snapshot_count > 0) {
        /* The snapshot stays pending, so it is still filled again when its line ends. */
        memcpy(b->snapshots[b->snapshot_count - 1].low, ppu->oam, 512);
        memcpy(b->snapshots[b->snapshot_count - 1].high, ppu->oam_hi, 32);
    }

    ppu->r = b->regs;
    ppu->bg_latch = b->bg_latch;
    ppu->hofs_latch = b->hofs_latch;
    ppu->m7_latch = b->m7_latch;
    /* When the frame has no snapshots, OAM is left as it is. */
    if (b->snapshot_count > 0) {
        memcpy(ppu->oam, b->oam_low, 512);
        memcpy(ppu->oam_hi, b->oam_high, 32);
    }
    s_next_write = 0;
    s_next_snapshot = 0;
    s_pending_hdma_flag = 0;
    s_replay_active = 1;
}

void ppu_replay_to_line(PpuState *ppu, int line)
{
    if (!ppu || !s_capture_on || !s_replay_active || s_replay_buf < 0 || line < 0 || line > 261)
        return;
    const PpuCaptureFrame *b = &s_buf[s_replay_buf];
    int code = ppu_line_code(line);
    /* With writes at codes 10, 10 and 12, a call for code 10 applies two, code 11 none and code 12
       the last. Comparing with <= also catches up on lines that were skipped. */
    while (s_next_write < b->write_count && b->writes[s_next_write].line_code <= code) {
        const PpuCaptureWrite *w = &b->writes[s_next_write++];
        /* $420C is not a PPU register, and its low byte would select $210C in apply_captured. The
           value is held for ppu_replay_take_hdma_enable instead; if several arrive before it is
           taken, the last one counts. */
        if (w->reg == 0x420C) {
            s_pending_hdma = w->value;
            s_pending_hdma_flag = 1;
        } else {
            apply_captured(ppu, w);
        }
    }
    while (s_next_snapshot < b->snapshot_count && b->snapshots[s_next_snapshot].line_code <= code) {
        const PpuOamSnapshot *snap = &b->snapshots[s_next_snapshot++];
        memcpy(ppu->oam, snap->low, 512);
        memcpy(ppu->oam_hi, snap->high, 32);
    }
}

int ppu_replay_take_hdma_enable(uint8_t *value)
{
    if (!s_pending_hdma_flag)
        return 0;
    /* Each value is handed out once, so HDMA is not enabled again on later lines. */
    s_pending_hdma_flag = 0;
    if (value)
        *value = s_pending_hdma;
    return 1;
}

void ppu_replay_end(PpuState *ppu)
{
    if (!ppu || !s_capture_on || !s_replay_active)
        return;
    s_replay_active = 0;
    if (s_replay_buf >= 0) {
        /* writes after the last drawn line (line 224 from H = 600 on) */
        const PpuCaptureFrame *b = &s_buf[s_replay_buf];
        while (s_next_write < b->write_count) {
            const PpuCaptureWrite *w = &b->writes[s_next_write++];
            if (w->reg != 0x420C)
                apply_captured(ppu, w);
        }
    }
    /* After a draw of the previous frame, the open frame's writes are applied on top in their
       captured order, so anything they change outside the copies restored below ends in its newest
       state. When the open buffer itself was replayed, the loop above has already applied them. */
    if (s_has_prev && s_replay_buf != s_open) {
        const PpuCaptureFrame *open = &s_buf[s_open];
        for (int i = 0; i < open->write_count; i++)
            if (open->writes[i].reg != 0x420C)
                apply_captured(ppu, &open->writes[i]);
    }
    /* The live registers are what the CPU wrote, even when a buffer dropped
     * writes or HDMA wrote registers during the draw. */
    ppu->r = s_live_regs;
    /* The latches go back together with the registers, so a write-twice register that the CPU had
       half written still gets its second byte in the right place. */
    ppu->bg_latch = s_live_bg_latch;
    ppu->hofs_latch = s_live_hofs_latch;
    ppu->m7_latch = s_live_m7_latch;
    ppu->mosaic_start = s_live_mosaic_start;
    ppu->oam_addr = s_live_oam_addr;
    ppu->oam_high = s_live_oam_high ? 1 : 0;
    ppu->oam_flip = s_live_oam_flip ? 1 : 0;
    ppu->oam_latch = s_live_oam_latch;
    memcpy(ppu->oam, s_live_oam, 512);
    memcpy(ppu->oam_hi, s_live_oam_hi, 32);
}
