// The title's descriptor and hooks, and the titles and identity a
// descriptor gives the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/hash/hash.h"
#include "host/app/desktop_main.h"
#include "host/app/desktop_services.h"
#include "launcher/launcher_services.h"
#include "sha256_hex.h"
#include "test_util.h"
#include "title/title_descriptor.h"

namespace {

// Fixed texts and hooks are compared with literals, while the ROM identity is recomputed from the
// cartridge file on each run, so a rebuilt cartridge needs no new digests here. Hooks are tested
// for presence, not called.
TEST(Title, DescriptorOfThisTitle)
{
    const GameDescriptor &d = title_descriptor;
    EXPECT_STREQ(d.display_name, "Quorvex");
    EXPECT_STREQ(d.window_title, "Quorvex");
    EXPECT_STREQ(d.launcher_title, "");
    EXPECT_STREQ(d.region, "USA");
    EXPECT_STREQ(d.expected_rom_name, "Quorvex - Vantor (USA).sfc");
    EXPECT_STREQ(d.mod_target_id, "quorvex-usa");
    EXPECT_STREQ(d.version, "0.1.1");
    EXPECT_EQ(d.max_players, 2);
    EXPECT_TRUE(d.shader_presets_supported);
    EXPECT_TRUE(d.ingame_launcher);
    EXPECT_FALSE(d.rewind_supported);
    EXPECT_NE(d.pre_start, nullptr);
    EXPECT_NE(d.launcher_settings, nullptr);
    // Unless configured, the dump is the demo cartridge the build assembled:
    // its digests, and one known dump named after it.
    std::vector<uint8_t> demo = testutil::read_file(testutil::rom_path("lorom_ppu_hdma"));
    // An unreadable file must stop the test here, or the digests below would be those of no bytes
    // at all.
    ASSERT_FALSE(demo.empty());
    std::string sha = testutil::sha256_hex(demo);
    // Eight hex digits and the closing NUL. The comparison is by text, so the padding and upper
    // case matter: 0x1a2b3c would have to be stored as "001A2B3C".
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", crc32_buffer(demo.data(), demo.size()));
    EXPECT_EQ(std::string(d.rom_sha256), sha);
    EXPECT_STREQ(d.rom_crc32, crc);
    // Fatal when it fails, because entry 0 is read next.
    ASSERT_EQ(d.rom_catalog_count, 1);
    EXPECT_STREQ(d.rom_catalog[0].name, "Orvane demo cartridge (HDMA gradient)");
    EXPECT_EQ(std::string(d.rom_catalog[0].sha256), sha);
    EXPECT_STREQ(d.rom_catalog[0].crc32, crc);

    const GameInfo *gi = d.game_info;
    ASSERT_NE(gi, nullptr);
    EXPECT_STREQ(gi->title_id, "quorvex");
    EXPECT_STREQ(gi->save_prefix, "save");
    EXPECT_NE(gi->run_frame, nullptr);
    EXPECT_NE(gi->draw, nullptr);
    // This also gives the reset comparison below its force, since two null pointers would compare
    // equal.
    EXPECT_NE(gi->reserved_3, nullptr);
    // A console reset starts the guest again from its reset vector, and
    // states carry where the interpreter goes on.
    EXPECT_EQ(gi->reset, gi->reserved_3);
    EXPECT_NE(gi->state_save, nullptr);
    EXPECT_NE(gi->state_load, nullptr);
    EXPECT_EQ(gi->input_filter, nullptr);
}

TEST(Title, TitlesFromTheDescriptor)
{
    // The sizes set the cut-off lengths expected at the end of this test.
    char win[128], launcher[160];
    desktop_format_titles(&title_descriptor, win, launcher);
    EXPECT_STREQ(win, "Quorvex");
    // The three escaped bytes are one em dash in UTF-8.
    EXPECT_STREQ(launcher, "Quorvex \xE2\x80\x94 Launcher");
    GameDescriptor d{};
    d.display_name = "Demo";
    d.window_title = "";
    d.launcher_title = "Pick a ROM";
    desktop_format_titles(&d, win, launcher);
    EXPECT_STREQ(win, "Demo (Recompiled)");
    EXPECT_STREQ(launcher, "Pick a ROM");
    std::string long_name(300, 'n');
    // The descriptor only borrows this pointer, so long_name has to outlive the call below.
    d.display_name = long_name.c_str();
    d.launcher_title = nullptr;
    desktop_format_titles(&d, win, launcher);
    // 300 letters do not fit: 128 bytes leave room for 127 characters and the NUL, and 160 bytes
    // for 159. With a null launcher title, that text is built from the long name too.
    EXPECT_EQ(std::string(win).size(), 127u);
    EXPECT_EQ(std::string(launcher).size(), 159u);
}

TEST(Title, LauncherSettingsHookAndHostConfiguration)
{
    // The build call below takes no descriptor, so the title has to be set beforehand.
    desktop_set_descriptor(&title_descriptor);
    LauncherPrefs prefs;
    LauncherHostConfig cfg;
    pvs_host_config_build(&prefs, &cfg, "config.ini", 0);
    EXPECT_STREQ(cfg.title, "Quorvex");
    // The region "USA" put in parentheses.
    EXPECT_STREQ(cfg.subtitle, "(USA)");
    EXPECT_EQ(cfg.max_players, 2);
    EXPECT_STREQ(cfg.config_path, "config.ini");
    EXPECT_STREQ(cfg.platform_name, "SUPER NINTENDO");
    EXPECT_STREQ(cfg.shader_help, "Shaders need OpenGL: choosing one switches the renderer to OpenGL.");
    EXPECT_STREQ(cfg.extra_setting_label, "Check for updates on start");
    EXPECT_STREQ(cfg.extra_setting_help, "Look for a newer release on GitHub when the game starts and offer to "
                                         "install it. Save states and settings are kept.");
    EXPECT_EQ(cfg.extra_setting_get, &updater_get_check_on_start);
    EXPECT_EQ(cfg.extra_setting_set, &updater_set_check_on_start);
    EXPECT_EQ(cfg.in_game, 0);
    EXPECT_EQ(cfg.in_game_launcher, 1);
    // The same cfg is filled again, so the null path has to replace the "config.ini" left by the
    // first call.
    pvs_host_config_build(&prefs, &cfg, nullptr, 1);
    EXPECT_EQ(cfg.in_game, 1);
    EXPECT_EQ(cfg.config_path, nullptr);
    // The descriptor is shared by the whole process; clearing it keeps this title out of tests
    // that run later.
    desktop_set_descriptor(nullptr);
}

TEST(Title, IdentityFromAFixturesHashes)
{
    // A descriptor carrying the fixture's identity adds its dump to the list.
    std::vector<uint8_t> rom = testutil::read_file(testutil::rom_path("lorom_basic"));
    const std::string sha = testutil::sha256_hex(rom);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", crc32_buffer(rom.data(), rom.size()));
    // A copy, so the edits below leave the shared title_descriptor as it was. Its hash fields
    // point into sha and crc, which live until the test ends.
    GameDescriptor d = title_descriptor;
    d.rom_sha256 = sha.c_str();
    d.rom_crc32 = crc;
    // With no known dumps listed, the single entry expected below can only come from the identity,
    // its name from the display name and region.
    d.rom_catalog = nullptr;
    d.rom_catalog_count = 0;
    desktop_set_descriptor(&d);
    EXPECT_STREQ(desktop_title_rom_sha256(), sha.c_str());
    EXPECT_STREQ(desktop_title_rom_crc32(), crc);
    const RomCatalogEntry *cat = nullptr;
    ASSERT_EQ(desktop_build_rom_catalog(&d, &cat), 1);
    EXPECT_STREQ(cat[0].name, "Quorvex (USA)");
    EXPECT_STREQ(cat[0].sha256, sha.c_str());
    d.rom_sha256 = "";
    d.rom_crc32 = "";
    desktop_set_descriptor(&d);
    EXPECT_EQ(desktop_title_rom_sha256(), nullptr) << "an empty identity is none";
    desktop_set_descriptor(&title_descriptor);
    EXPECT_STREQ(desktop_title_rom_sha256(), title_descriptor.rom_sha256);
    EXPECT_TRUE(desktop_title_has_ingame_launcher());
    // d and its strings are locals, so no pointer to them may stay set after the test.
    desktop_set_descriptor(nullptr);
}

} // namespace
