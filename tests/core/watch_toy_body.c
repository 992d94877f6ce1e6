/* A recompiled body in miniature for the work-RAM watch tests: it stores
 * through the bus of recompiled code the way generated code does. */
#include "core/cpu/cpu_state.h"

void toy_store_watched_bytes(void)
{
    cpu_write8(&g_cpu, 0x7E, 0x1E72, 0x12);
    cpu_write16(&g_cpu, 0x00, 0x1E78, 0x3456);
}
