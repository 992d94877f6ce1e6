// Runs the launcher with a test host for the settings and save sections:
//   settings_probe <kind> <work folder>
// kinds: "gba" (every display offer, the GBA BIOS row and the solar
// sensor), "psx" (PlayStation BIOS row, memory cards and Quick Mods from a
// fake mod provider), "n64" (Transfer Paks on two ports). Prints
// "result=<action>" on standard output.
#include "launcher/launcher_services.h"
#include "mods/mod_runtime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One row of the fake provider's list. The strings are literals, so the pointers stay valid for
// the whole run; enabled is the one field written after start-up.
struct FakeFeature {
    const char *package, *id, *name, *group;
    int enabled;
};
// Shared by feature_get and feature_enable, and printed by main once run_window returns, so a
// switch made through the provider shows in the features line. Two rows have the package "hud", so
// it takes package and id together to pick one.
FakeFeature g_features[] = {
    {"hud", "clock", "Show the clock", "Display", 1},
    {"hud", "meter", "Boost meter", "Display", 0},
    {"audio", "remix", "Remixed music", "Audio", 0},
};

int feature_count(void *)
{
    // Has to equal the number of rows in g_features; the index check in feature_get and the three
    // values main prints rely on the same number.
    return 3;
}

int feature_get(void *, int32_t index, ModFeatureInfo *out)
{
    // Index -1 or 3 answers 0 and leaves out untouched.
    if (index < 0 || index > 2)
        return 0;
    const FakeFeature &f = g_features[index];
    std::snprintf(out->package_id, sizeof out->package_id, "%s", f.package);
    std::snprintf(out->feature_id, sizeof out->feature_id, "%s", f.id);
    std::snprintf(out->feature_name, sizeof out->feature_name, "%s", f.name);
    std::snprintf(out->group, sizeof out->group, "%s", f.group);
    out->enabled = f.enabled;
    out->quick_mods = 1;
    return 1;
}

int feature_enable(void *, const char *package, const char *id, int32_t on)
{
    // Any non-zero value is stored as 1. Enabling "hud" and "meter" changes the second row alone,
    // so main prints features=1,1,0 instead of 1,0,0.
    for (FakeFeature &f : g_features)
        if (!std::strcmp(f.package, package) && !std::strcmp(f.id, id))
            f.enabled = on != 0;
    return 1;
}

const char *const kResolutions[] = {"Native (1x)", "2x", "3x", "Match display"};
// Runs parallel to kResolutions: "2x" is 2 and "Match display" is 0. A new entry needs its partner
// in the other array and a higher internal_resolution_count in main.
const int32_t kResolutionValues[] = {1, 2, 3, 0};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: settings_probe gba|psx|n64 <folder>\n");
        return 2;
    }
    std::string kind = argv[1], folder = argv[2];
    LauncherPrefs prefs{};
    LauncherHostConfig host{};
    host.title = "Probe Game";
    host.host_keeps_paths = 1;
    // Static storage keeps the table alive as long as the host may point to it, and the slots that
    // psx does not set stay null.
    static ModProviderTable provider{};
    std::string card = folder + "/slot1.mcd", cart = folder + "/pocket.gb";
    if (kind == "gba") {
        host.platform_name = "GAME BOY ADVANCE";
        host.window_width_offered = 1;
        host.internal_resolution_offered = 1;
        host.internal_resolution_labels = kResolutions;
        host.internal_resolution_values = kResolutionValues;
        host.internal_resolution_count = 4;
        host.antialiasing_offered = 1;
        host.fmv_filter_offered = 1;
        host.scanlines_offered = 1;
        host.rewind_offered = 1;
        host.vsync_offered = 1;
        host.run_ahead_offered = 1;
        host.bios_offered = 1;
        host.solar_offered = 1;
        prefs.scanlines = 1;
        prefs.scanline_strength = 40;
        prefs.solar_live = 1;
        prefs.audio_rate = 48000;
        prefs.volume = 80;
    } else if (kind == "psx") {
        host.platform_name = "PLAYSTATION";
        host.bios_offered = 1;
        host.quick_mods_offered = 1;
        provider.feature_count = feature_count;
        provider.feature_get = feature_get;
        provider.feature_enable = feature_enable;
        host.mod_provider = &provider;
        std::snprintf(prefs.memcard_path[0], sizeof prefs.memcard_path[0], "%s", card.c_str());
        prefs.memcard_enabled[0] = 1;
    } else if (kind == "n64") {
        host.platform_name = "NINTENDO 64";
        host.tpak_offered = 1;
        host.max_players = 2;
        host.pak_count = 2;
        std::snprintf(prefs.tpak_rom_path[0], sizeof prefs.tpak_rom_path[0], "%s", cart.c_str());
        // Both ports start in state 1, but only port 0 has a cartridge path; the path of port 1
        // stays empty from prefs{}.
        prefs.tpak_state[0] = 1;
        prefs.tpak_state[1] = 1;
    } else {
        // An unknown kind ends with the same code as missing arguments, before run_window is
        // called.
        return 2;
    }
    char out[1024] = "";
    int r = run_window("Probe", &prefs, &host, ".", nullptr, out, int(sizeof out));
    std::printf("result=%d\n", r);
    // Printed for every kind, so the output has the same three lines whichever sections were
    // offered.
    std::printf("tpak_state=%d,%d\n", prefs.tpak_state[0], prefs.tpak_state[1]);
    std::printf("features=%d,%d,%d\n", g_features[0].enabled, g_features[1].enabled, g_features[2].enabled);
    return 0;
}
