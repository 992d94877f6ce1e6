/* A launcher window for in-game launcher tests that changes the settings it
 * was handed (as the user would on its pages) from the environment and
 * answers with an action:
 * ORVANE_TEST_INGAME_ACTION (action number, default 0 resume),
 * ORVANE_TEST_INGAME_AUDIO_FREQ and ORVANE_TEST_INGAME_WINDOW_SCALE (new
 * values). A restarted child runs without these changes once the first run
 * wrote ORVANE_TEST_INGAME_MARK. */
#include "launcher/launcher_services.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int run_window(const char *title, LauncherPrefs *prefs, LauncherHostConfig *config, const char *folder,
               const char *start_rom, char *chosen, int chosen_size)
{
    (void)title;
    (void)config;
    (void)folder;
    (void)start_rom;
    if (chosen_size > 0)
        chosen[0] = 0;
    fprintf(stderr, "[fake_ingame_launcher] in game %d\n", pvs_get_in_game());
    const char *mark = getenv("ORVANE_TEST_INGAME_MARK");
    if (mark && mark[0] && access(mark, F_OK) == 0)
        return LAUNCHER_ACTION_LAUNCH;
    if (mark && mark[0]) {
        FILE *f = fopen(mark, "w");
        if (f)
            fclose(f);
    }
    const char *freq = getenv("ORVANE_TEST_INGAME_AUDIO_FREQ");
    if (freq && freq[0])
        prefs->audio_rate = atoi(freq);
    const char *scale = getenv("ORVANE_TEST_INGAME_WINDOW_SCALE");
    if (scale && scale[0])
        prefs->window_scale = atoi(scale);
    const char *a = getenv("ORVANE_TEST_INGAME_ACTION");
    return a && a[0] ? atoi(a) : LAUNCHER_ACTION_LAUNCH;
}
