/* A stand-in for generated code with one body recompiled from work RAM, at
 * $7E:2000, whose guard record holds a digest the live bytes never have:
 * every bounce into it is refused and the routine runs in the interpreter.
 * The title's interpreter-only GameInfo runs the game. */
#include "core/aot/aot.h"
#include "core/runtime/gen_api.h"

static int32_t work_ram_body(CpuState *cpu)
{
    (void)cpu;
    return 0;
}

static const AotEntry rows[] = {{0x7E2000, {work_ram_body, work_ram_body, work_ram_body, work_ram_body}, 0}};
static const AotGuard guards[] = {{0x7E2000, 1, 0}};

void snes_gen_install(void)
{
    if (snes_gen_begin(SNES_GEN_API_VERSION) == 0)
        snes_gen_set_aot_tables(rows, 1, guards, 1);
}
