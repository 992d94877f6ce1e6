/* Cx4: the Hitachi HG51B169 coprocessor of Cx4 cartridges. 24-bit registers,
 * a 48-bit multiplier, a two-page program cache filled from cartridge ROM, a
 * 3 KB data RAM shared with the main CPU, a DMA engine and a data ROM of 1,024
 * 24-bit constants. The main CPU sees the RAM at $6000-$6BFF and the
 * registers at $7F40-$7FFF of banks $00-$3F and $80-$BF.
 *
 * Data ROM file: ORVANE_CX4_ROM names it, else "cx4.rom" beside the
 * executable: 3,072 bytes, 1,024 entries of 3 bytes each, low byte first.
 *
 * Mapping mode: set when the cartridge header (at ROM offset $7FC0) gives a
 * map-mode byte with bit 0 set (ROM linear at address AND $3FFFFF, SRAM at
 * $30-$3F/$B0-$BF:$6000-$7FFF); clear otherwise (ROM in 32 KB halves, SRAM at
 * $70-$77:$0000-$7FFF).
 *
 * The machine owns the record (the cartridge's link) and passes it to every
 * call; all calls do nothing, or read 0, for a null record. */
#ifndef ORVANE_CHIPS_CX4_H
#define ORVANE_CHIPS_CX4_H

#include <stddef.h>
#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CX4_CLOCK_HZ 20000000u
#define CX4_MASTER_HZ 21477272u
#define CX4_RAM_SIZE 3072u
#define CX4_DATA_ROM_SIZE 3072u
#define CX4_STATE_SIZE 4337u
#define CX4_TAG_INVALID 0xFFFFFFFFu

typedef struct Cx4State {
    uint16_t cache[2][256];
    uint32_t data_rom[1024];
    uint8_t ram[CX4_RAM_SIZE];

    /* execution registers */
    uint16_t pc_page;
    uint8_t ip;
    uint8_t n, z, c, v;
    uint8_t irq_flag;
    uint32_t a;
    uint16_t p;
    uint64_t mac;
    uint32_t mdr, rom_data, ram_data, mar, dpr;
    uint32_t r[16];

    /* control */
    uint8_t stopped, idle, irq_disabled, r7f52;
    uint8_t vectors[32];
    uint8_t rom_wait, ram_wait;
    uint8_t suspended, suspend_cycles;
    uint8_t cache_pending, cache_page;
    uint8_t lock[2];
    uint32_t tag[2];
    uint32_t program_base;
    uint16_t start_page;
    uint8_t start_ip;
    uint8_t dma_active;
    uint32_t dma_source, dma_dest;
    uint16_t dma_length;
    uint8_t bus_pending, bus_read, bus_write, bus_wait;
    uint32_t bus_address;

    uint32_t stack[8];

    uint8_t irq_line;
    uint8_t data_rom_loaded;
    uint8_t mapping_mode;
    uint8_t rdrom_warned;  /* the missing data ROM was reported */

    uint8_t *rom;
    uint32_t rom_size;
    uint8_t *sram;
    uint32_t sram_size;

    uint64_t last_clock;
    int64_t budget;
    uint32_t remainder;
    uint8_t running;
    uint8_t rebase;       /* the next target becomes the clock base (reset, load) */
} Cx4State;

/* Construction: links the cartridge's ROM and SRAM (read and written in
 * place, not copied) and picks the mapping mode from the ROM's header. */
Cx4State *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *sram, uint32_t sram_size);
/* The same with the mapping mode given (tests and other builders). */
Cx4State *cx4_create_with(uint8_t *rom, uint32_t rom_size, uint8_t *sram, uint32_t sram_size, int mapping_mode);
void cx4_destroy(struct Cx4State *cx4);
/* Mapping mode of a LoROM image by its header (see above). */
int cx4_header_mapping_mode(const uint8_t *rom, uint32_t rom_size);

/* Data ROM from the file above; 1 on success. */
int cx4_load_firmware(struct Cx4State *cx4);
/* Data ROM from 3,072 bytes in the file layout; 0 when the size is wrong. */
int cx4_load_data_rom(Cx4State *cx4, const uint8_t *bytes, size_t size);

void cx4_reset(Cx4State *cx4);
/* Runs the chip up to master clock target: the whole time since the last
 * call is owed, however long; a reset or a loaded state makes the next
 * target the new base. */
void cx4_run_to(Cx4State *cx4, uint64_t target);
uint8_t cx4_read(Cx4State *cx4, uint16_t addr);
void cx4_write(Cx4State *cx4, uint16_t addr, uint8_t value);
uint8_t *cx4_ram_pointer(Cx4State *cx4, uint16_t addr);
int cx4_irq_pending(const Cx4State *cx4);
int cx4_vectors_active(const Cx4State *cx4);
uint8_t cx4_read_vector(Cx4State *cx4, uint16_t addr);
void cx4_serialize(struct Cx4State *cx4, StateStream *s);
void cx4_rdrom(Cx4State *cx4, uint32_t index);

/* Executes one instruction word (tests). */
void cx4_execute(Cx4State *cx4, uint16_t word);

#ifdef __cplusplus
}
#endif
#endif
