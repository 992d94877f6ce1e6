/* Program entry and start-up of the desktop host. */
#ifndef ORVANE_HOST_APP_DESKTOP_MAIN_H
#define ORVANE_HOST_APP_DESKTOP_MAIN_H

#include "host/app/game_descriptor.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DESKTOP_DEFAULT_GUEST_RATE 60.098811862
/* One default window scale for an unset or zero WindowScale, matching the
 * written default of config.ini. */
#define DESKTOP_DEFAULT_WINDOW_SCALE 3

int orvane_desktop_main(const GameDescriptor *descriptor, int argc, char **argv);
/* The process entry: log redirection without a console, then the desktop main. */
int desktop_program_entry(const GameDescriptor *descriptor, int argc, char **argv);
/* The ROM the game runs (empty before it is resolved). */
const char *desktop_rom_path(void);
/* Window scale from the WindowScale setting. */
int desktop_window_scale(int configured);
/* The known-dump list with the title's own dump appended when missing;
 * returns the count. The result stays valid until the next call. */
int desktop_build_rom_catalog(const GameDescriptor *d, const RomCatalogEntry **out);
/* The list the last desktop_build_rom_catalog call built (null, 0 before). */
int desktop_rom_catalog(const RomCatalogEntry **out);
/* True once the mod runtime started for this run. */
int desktop_mods_active(void);
/* Window title (128 bytes) and launcher title (160 bytes) of a descriptor. */
void desktop_format_titles(const GameDescriptor *d, char window_title[128], char launcher_title[160]);
/* Validates ORVANE_DEBUG_PORT text: 1..65535, decimal, 0x hex or 0 octal. */
int desktop_debug_port_valid(const char *text);

#ifdef __cplusplus
}
#endif
#endif
