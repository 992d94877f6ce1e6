/* The in-game launcher: the launcher window opened over the frozen game,
 * its settings applied back, and a restart when a changed setting cannot
 * reach a running game. */
#ifndef ORVANE_HOST_INGAME_LAUNCHER_H
#define ORVANE_HOST_INGAME_LAUNCHER_H

#include <stddef.h>

#include "host/config/config.h"
#include "host/loop/main_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A file's bytes as read before and after the launcher ran. */
typedef struct IngameFileBytes {
    int present;
    unsigned char *bytes;
    size_t length;
} IngameFileBytes;

/* The first change a running game cannot take, in order ("a different
 * ROM", "audio output", "the renderer", "the audio rate", "the mods", "the
 * self-test"), or null. *different_rom is set for the first. */
const char *ingame_restart_reason(const DesktopConfig *before, const DesktopConfig *after, const char *chosen_rom,
                                  const char *resolved_rom, const IngameFileBytes *mods_before,
                                  const IngameFileBytes *mods_after, int selftest_restart, int *different_rom);
/* Two ROM paths name different games: the paths differ and the files cannot
 * both be read or differ in size or content. */
int ingame_roms_differ(const char *a, const char *b);
/* The mods folder the mod runtime started on (null: none): the in-game
 * launcher compares its "state.toml" before and after it runs, and a change
 * of mods restarts the game. */
void ingame_set_mods_folder(const char *folder);
/* The mod runtime's "state.toml" path, or null while it is not known. */
const char *ingame_mods_state_path(void);
/* Runs the in-game launcher over the loop; clears loop->running and fills
 * the relaunch request when the game must restart. */
void overlay_ingame_launcher(HostLoop *loop);

#ifdef __cplusplus
}
#endif
#endif
