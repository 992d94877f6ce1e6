/* SDD-1: the decompression chip of SDD-1 cartridges. It maps the ROM through
 * four 1 MB bank registers and decompresses a DMA block (or a CPU read of an
 * enabled channel's source) on its first byte. The machine owns the record
 * (the cartridge's link) and passes it to every call; all calls do nothing,
 * or read 0 or -1, for a null record. */
#ifndef ORVANE_CHIPS_SDD1_H
#define ORVANE_CHIPS_SDD1_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SDD1_STATE_SIZE 118u
#define SDD1_MAX_BLOCK 0x10000u

/* One DMA channel as the decompressor sees it. */
typedef struct Sdd1DmaChannel {
    uint8_t armed;
    uint32_t source;       /* 24 bits */
    uint32_t current;      /* input address of the next block */
    uint32_t remaining;    /* bytes still to serve, at most 65,536 */
    uint8_t decompressed;
    uint8_t *buffer;
    uint32_t length;
    uint32_t position;
} Sdd1DmaChannel;

/* One channel of the CPU-read path: source and size mirror the DMA registers. */
typedef struct Sdd1CpuChannel {
    uint32_t source;       /* 24 bits */
    uint16_t size;         /* 0 means 65,536 */
    uint8_t armed;
    uint8_t *buffer;
    uint32_t length;
    uint32_t position;
} Sdd1CpuChannel;

typedef struct Sdd1State {
    uint8_t r4800;         /* DMA channel enable */
    uint8_t r4801;         /* decompression enable for the next DMA */
    uint8_t bank[4];       /* $4804-$4807, kept AND $8F */
    const uint8_t *rom;
    uint32_t rom_size;
    Sdd1DmaChannel dma[8];
    Sdd1CpuChannel cpu[8];
} Sdd1State;

/* Construction: the record reads the ROM it is given (not copied).
 * Destroying releases its buffers. */
Sdd1State *sdd1_create(uint8_t *rom, uint32_t rom_size);
void sdd1_destroy(Sdd1State *sdd1);

void sdd1_reset(Sdd1State *sdd1);
void sdd1_serialize(Sdd1State *sdd1, StateStream *s);

/* Registers $4800-$4807 (the low three address bits select one). */
uint8_t sdd1_read_register(const Sdd1State *sdd1, uint16_t addr);
void sdd1_write_register(Sdd1State *sdd1, uint16_t addr, uint8_t value);
/* Bank register $4804 + page (0-3), 0 without a chip: for traces. */
uint8_t sdd1_bank_register(const Sdd1State *sdd1, int page);

/* Every write to $4300-$437F, mirrored into the CPU-read table. */
void sdd1_note_dma_register(Sdd1State *sdd1, uint16_t addr, uint8_t value);

/* DMA path. */
void sdd1_arm_channel(Sdd1State *sdd1, int channel, uint32_t source, uint32_t size);
int sdd1_channel_armed(const Sdd1State *sdd1, int channel);
uint8_t sdd1_dma_read(Sdd1State *sdd1, int channel);

/* CPU-read path: 1 with the byte when a channel serves the address. */
int sdd1_cpu_read(Sdd1State *sdd1, uint32_t addr24, uint8_t *result);

/* Memory map: ROM offsets or -1. */
int32_t sdd1_map_rom(const Sdd1State *sdd1, uint32_t addr24);
int32_t sdd1_rom_offset(const Sdd1State *sdd1, uint8_t bank, uint16_t addr);
uint8_t sdd1_read_rom(const Sdd1State *sdd1, uint32_t addr24);

/* The decompressor: n output bytes (1 to 65,536) of the stream at source,
 * read through sdd1_read_rom. Returns the input address where it stopped. */
uint32_t sdd1_decompress(const Sdd1State *sdd1, uint32_t source, uint32_t n, uint8_t *out);
/* Its tables, for inspection. */
uint8_t sdd1_run_count(uint8_t index);
void sdd1_evolution(uint8_t state, uint8_t *code, uint8_t *next_mps, uint8_t *next_lps);

#ifdef __cplusplus
}
#endif
#endif
