/* Replaced when save states and battery saves land: nothing is written. */
#include "host/loop/pending_saves.h"

void snes_ensure_save_dirs(void)
{
}

int savestate_write_file(const char *path)
{
    (void)path;
    return 0;
}

int32_t srm_save(void)
{
    return 0;
}
