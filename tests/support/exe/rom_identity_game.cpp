// A game build with a test cartridge as the title's stock ROM: the title
// descriptor as configured, with the ROM identity set to that cartridge's
// SHA-256 (generated at build time into rom_identity_sha256.h, one header
// per build).
#include "core/build/machine_build.h"
#include "core/runtime/gen_api.h"
#include "host/app/desktop_main.h"
#include "rom_identity_sha256.h"
#include "title/title_descriptor.h"

static SnesMachine *identity_snes_init(const uint8_t *rom, uint32_t size)
{
    return snes_machine_build(rom, size);
}

int main(int argc, char **argv)
{
    snes_gen_install();
    static GameDescriptor descriptor = title_descriptor;
    descriptor.rom_sha256 = ORVANE_IDENTITY_ROM_SHA256;
    snes_set_machine_constructor(identity_snes_init);
    return desktop_program_entry(&descriptor, argc, argv);
}
