/* Small checks shared by the BIOS, disc, memory-card and pass-code units. */
#ifndef ORVANE_LAUNCHER_MEDIA_INTERNAL_H
#define ORVANE_LAUNCHER_MEDIA_INTERNAL_H

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when path is non-empty and opens for reading. */
int pvs_media_file_opens(const char *path);
/* The profile runs discs. */
int pvs_media_disc_console(const LauncherModel *m);
/* The disc was checked and the check did not fail. */
int pvs_media_disc_accepted(const LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
