/* Steps of the model build shared between its files. */
#ifndef ORVANE_LAUNCHER_MODEL_INTERNAL_H
#define ORVANE_LAUNCHER_MODEL_INTERNAL_H

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline int pvs_clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* Copies what the model keeps of the host configuration. */
void pvs_model_copy_host(LauncherModel *m, const LauncherHostConfig *h);
/* Brings every preference the host offers into its range. */
void pvs_model_normalise_prefs(LauncherModel *m);
/* Copies text cut to fit. */
void pvs_copy_text(char *dst, size_t size, const char *src);
/* The region the host names, as a row shows it: the subtitle is the region
 * in brackets ("(USA)"), the row wants "USA". A subtitle without the
 * brackets is copied as it is. Empty when there is none. */
void pvs_region_text(const LauncherModel *m, char *dst, size_t size);

#ifdef __cplusplus
}
#endif
#endif
