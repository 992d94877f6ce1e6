/* The launcher window is not built yet: the launcher never runs. */
#include "launcher/launcher_services.h"

int run_window(const char *title, LauncherPrefs *prefs, LauncherHostConfig *config, const char *folder,
               const char *start_rom, char *chosen, int chosen_size)
{
    (void)title;
    (void)prefs;
    (void)config;
    (void)folder;
    (void)start_rom;
    if (chosen && chosen_size > 0)
        chosen[0] = '\0';
    return LAUNCHER_ACTION_NOT_RUN;
}
