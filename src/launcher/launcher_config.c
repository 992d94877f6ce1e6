/* Launcher host configuration as the host builds it before a launcher run.
 * The preferences exchange with the settings file arrives with the launcher. */
#include "launcher/launcher_services.h"
#include "host/app/game_descriptor.h"
#include "host/rom/rom.h"
#include "host/app/pending_mods.h"

#include <stdio.h>
#include <string.h>

/* Fills the launcher's host configuration from the game descriptor and keeps a separate in-game
   flag. The build zeroes its records, sets values that also work without a descriptor, then lets
   the game's hook adjust them. Its in_game argument and the stored flag do not set each other. */
static int g_in_game;

void pvs_host_config_build(LauncherPrefs *prefs, LauncherHostConfig *config, const char *settings_path,
                           int in_game)
{
    if (prefs)
        memset(prefs, 0, sizeof *prefs);
    if (!config)
        return;
    memset(config, 0, sizeof *config);
    const GameDescriptor *d = desktop_descriptor();
    if (d && d->display_name)
        snprintf(config->title, sizeof config->title, "%s", d->display_name);
    if (d && d->region && d->region[0])
        snprintf(config->subtitle, sizeof config->subtitle, "(%s)", d->region);
    /* A missing descriptor or a max_players below 2 gives one player. */
    config->player_count = (d && d->max_players > 1) ? d->max_players : 1;
    config->has_identity = desktop_rom_identity(config->sha256, &config->expected_crc32);
    /* Only the pointer is kept, so the caller's string has to outlive config. */
    config->settings_path = settings_path;
    config->in_game = in_game;
    config->mod_provider = (d && d->mod_provider) ? d->mod_provider() : snes_mod_runtime_launcher_provider_c();
    config->codegen_hooks = in_game == 0;
    /* Runs last, so the hook sees the filled fields and can override them. */
    if (d && d->launcher_settings)
        d->launcher_settings(config);
}

void pvs_host_config_apply(const LauncherPrefs *prefs, const char *settings_path)
{
    (void)prefs;
    (void)settings_path;
}

void pvs_set_in_game(int in_game)
{
    g_in_game = in_game != 0;
}

int pvs_get_in_game(void)
{
    return g_in_game;
}
