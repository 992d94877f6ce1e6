/* Reference machine constructor: builds and links every record of the
 * machine from a ROM image. A generated SnesInit calls snes_machine_build. */
#ifndef ORVANE_CORE_BUILD_MACHINE_BUILD_H
#define ORVANE_CORE_BUILD_MACHINE_BUILD_H

#include <stddef.h>
#include <stdint.h>

#include "core/machine/snes_machine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Work RAM of the one machine. */
extern uint8_t *g_ram;

typedef struct SnesRomHeader {
    uint32_t offset;     /* image offset of the header ($xxFFB0 form) */
    int score;
    uint8_t map_mode;
    uint8_t cart_type;
    uint8_t rom_size_code;
    uint8_t ram_size_code;
    uint8_t expansion_ram_code;
    uint8_t sub_type;
    uint8_t developer_id; /* $FFDA: $33 for an extended header */
    uint8_t mapper;      /* CartMapper chosen from the header */
    uint32_t sram_size;  /* battery RAM (or coprocessor RAM) bytes */
    uint16_t reset_vector;
} SnesRomHeader;

/* Copier header (512 bytes) length present at the front of an image. */
uint32_t snes_rom_copier_header(uint32_t size);
/* Scores the LoROM and HiROM header positions and picks the better one;
 * 0 when the image is too small to hold a header. */
int snes_rom_read_header(const uint8_t *rom, uint32_t size, SnesRomHeader *out);

/* Builds the machine (replacing any previous one); null on failure. A
 * coprocessor the header names and this program does not emulate is counted
 * among the missing parts. */
SnesMachine *snes_machine_build(const uint8_t *rom, uint32_t size);
/* Same with the mapper and battery RAM size given instead of read. */
SnesMachine *snes_machine_build_as(const uint8_t *rom, uint32_t size, uint8_t mapper, uint32_t sram_size);
void snes_machine_destroy(void);

enum {
    SNES_PART_PPU = 1 << 0,
    SNES_PART_APU = 1 << 1,
    SNES_PART_GSU = 1 << 2,
    SNES_PART_CX4 = 1 << 3,
    SNES_PART_DSP1 = 1 << 4,
    SNES_PART_SA1 = 1 << 5,
    SNES_PART_SDD1 = 1 << 6,
    SNES_PART_CX4_ROM = 1 << 7,   /* Cx4 data ROM file */
    SNES_PART_DSP1_ROM = 1 << 8,  /* DSP-1 firmware file */
    SNES_PART_MSU1_DATA = 1 << 9, /* MSU-1 data file */
    /* Coprocessors a cartridge header names that this program does not
     * emulate: the game runs without them. */
    SNES_PART_OBC1 = 1 << 10,
    SNES_PART_SRTC = 1 << 11,
    SNES_PART_SPC7110 = 1 << 12,
    SNES_PART_ST010 = 1 << 13,   /* ST010 or ST011 */
    SNES_PART_ST018 = 1 << 14,
    SNES_PART_CUSTOM = 1 << 15,  /* a custom chip of another sub-type */
    SNES_PART_DSP3 = 1 << 16,
    SNES_PART_DSP4 = 1 << 17,
    SNES_PART_SGB = 1 << 18,     /* the Super Game Boy's Game Boy */
    SNES_PART_BSX = 1 << 19      /* the Satellaview's base cartridge */
};
#define SNES_PARTS_UNEMULATED                                                                            \
    (SNES_PART_OBC1 | SNES_PART_SRTC | SNES_PART_SPC7110 | SNES_PART_ST010 | SNES_PART_ST018 | SNES_PART_CUSTOM | \
     SNES_PART_DSP3 | SNES_PART_DSP4 | SNES_PART_SGB | SNES_PART_BSX)

/* The coprocessor a header names that this program does not emulate, as
 * one SNES_PART_* bit; 0 when it names none or one that is emulated. Read
 * from the chip nibble of the cartridge type ($FFD6) with, for custom chips
 * (type $Fx), the sub-type ($FFBF): 2x OBC1, 5x S-RTC, $E3 the Super Game
 * Boy, $E5 the Satellaview (other Ex a custom chip), Fx with sub-type 0
 * SPC7110, 1 ST010/ST011, 2 ST018 ($10 is the Cx4). The DSP boards all say
 * type 0x: DSP-4 is the one on a FastROM LoROM board ($30) of type $03,
 * DSP-3 Bandai's ($B2) of type $05 on the same board; every other DSP board
 * is taken for a DSP-1, which the DSP-2's boards cannot be told from. A
 * header whose map mode is not $2x or $3x, or whose reset vector lies below
 * $8000, is no cartridge's and names nothing. */
unsigned snes_rom_unemulated_chip(const SnesRomHeader *h);
/* The same for a whole image (a copier header is skipped). */
unsigned snes_rom_image_unemulated_chip(const uint8_t *rom, uint32_t size);

/* Parts the cartridge needs that the machine lacks: records that could not
 * be built (chip units not linked in) and files a built chip could not load,
 * as a mask of SNES_PART_*. All of them for no machine. */
unsigned snes_machine_missing_parts(const SnesMachine *m);
/* Notes a part that a chip of the current machine found missing while it
 * was set up (a firmware or data file); cleared when a machine is built. */
void snes_machine_note_missing_part(unsigned part);
/* Names the parts of a mask, comma-separated ("SuperFX, DSP-1 firmware");
 * returns the length of the full text, as snprintf does. */
int snes_machine_parts_text(unsigned parts, char *out, size_t out_size);
/* Checks every link the constructor sets; 1 when consistent, else 0 with
 * the first problem in why. */
int snes_machine_check(const SnesMachine *m, char *why, size_t why_size);

#ifdef __cplusplus
}
#endif
#endif
