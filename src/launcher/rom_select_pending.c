/* Calls from the selection units into operations of other units, made only
 * when those are linked in. */
#include "launcher/pending_entry_points.h"
#include "launcher/rom_select_internal.h"

#include <stdio.h>
#include <string.h>

void pvs_select_refresh_bios(LauncherModel *m)
{
    if (pvs_bios_refresh_status)
        pvs_bios_refresh_status(m);
}

static int file_opens(const char *path)
{
    if (!path || !path[0])
        return 0;
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int pvs_select_discs_found(LauncherModel *m)
{
    if (pvs_disc_found_count)
        return pvs_disc_found_count(m);
    int found = 0;
    for (int i = 0; m->disc_set && i < m->disc_count && i < 8; i++)
        found += file_opens(m->disc_path[i][0] ? m->disc_path[i] : m->disc_set[i].path);
    return found;
}
