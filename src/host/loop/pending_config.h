/* Settings-file entry point the shut-down calls, declared here until the
 * settings unit lands. */
#ifndef ORVANE_HOST_PENDING_CONFIG_H
#define ORVANE_HOST_PENDING_CONFIG_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rewrites the changed keys of the settings file at path. */
bool WriteConfigFile(const char *path);

#ifdef __cplusplus
}
#endif
#endif
