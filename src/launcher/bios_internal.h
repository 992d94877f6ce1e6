/* What the BIOS units share: one question to the host's probe. */
#ifndef ORVANE_LAUNCHER_BIOS_INTERNAL_H
#define ORVANE_LAUNCHER_BIOS_INTERNAL_H

#include "launcher/bios_choice.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PVS_BIOS_NO_PROBE = -1,     /* the host has no BIOS probe */
    PVS_BIOS_PROBE_FAILED = 0,  /* the probe did not answer */
    PVS_BIOS_ANSWERED = 1,      /* out holds the answer */
};

/* Asks the host's check with context (with the chosen game file), else its
 * plain probe, about bios_path; out is zeroed first. */
int pvs_bios_probe_path(const LauncherModel *m, const char *bios_path, BiosProbeResult *out);

#ifdef __cplusplus
}
#endif
#endif
