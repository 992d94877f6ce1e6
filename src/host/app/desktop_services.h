/* Small host services every host part uses. */
#ifndef ORVANE_HOST_APP_DESKTOP_SERVICES_H
#define ORVANE_HOST_APP_DESKTOP_SERVICES_H

#include <stdint.h>

#include "core/runtime/game_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ORVANE_<name>, else <second prefix>_<name>; empty counts as unset. */
const char *desktop_getenv(const char *name);
/* Tells the user of a failure that is not the program's (bad input): a
 * message box when a display is there, and "Error: %s" on standard error.
 * Nothing is recorded for a crash report; the caller goes on or ends. */
void desktop_report_error(const char *message);
/* Records, tells the user, prints "Error: %s" and exits with 1. */
SNES_NORETURN void desktop_fatal(const char *message);
double desktop_now_seconds(void);
double desktop_cpu_seconds(void);
void desktop_mkdir(const char *path);
double video_display_refresh_hz(void);
double video_guest_refresh_hz(void);
void desktop_end_of_frame(uint32_t frame);
void desktop_after_state_load(void);
void desktop_runahead_frame_done(void *arg, int shown);
/* The window title the desktop main chose (for message boxes). */
const char *desktop_window_title(void);
void desktop_set_window_title(const char *title);
/* The running title's ROM identity texts (null when absent) and whether it
 * offers the in-game launcher. */
const char *desktop_title_rom_sha256(void);
const char *desktop_title_rom_crc32(void);
int desktop_title_has_ingame_launcher(void);
/* Set once the machine exists: a fatal error then saves battery RAM. */
void desktop_set_machine_ready(int ready);

#ifdef __cplusplus
}
#endif
#endif
