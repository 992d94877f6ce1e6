/* State dumps: a set of files with the machine's memories, registers and
 * logs of the current frame, for tools outside the program. */
#ifndef ORVANE_HOST_DIAG_STATE_DUMP_H
#define ORVANE_HOST_DIAG_STATE_DUMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PpuState;

/* Picture-processor registers as the dumps show them. */
typedef struct DiagPpuRegs {
    uint8_t inidisp, obsel, bgmode, mosaic;
    uint8_t bgsc[4];
    uint16_t bg_tile_adr;          /* BG12NBA | BG34NBA << 8 */
    uint16_t hscroll[4], vscroll[4];
    uint8_t m7sel, setini;
    int32_t m7matrix[8];           /* M7A-M7D, M7X, M7Y, mode 7 H and V scroll */
    uint16_t fixed_color;
    uint32_t windowsel;            /* W12SEL | W34SEL << 8 | WOBJSEL << 16 */
    uint16_t wbgobjlog;            /* WBGLOG | WOBJLOG << 8 */
    uint8_t window[4];             /* WH0-WH3 */
    uint8_t tm, ts, tmw, tsw;
    uint8_t cgwsel, cgadsub;
} DiagPpuRegs;

typedef struct DiagDmaChannel {
    uint8_t mode, indirect, from_b, b_addr, a_bank, ind_bank, hdma_active;
    uint16_t a_addr, size;
} DiagDmaChannel;

typedef struct DiagPpuWrite {
    uint32_t frame;
    int32_t line;
    uint16_t reg;
    uint8_t value;
    uint8_t source;                /* 0 cpu, 1 dma, 2 hdma, 3 replay */
} DiagPpuWrite;

typedef struct DiagGsuRun {
    uint64_t start, stop;
    uint32_t pc24;
} DiagGsuRun;

#define DIAG_PPU_WRITES_MAX 65536
#define DIAG_GSU_RUNS_MAX 4096

/* Everything a state dump writes besides the audio-port events, which it
 * reads from the audio log itself. Null pointers mean "not present". */
typedef struct StateDumpInput {
    const uint32_t *fb;            /* frame buffer rows, pitch bytes apart */
    uint32_t pitch;
    int left_margin;               /* pixels before the native 256 */
    int height;
    uint32_t frame;
    const uint8_t *wram;           /* 131,072 bytes */
    int has_ppu;
    DiagPpuRegs regs;
    const uint16_t *vram;          /* 32,768 words */
    const uint16_t *cgram;         /* 256 words */
    const uint8_t *oam_low;        /* 512 bytes */
    const uint8_t *oam_high;       /* 32 bytes */
    uint8_t layer_mask;
    const uint8_t *sram;
    uint32_t sram_size;
    uint8_t hdmaen_last;
    DiagDmaChannel dma[8];
    const DiagPpuWrite *ppu_writes;
    int ppu_write_count;
    int ppu_log_truncated;
    int has_gsu;
    const DiagGsuRun *gsu_runs;
    int gsu_run_count;
    uint64_t master_clock;
    uint16_t vpos, hpos;
} StateDumpInput;

/* The file set of a state dump from a filled record; 0 when every essential
 * file was written whole, else -1. */
int state_dump_write(const char *folder, const char *name, const StateDumpInput *in);
/* The ".regs.json" text; returns its length (0 without a picture processor). */
int state_dump_regs_json(const StateDumpInput *in, char *out, int size);

/* A state dump of the running machine. */
int state_dump(const char *folder, const char *name, const uint32_t *fb, uint32_t pitch, int left_margin,
               int height, uint32_t frame);

/* Fills the machine parts of a record from the running machine (the
 * register writes of in->frame); the buffers it points into stay valid until
 * the next call. */
void diag_live_state(StateDumpInput *in);
/* Registers, VRAM and CGRAM of a picture processor; 0 when there is none. */
int diag_live_video(const struct PpuState *ppu, DiagPpuRegs *regs, const uint16_t **vram,
                    const uint16_t **cgram);
/* The host frame buffer the picture processor draws into; 0 when none. */
int diag_live_frame_buffer(const uint32_t **pixels, uint32_t *pitch, int *left_margin, int *height);
/* 1 when the picture processor's new renderer is selected. */
int diag_live_new_renderer(void);

#ifdef __cplusplus
}
#endif
#endif
