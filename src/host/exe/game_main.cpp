// Entry of the game build: the generated code registers its GameInfo,
// tables and hooks, and the reference constructor builds the machine. With
// no generated code the title's interpreter-only GameInfo runs the game.
#include "core/runtime/gen_api.h"
#include "core/build/machine_build.h"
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
    if (snes_gen_registry()->game_info)
        descriptor.game_info = snes_gen_registry()->game_info;
    snes_set_machine_constructor(game_snes_init);
    return desktop_program_entry(&descriptor, argc, argv);
}
