/* A launcher window that answers from the environment, for start-up tests:
 * ORVANE_TEST_LAUNCHER_ACTION (action number), ORVANE_TEST_LAUNCHER_ROM
 * (chosen path), ORVANE_TEST_LAUNCHER_LOG (a line is appended per call; a
 * second call answers 1, so a restart chain always ends),
 * ORVANE_TEST_LAUNCHER_RELAUNCH (rebuild script remembered for action 3). */
#include "launcher/launcher_services.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int run_window(const char *title, LauncherPrefs *prefs, LauncherHostConfig *config, const char *folder,
               const char *start_rom, char *chosen, int chosen_size)
{
    (void)prefs;
    (void)config;
    int calls = 0;
    const char *log = getenv("ORVANE_TEST_LAUNCHER_LOG");
    if (log && log[0]) {
        FILE *f = fopen(log, "r");
        if (f) {
            int c;
            while ((c = fgetc(f)) != EOF)
                calls += c == '\n';
            fclose(f);
        }
        f = fopen(log, "a");
        if (f) {
            fprintf(f, "run_window title=%s folder=%s start=%s\n", title, folder, start_rom ? start_rom : "(none)");
            fclose(f);
        }
    }
    const char *a = getenv("ORVANE_TEST_LAUNCHER_ACTION");
    int action = a ? atoi(a) : LAUNCHER_ACTION_NOT_RUN;
    if (calls > 0)
        action = LAUNCHER_ACTION_QUIT;
    const char *script = getenv("ORVANE_TEST_LAUNCHER_RELAUNCH");
    if (action == LAUNCHER_ACTION_GENERATE && script)
        codegen_set_relaunch_path(script, 1);
    const char *rom = getenv("ORVANE_TEST_LAUNCHER_ROM");
    if (chosen && chosen_size > 0)
        snprintf(chosen, (size_t)chosen_size, "%s", rom ? rom : "");
    return action;
}
