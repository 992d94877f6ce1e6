/* libFuzzer target: the save-state reader on a running machine of the
 * interpreter-only game. Every input goes through savestate_load_buffer; a
 * state that loads runs a few frames, is saved again and must load back,
 * then the seed state is put back, so each input meets the same machine.
 * Built by scripts/fuzz.sh (and the sanitizer tree of scripts/test.sh), not
 * by the unit tests. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/bridge/interp_game.h"
#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "host/saves/savestate.h"

static uint8_t *g_seed;
static uint64_t g_seed_size;

/* A 64 KB LoROM image with 8 KB of battery RAM: reset vector at $8000, where
 * the program enables NMI and waits. */
static void make_rom(uint8_t *rom, size_t size)
{
    memset(rom, 0xEA, size);
    static const uint8_t program[] = {0x78, 0x18, 0xFB, 0xC2, 0x30, 0xA2, 0x80, 0x1E, 0x9A, 0xE2, 0x20,
                                      0xA9, 0x80, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD, 0x40};
    memcpy(rom, program, sizeof program);
    uint8_t *h = rom + 0x7FC0;
    memcpy(h, "ORVANE FUZZ STATE    ", 21);
    h[0x15] = 0x20;
    h[0x16] = 0x02;
    h[0x17] = 0x06;
    h[0x18] = 0x03;
    rom[0x7FEA] = 0x13; /* NMI: the RTI at $8013 */
    rom[0x7FEB] = 0x80;
    rom[0x7FFC] = 0x00;
    rom[0x7FFD] = 0x80;
}

int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    static uint8_t rom[0x10000];
    make_rom(rom, sizeof rom);
    if (!snes_machine_build_as(rom, sizeof rom, CART_LOROM, 0x2000))
        abort();
    snes_set_game_info(&interp_only_game_info);
    interp_game_reset();
    for (int i = 0; i < 10; i++)
        snes_run_frame(0);
    g_seed_size = savestate_serialize(NULL, 0);
    g_seed = malloc(g_seed_size);
    if (!g_seed || savestate_serialize(g_seed, g_seed_size) != g_seed_size)
        abort();
    /* The seed state for the corpus, when asked for. */
    const char *out = getenv("ORVANE_FUZZ_WRITE_SEED");
    if (out && *out) {
        FILE *f = fopen(out, "wb");
        if (!f || fwrite(g_seed, 1, g_seed_size, f) != g_seed_size)
            abort();
        fclose(f);
    }
    return 0;
}

/* Frames run after a state loaded: enough for the NMI handler, the DMA and
 * the sound module to meet whatever the state holds. */
enum { FRAMES_AFTER_LOAD = 2 };

/* The machine as it runs now is saved and must load back: what the program
 * writes, it reads. */
static void save_and_reload(void)
{
    uint64_t size = savestate_serialize(NULL, 0);
    uint8_t *again = size ? malloc(size) : NULL;
    if (!again || savestate_serialize(again, size) != size || !savestate_load_buffer(again, size))
        abort();
    free(again);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!savestate_load_buffer(data, size))
        return 0;
    for (int i = 0; i < FRAMES_AFTER_LOAD; i++)
        snes_run_frame(0);
    save_and_reload();
    if (!savestate_load_buffer(g_seed, g_seed_size))
        abort();
    return 0;
}
