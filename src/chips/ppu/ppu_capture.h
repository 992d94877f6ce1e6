/* Register capture during a frame, line-by-line replay while drawing, and the
 * diagnostic write log of picture-processor register writes. */
#ifndef ORVANE_CHIPS_PPU_CAPTURE_H
#define ORVANE_CHIPS_PPU_CAPTURE_H

#include <stddef.h>
#include <stdint.h>

#include "chips/ppu/ppu.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PPU_CAPTURE_MAX_WRITES 4096
#define PPU_CAPTURE_MAX_SNAPSHOTS 8
#define PPU_WRITE_LOG_SIZE 0x20000u

typedef struct PpuCaptureWrite {
    uint16_t line_code;
    uint16_t reg;        /* $21xx or $420C */
    uint8_t value;
} PpuCaptureWrite;

typedef struct PpuOamSnapshot {
    uint16_t line_code;
    uint8_t low[512];
    uint8_t high[32];
} PpuOamSnapshot;

typedef struct PpuCaptureFrame {
    PpuRegs regs;
    uint8_t bg_latch;
    uint8_t hofs_latch;
    uint8_t m7_latch;
    uint8_t hdma_enable;
    int32_t write_count;
    int32_t writes_dropped;
    PpuCaptureWrite writes[PPU_CAPTURE_MAX_WRITES];
    uint8_t oam_low[512];
    uint8_t oam_high[32];
    int32_t snapshot_count;
    int32_t snapshot_pending;
    int32_t snapshots_dropped;
    PpuOamSnapshot snapshots[PPU_CAPTURE_MAX_SNAPSHOTS];
} PpuCaptureFrame;

typedef struct PpuWriteLogEntry {
    int32_t frame;
    int16_t line;
    uint16_t reg;
    uint8_t value;
    uint8_t source;
} PpuWriteLogEntry;

/* Line code of a V line: capture order from the start of vertical blank. */
static inline int ppu_line_code(int v) { return v <= 224 ? v + 37 : v - 225; }

void ppu_capture_begin(PpuState *ppu);
void ppu_capture_swap(void);
void ppu_capture_note_write(uint16_t reg, int v_line, uint8_t value);
void ppu_capture_reset(void);

void ppu_replay_begin(PpuState *ppu);
void ppu_replay_to_line(PpuState *ppu, int line);
int ppu_replay_take_hdma_enable(uint8_t *value);
void ppu_replay_end(PpuState *ppu);

void ppu_write_log_append(uint16_t reg, uint8_t value);
/* Copies the logged writes of frame F (its visible lines and the vertical
 * blank before them), oldest first, up to max_count; returns how many.
 * *truncated (when given) is set when the ring has overwritten entries that
 * may belong to the frame. When the frame has more writes than max_count,
 * one line on standard error says so with the count left out (also kept for
 * ppu_write_log_left_out). */
int ppu_write_log_collect(int32_t frame, PpuWriteLogEntry *out, int max_count, int *truncated);
/* The writes of the frame that the last collection had no room for. */
uint32_t ppu_write_log_left_out(void);

/* Inspection for diagnostics and tests. */
int ppu_capture_is_on(void);
int ppu_replay_is_active(void);
const PpuCaptureFrame *ppu_capture_buffer(int index);
int ppu_capture_open_index(void);
uint32_t ppu_write_log_count(void);

/* Called by the register write path (before the write is applied). */
void ppu_capture_on_register_write(PpuState *ppu, uint8_t reg, uint8_t value);
/* The same for n writes of one register in a row (values src[0], src[step],
 * ...), as a DMA makes them. */
void ppu_capture_on_register_run(PpuState *ppu, uint8_t reg, const uint8_t *src, size_t n, size_t step);
/* Called by ppu_render_line: the frame and line the write log records. */
void ppu_write_log_note_line(int line);

#ifdef __cplusplus
}
#endif
#endif
