// A game build whose descriptor offers widescreen with a native width of 384
// pixels (64-pixel margins), around the interpreter-only body: picture tests
// run the fixture ROMs through it.
#include "core/build/machine_build.h"
#include "core/runtime/gen_api.h"
#include "host/app/desktop_main.h"
#include "title/title_descriptor.h"

static SnesMachine *game_snes_init(const uint8_t *rom, uint32_t size)
{
    return snes_machine_build(rom, size);
}

int main(int argc, char **argv)
{
    snes_gen_install();
    static GameDescriptor descriptor = title_descriptor;
    descriptor.native_width = 384;
    descriptor.widescreen = 1;
    snes_set_machine_constructor(game_snes_init);
    return desktop_program_entry(&descriptor, argc, argv);
}
