/* Small checks shared by the BIOS, disc, memory-card and pass-code units. */
#include "launcher/media_internal.h"
#include "platform/posix/file_read.h"

#include <stdio.h>

int pvs_media_file_opens(const char *path)
{
    /* A FIFO or a device is never waited on. */
    return path && path[0] && plat_file_opens(path);
}

int pvs_media_disc_console(const LauncherModel *m)
{
    return m && m->profile && m->profile->disc_based;
}

int pvs_media_disc_accepted(const LauncherModel *m)
{
    return m && m->disc_identity.verdict != 0 && m->disc_identity.verdict != 3;
}
