// The game build with the tone test cartridge as the title's stock ROM: the
// title descriptor as configured, with the ROM identity set to that
// cartridge's SHA-256 (generated at build time).
#include "core/build/machine_build.h"
#include "core/runtime/gen_api.h"
#include "host/app/desktop_main.h"
#include "title/title_descriptor.h"
#include "tone_rom_sha256.h"

static SnesMachine *tone_snes_init(const uint8_t *rom, uint32_t size)
{
    return snes_machine_build(rom, size);
}

int main(int argc, char **argv)
{
    snes_gen_install();
    static GameDescriptor descriptor = title_descriptor;
    descriptor.rom_sha256 = ORVANE_TONE_ROM_SHA256;
    snes_set_machine_constructor(tone_snes_init);
    return desktop_program_entry(&descriptor, argc, argv);
}
