/*
 * Ties this title to the shared host: one constant descriptor carries its names, ROM identity,
 * interpreter game info and two hooks. The preprocessor settles the ROM identity, so the
 * descriptor's digests and the catalog row come from the same macros. The hooks run through the
 * descriptor's function pointers, one for start-up work and one to fill in the launcher's texts
 * and its extra setting.
 */
#include "title/title_descriptor.h"
#include "title/title_idle_loops.h"
#include "core/bridge/interp_game.h"
#include "launcher/launcher_services.h"

#ifdef ORVANE_TITLE_DEMO_IDENTITY
/* The build's default: the project's own demo cartridge, whose digests the
 * build computed when it assembled it. */
#include "title_demo_identity.h"
static const RomCatalogEntry demo_catalog[] = {
    {.name = "Orvane demo cartridge (HDMA gradient)",
     .sha256 = ORVANE_TITLE_ROM_SHA256,
     .crc32 = ORVANE_TITLE_ROM_CRC32,
     .note = "The demo cartridge this build was made for."},
};
#define TITLE_ROM_CATALOG demo_catalog
/* Kept by hand: it must equal the number of rows in demo_catalog. */
#define TITLE_ROM_CATALOG_COUNT 1
#else
#define TITLE_ROM_CATALOG NULL
#define TITLE_ROM_CATALOG_COUNT 0
#endif
#ifndef ORVANE_TITLE_ROM_SHA256
/* A digest already defined by the generated header or on the compiler's command line stands. */
#define ORVANE_TITLE_ROM_SHA256 ""
#endif
#ifndef ORVANE_TITLE_ROM_CRC32
#define ORVANE_TITLE_ROM_CRC32 ""
#endif

/* Without generated code the whole game runs through the interpreter. */
const GameInfo *const title_setup_game_info = &interp_only_game_info;

void desktop_title_prestart(void)
{
    title_register_idle_loops();
    updater_check_on_start(TITLE_VERSION);
}

void desktop_title_launcher_settings(struct LauncherHostConfig *config)
{
    if (!config)
        return;
    config->shader_help = "Shaders need OpenGL: choosing one switches the renderer to OpenGL.";
    config->extra_setting_label = "Check for updates on start";
    config->extra_setting_help = "Look for a newer release on GitHub when the game starts and offer to install it. "
                                 "Save states and settings are kept.";
    /* The launcher gets the updater's own functions instead of a value, so no copy of the setting
       is kept here. */
    config->extra_setting_get = updater_get_check_on_start;
    config->extra_setting_set = updater_set_check_on_start;
}

/* game_info repeats the address instead of reading title_setup_game_info, because C does not
   accept the value of a const variable in a static initializer. */
const GameDescriptor title_descriptor = {
    .display_name = "Quorvex",
    .window_title = "Quorvex",
    .launcher_title = "",
    .region = "USA",
    .expected_rom_name = "Quorvex - Vantor (USA).sfc",
    .rom_sha256 = ORVANE_TITLE_ROM_SHA256,
    .rom_crc32 = ORVANE_TITLE_ROM_CRC32,
    .mod_target_id = "quorvex-usa",
    .version = TITLE_VERSION,
    .game_info = &interp_only_game_info,
    .max_players = 2,
    .shader_presets_supported = 1,
    .ingame_launcher = 1,
    .pre_start = desktop_title_prestart,
    .launcher_settings = desktop_title_launcher_settings,
    .rom_catalog = TITLE_ROM_CATALOG,
    .rom_catalog_count = TITLE_ROM_CATALOG_COUNT,
    .codegen_target = "orvane_game",
    .default_output_method = "OpenGL",
};
