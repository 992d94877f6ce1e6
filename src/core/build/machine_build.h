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
    uint8_t mapper;      /* CartMapper chosen from the header */
    uint32_t sram_size;  /* battery RAM (or coprocessor RAM) bytes */
    uint16_t reset_vector;
} SnesRomHeader;

/* Copier header (512 bytes) length present at the front of an image. */
uint32_t snes_rom_copier_header(uint32_t size);
/* Scores the LoROM and HiROM header positions and picks the better one;
 * 0 when the image is too small to hold a header. */
int snes_rom_read_header(const uint8_t *rom, uint32_t size, SnesRomHeader *out);

/* Builds the machine (replacing any previous one); null on failure. */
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
    SNES_PART_MSU1_DATA = 1 << 9  /* MSU-1 data file */
};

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
