/* Calls from the selection units into the BIOS and disc-set units. */
#include "launcher/bios_choice.h"
#include "launcher/disc_set.h"
#include "launcher/rom_select_internal.h"

void pvs_select_refresh_bios(LauncherModel *m)
{
    pvs_bios_refresh_status(m);
}

int pvs_select_discs_found(LauncherModel *m)
{
    return pvs_disc_found_count(m);
}
