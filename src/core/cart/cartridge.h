/* Cartridge record: mapper, ROM, battery RAM and coprocessor routing. */
#ifndef ORVANE_CORE_CART_CARTRIDGE_H
#define ORVANE_CORE_CART_CARTRIDGE_H

#include <stdint.h>

#include "core/state/state_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t CartMapper;
enum {
    CART_LOROM = 1,
    CART_HIROM = 2,
    CART_SUPERFX = 3,
    CART_CX4 = 4,
    CART_DSP1_LOROM = 5,
    CART_DSP1_HIROM = 6,
    CART_SA1 = 7,
    CART_SDD1 = 8
};

struct GsuState;
struct Cx4State;
struct Dsp1State;
struct Sa1State;
struct Sdd1State;

typedef struct Cartridge {
    CartMapper mapper;
    uint8_t *rom;
    uint32_t rom_size;
    uint8_t *sram;
    uint32_t sram_size;
    const uint64_t *clock;
    uint32_t bus_address;
    struct GsuState *gsu;
    struct Cx4State *cx4;
    struct Dsp1State *dsp1;
    struct Sa1State *sa1;
    struct Sdd1State *sdd1;
    /* CRC-32 of the image in rom, taken when the machine is built: the ROM a
     * save state records and checks. */
    uint32_t rom_crc32;
} Cartridge;

/* The inserted cartridge, and the battery RAM that the recompiled bus reaches. */
extern Cartridge *g_cart;
extern uint8_t *g_sram;
extern uint32_t g_sram_size;

const uint8_t *cart_rom_address(const Cartridge *c, uint8_t bank, uint16_t addr);
void cart_note_bus_address(uint8_t bank, uint16_t addr);
uint8_t cart_read(Cartridge *c, uint8_t bank, uint16_t addr);
void cart_write(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value);
uint8_t cart_read_lorom(Cartridge *c, uint8_t bank, uint16_t addr);
uint8_t cart_read_hirom(Cartridge *c, uint8_t bank, uint16_t addr);
void cart_write_lorom(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value);
void cart_write_hirom(Cartridge *c, uint8_t bank, uint16_t addr, uint8_t value);
void cart_run_coprocessors(Cartridge *c, uint64_t target);
void cart_reset(Cartridge *c);
void cart_serialize(Cartridge *c, StateStream *s);
/* The master clock each coprocessor has run to (DSP-1, Cx4), for the
 * machine's clock record; 0 for a chip the cartridge lacks. */
void cart_clock_bases(const Cartridge *c, uint64_t *dsp1, uint64_t *cx4);
/* Puts them back after a state that brought the master clock with it: the
 * coprocessors go on from where they were instead of taking their next
 * target as a new base (the SuperFX and the SA-1 keep the clocks of their
 * own parts). A base further than two frames from master is not taken. */
void cart_set_clock_bases(Cartridge *c, uint64_t master, uint64_t dsp1, uint64_t cx4);

/* Battery-RAM offset of a LoROM-style board (banks $70-$7D, $F0-$FF below
 * $8000), or -1. */
int32_t cart_lorom_sram_offset(const Cartridge *c, uint8_t bank, uint16_t addr);

/* Bulk transfers: the bytes that cart_read would give for bank:addr and the
 * addresses after it, when those reads only read ROM or battery RAM or find
 * nothing mapped (LoROM, HiROM and SuperFX boards); *run gets how many (at
 * least 1, never past the bank's end). None where a read does more or the
 * board routes elsewhere. The system banks' $2000-$5FFF also hold the
 * machine's own registers: callers keep those out. */
const uint8_t *cart_plain_span(const Cartridge *c, uint8_t bank, uint16_t addr, uint32_t *run);

/* Non-zero when ROM of the image (not a mirror beyond its size) or
 * cartridge RAM lies behind bank:addr; banks $7E-$7F always count. */
int cart_backs_code(const Cartridge *c, uint8_t bank, uint16_t addr);

#ifdef __cplusplus
}
#endif
#endif
