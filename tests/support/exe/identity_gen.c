/* A stand-in for generated code that registers only the identity texts of
 * the recompiled program: the title's interpreter-only GameInfo runs the
 * game, and tier-2 capture can export its manifest. */
#include "core/runtime/gen_api.h"

void snes_gen_install(void)
{
    if (snes_gen_begin(SNES_GEN_API_VERSION) == 0)
        snes_gen_set_identity("5a17c0de5a17c0de5a17c0de5a17c0de5a17c0de5a17c0de5a17c0de5a17c0de", "test-gen-1");
}
