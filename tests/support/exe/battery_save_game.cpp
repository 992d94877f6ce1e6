// A game build whose launcher offers the battery save "saves/save.srm" in
// its save section (the title as configured offers none), around the
// interpreter-only body: the SRAM import runs through it and the game.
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
    descriptor.launcher_data = "saves/save.srm";
    snes_set_machine_constructor(game_snes_init);
    return desktop_program_entry(&descriptor, argc, argv);
}
