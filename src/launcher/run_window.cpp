// run_window: the one call through which the host runs the launcher. It
// opens the window at the remembered size, builds the model, runs the frame
// loop, remembers the size and hands back the action and the chosen file.
#include "launcher/binds/binds.h"
#include "launcher/job.h"
#include "launcher/launcher_frame.h"
#include "launcher/launcher_input.h"
#include "launcher/launcher_services.h"
#include "launcher/netplay/netplay.h"
#include "launcher/pending_entry_points.h"
#include "launcher/run_entry.h"
#include "launcher/snes_config.h"

#include <cstdio>
#include <cstring>

namespace {

void copy_out(char *out, int capacity, const char *text)
{
    // Null text becomes an empty string, and text that is too long is cut but still terminated.
    if (!out || capacity <= 0)
        return;
    std::snprintf(out, size_t(capacity), "%s", text ? text : "");
}

} // namespace

extern "C" int run_window(const char *window_title, LauncherPrefs *prefs, LauncherHostConfig *host_config,
                          const char *reserved, const char *start_file, char *out_path, int out_capacity)
{
    (void)reserved;
    // Clears the path of an earlier run, so that only a run ending in the relaunch action at the
    // bottom sets one here.
    pvs_set_relaunch_path(nullptr);
    if (pvs_picker_selftest())
        return LAUNCHER_ACTION_NOT_RUN;
    {
        // A nonzero return from the handoff ends the call before a window opens, with quit as the
        // result unless the handoff changes it.
        int result = LAUNCHER_ACTION_QUIT;
        if (pvs_netplay_handoff(prefs, host_config, start_file, out_path, out_capacity, &result))
            return result;
    }
    pvs_boot_mark("pvs:run_window:enter");

    char ini_path[1024] = "";
    bool have_ini = host_config && pvs_window_ini_path(host_config->config_path, ini_path, sizeof ini_path);
    // These defaults stand when the size file is absent or invalid, because the reader then writes
    // nothing.
    int width = PVS_WINDOW_DEFAULT_WIDTH, height = PVS_WINDOW_DEFAULT_HEIGHT;
    if (have_ini)
        pvs_window_ini_read(ini_path, &width, &height);

    LauncherPlatform platform;
    if (!platform_open(&platform, window_title, width, height))
        return platform.quit_requested ? LAUNCHER_ACTION_QUIT : LAUNCHER_ACTION_NOT_RUN;
    if (host_config)
        pvs_platform_set_icon(&platform, host_config->window_icon);
    // The import comes before pvs_model_init, which takes prefs as its input, and is skipped while
    // a game is running.
    if (!host_config || !host_config->in_game)
        pvs_snes_config_import(prefs, host_config);

    LauncherModel model;
    pvs_model_init(&model, prefs, host_config, start_file);
    model.is_snes = host_config && pvs_str_ieq(host_config->platform_name, "SUPER NINTENDO");
    pvs_binds_load_all(&model, host_config ? host_config->config_path : nullptr,
                           host_config ? host_config->binding_path : nullptr);
    // Copied after the binds are loaded and before the loop runs, so the export below can compare
    // the edited settings with this starting point. The watch call gets its address and is given
    // nulls once the loop ends, while this local still exists.
    LauncherPrefs baseline = model.prefs;
    pvs_snes_config_watch(&baseline, host_config);
    pvs_boot_mark("pvs:model+binds_ready");

    const char *key = host_config ? host_config->platform_key : nullptr;
    LauncherTheme theme = pvs_theme_for_platform(key);
    int result = backend_run(&platform, &model, &theme);
    pvs_snes_config_watch(nullptr, nullptr);
    pvs_job_release_model(&model);

    // The size is read before the platform closes and is saved whatever the result, quit and
    // restart included.
    if (have_ini)
        pvs_window_ini_write(ini_path, platform.logical_width, platform.logical_height);
    pvs_platform_close(&platform);
    pvs_boot_mark("pvs:platform_closed");
    // A restart leaves before the export, so the model's settings are not copied to prefs and
    // out_path is not filled here.
    if (model.disc_restart_request)
        return LAUNCHER_ACTION_RESTART;

    pvs_model_export_prefs(&model, prefs);
    if (prefs)
        pvs_snes_config_export(prefs, &baseline, host_config);
    // Settings are exported on quit too. The netplay session is zeroed after that export, which
    // could otherwise fill it again.
    if (result != PVS_MODEL_ACTION_LAUNCH && result != PVS_MODEL_ACTION_RELAUNCH) {
        if (prefs)
            std::memset(&prefs->netplay_session, 0, sizeof prefs->netplay_session);
        return LAUNCHER_ACTION_QUIT;
    }
    if (out_path && out_capacity > 0) {
        // A patched file wins over the picked one, and the start file is the last resort. If that
        // is null, out_path becomes empty.
        const char *chosen = model.patched_rom_path[0] ? model.patched_rom_path
                             : model.file_path[0]      ? model.file_path
                                                       : start_file;
        copy_out(out_path, out_capacity, chosen);
    }
    if (result == PVS_MODEL_ACTION_LAUNCH)
        return LAUNCHER_ACTION_LAUNCH;
    pvs_set_relaunch_path(model.output_path);
    return LAUNCHER_ACTION_GENERATE;
}
