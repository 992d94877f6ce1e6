/* Small checks shared by the BIOS, disc, memory-card and pass-code units. */
#include "launcher/media_internal.h"

#include <stdio.h>

int pvs_media_file_opens(const char *path)
{
    if (!path || !path[0])
        return 0;
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int pvs_media_disc_console(const LauncherModel *m)
{
    return m && m->profile && m->profile->disc_based;
}

int pvs_media_disc_accepted(const LauncherModel *m)
{
    return m && m->disc_identity.verdict != 0 && m->disc_identity.verdict != 3;
}
