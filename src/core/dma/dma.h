/* DMA and HDMA channels and their registers $4300-$437F. */
#ifndef ORVANE_CORE_DMA_DMA_H
#define ORVANE_CORE_DMA_DMA_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SnesMachine;

typedef struct DmaChannel {
    uint8_t b_addr;
    uint8_t pad0;
    uint16_t a_addr;
    uint8_t a_bank;
    uint8_t pad1;
    uint16_t size;
    uint8_t ind_bank;
    uint8_t pad2;
    uint16_t table_addr;
    uint8_t line_counter;
    uint8_t spare_reg;
    uint8_t dma_enabled;
    uint8_t hdma_enabled;
    uint8_t mode;
    uint8_t fixed;
    uint8_t decrement;
    uint8_t indirect;
    uint8_t from_b;
    uint8_t dmap_bit5;
    uint8_t do_transfer;
    uint8_t terminated;
    uint8_t unit;
    uint8_t pad3;
} DmaChannel;

typedef struct DmaBlock {
    struct SnesMachine *machine;
    uint8_t hdma_init_mask;
    DmaChannel channels[8];
    uint32_t dma_wait;
    uint8_t dma_active;
    /* The byte a transfer moved last: what it reads where its A bus reaches
     * nothing (not part of a save state; a general DMA starts from the value
     * written to MDMAEN). */
    uint8_t open_bus;
    /* Bytes each channel may move in the general DMA armed last: the
     * console ends a channel's general DMA at that channel's next HDMA
     * set-up or transfer (see dma_plan); DMA_NO_LIMIT for the others. Set
     * when MDMAEN arms the DMA; not part of a save state. */
    uint32_t general_limit[8];
} DmaBlock;

#define DMA_NO_LIMIT 0xFFFFFFFFu

/* What a general DMA started now does: the bytes each armed channel moves
 * and the master clocks the whole transfer takes (12, then per channel that
 * gets its turn 8 plus 8 a byte). A channel whose HDMA is enabled moves only
 * the bytes that end before its next HDMA set-up (frame start) or HDMA
 * transfer (H = 1,024 of a visible line while its table runs); a channel
 * whose turn comes after that moves nothing and takes no time. `cut` has bit
 * i set for each armed channel that does not move its whole size. */
typedef struct DmaPlan {
    uint32_t bytes[8];
    uint64_t clocks;
    uint8_t cut;
} DmaPlan;

#define DMA_STATE_SIZE 222u
#define DMA_STATE_SIZE_OLD 216u
#define DMA_CHANNEL_STATE_SIZE 26u

enum { DMA_SOURCE_CPU = 0, DMA_SOURCE_GENERAL = 1, DMA_SOURCE_HDMA = 2, DMA_SOURCE_REPLAY = 3 };

extern DmaBlock *g_dma;
/* Who writes a picture-processor register right now (0 CPU, 1 DMA, 2 HDMA, 3 replay). */
extern uint8_t g_write_source_tag;

typedef void (*DmaVramHook)(uint8_t a_bank, uint16_t a_addr, uint16_t vram_addr, uint16_t size);
extern DmaVramHook g_dma_vram_hook;

extern const uint8_t g_dma_pattern[8][4];
extern const uint8_t g_dma_hdma_length[8];

void dma_reset(DmaBlock *d);
uint8_t dma_read_register(DmaBlock *d, uint16_t addr);
void dma_write_register(DmaBlock *d, uint16_t addr, uint8_t value);
void dma_start(DmaBlock *d, uint8_t enable, int hdma);
int dma_step(DmaBlock *d);
/* Runs the armed general DMA to its end: the result of calling dma_step until
 * it returns false, in bulk where the channels allow it, except that a
 * channel stops after the bytes its limit allows (general_limit); a channel
 * so ended keeps its size and address counters where the last byte left
 * them. */
void dma_run(DmaBlock *d);
/* Works out a general DMA of the channels in `enable` started at the
 * machine's current position (H, V; HDMA live or replayed by the draw). */
void dma_plan(const DmaBlock *d, uint8_t enable, DmaPlan *plan);
void dma_hdma_init(DmaBlock *d);
void dma_hdma_run_line(DmaBlock *d);
void dma_hdma_reload(DmaBlock *d, int channel);
void dma_transfer_byte(DmaBlock *d, uint16_t a_addr, uint8_t a_bank, uint8_t b_reg, int from_b, int channel);
uint8_t dma_get_hdma_mask(const DmaBlock *d);
void dma_set_hdma_mask(DmaBlock *d, uint8_t mask);
void dma_serialize(DmaBlock *d, StateStream *s);
/* Old 216-byte form (read only); the machine's reader picks it. */
void dma_serialize_old(DmaBlock *d, StateStream *s);
/* 1 when the stream's look-ahead shows the older 216-byte block. */
int dma_state_is_old_form(StateStream *s);
int dma_debug_enabled(void);

#ifdef __cplusplus
}
#endif
#endif
