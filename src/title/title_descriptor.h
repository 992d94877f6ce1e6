/* This title's descriptor and hooks. */
#ifndef ORVANE_TITLE_TITLE_DESCRIPTOR_H
#define ORVANE_TITLE_TITLE_DESCRIPTOR_H

#include "host/app/game_descriptor.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TITLE_VERSION "0.1.1"

extern const GameDescriptor title_descriptor;
/* The interpreter-only GameInfo of the setup build. */
extern const GameInfo *const title_setup_game_info;

struct LauncherHostConfig;
void desktop_title_prestart(void);
void desktop_title_launcher_settings(struct LauncherHostConfig *config);

#ifdef __cplusplus
}
#endif
#endif
