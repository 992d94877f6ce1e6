/* Linked into the game build while src/gen holds no generated code: nothing
 * is registered, and the title's interpreter-only GameInfo runs the game. */
#include "core/runtime/gen_api.h"

void snes_gen_install(void)
{
}
