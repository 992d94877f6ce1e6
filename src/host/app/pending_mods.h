/* Coverage capture, saves, states, scripts, dumps and crash
 * records the desktop main calls; declared here until those units land. */
#ifndef ORVANE_HOST_APP_PENDING_MODS_H
#define ORVANE_HOST_APP_PENDING_MODS_H

#include <stdint.h>

#include "host/app/game_descriptor.h"
#include "host/crash/host_log.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host/script/script.h"
#include "mods/mod_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

void recomp_coverage_configure(int expose, int config_override, int launch_override);

void msu1_set_rom_path(const char *path);
/* Crash record: the "FATAL: %s" text for the run report. */
void crash_record_fatal(const char *message);
void crash_report_build(const char *name, const char *version);
/* Writes the run report when the process exits. */
void crash_on_exit(void);

#ifdef __cplusplus
}
#endif
#endif
