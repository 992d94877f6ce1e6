/* The few model helpers the job units call, for the stress program that
 * builds those units alone. */
#include <string.h>

#include "launcher/bios_choice.h"
#include "launcher/disc_set.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/rom_select.h"

/* Gives the job code just enough of the model to run: text copying and file selection do real
   work, while the others do nothing or give a simple answer from the model. */
void pvs_copy_text(char *dst, size_t size, const char *src)
{
    if (!dst || size == 0)
        return;
    size_t n = src ? strlen(src) : 0;
    /* Leaves room for the terminator: "abcdef" into 4 bytes becomes "abc". */
    if (n >= size)
        n = size - 1;
    memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

void pvs_select_file(LauncherModel *m, const char *path)
{
    pvs_copy_text(m->file_path, sizeof m->file_path, path);
    m->file_chosen = 1;
}

void pvs_remember_paths(LauncherModel *m)
{
    (void)m;
}

void pvs_bios_refresh_status(LauncherModel *m)
{
    (void)m;
}

int pvs_disc_found_count(const LauncherModel *m)
{
    return m ? m->disc_count : 0;
}

int pvs_rom_accepted(const LauncherModel *m)
{
    return m != NULL;
}
