// Building the launcher's records from the loaded settings and the title
// descriptor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_mod_provider.h"
#include "launcher/host_config.h"
#include "launcher/launcher_model.h"
#include "launcher_fixture.h"

namespace {

using launchertest::LauncherTest;

// What the game runs: a file without WindowScale (0) opens the window at
// the desktop main's scale, 3; every player's deadzone is the percentage of
// GamepadDeadzone ((raw x 100 + 16,383) / 32,767), player 2's its own
// DeadzoneP2 when a file gives it.
TEST_F(LauncherTest, BuildTakesTheLoadedSettings)
{
    // The first row of fields is what the settings hold, the second what the launcher must show. A
    // deadzone_p2 of -1 means none was given, while 0 is a real value: the last case expects 0 for
    // player 2 and 30 for the others. DeadzoneP2 is a percentage already and is not converted.
    struct Case {
        int window_scale, deadzone, deadzone_p2, vsync;
        int want_scale, want_deadzone, want_p2, want_vsync;
    } cases[] = {
        {0, 3277, -1, 2, 3, 10, 10, 3},
        {3, 32767, -1, 0, 3, 100, 100, 2},
        {5, 0, 35, 1, 5, 0, 35, 1},
        {1, 9830, 0, 1, 1, 30, 0, 1},
    };
    // The divisions cut off the fraction after the half is added: 3277 gives 344,083 / 32,767 =
    // 10, 9830 gives 999,383 / 32,767 = 30, and the full 32,767 gives exactly 100. For vsync, the
    // setting's 0, 1 and 2 become the launcher's 2, 1 and 3.
    for (const Case &c : cases) {
        g_config.window_scale = (uint8_t)c.window_scale;
        g_config.gamepad_deadzone = c.deadzone;
        g_config.deadzone_p2 = c.deadzone_p2;
        g_config.vsync = (uint8_t)c.vsync;
        pvs_host_config_build(&prefs_, &host_, "config.ini", 0);
        EXPECT_EQ(prefs_.window_scale, c.want_scale);
        // Index 1 is player 2, the one player with a deadzone setting of its own.
        for (int p = 0; p < 8; p++)
            EXPECT_EQ(prefs_.deadzone[p], p == 1 ? c.want_p2 : c.want_deadzone) << "player " << p + 1;
        EXPECT_EQ(prefs_.vsync, c.want_vsync);
    }
    // g_config outlives the test, so the override goes back to "not given".
    g_config.deadzone_p2 = -1;
}

TEST_F(LauncherTest, BuildPlayerCountAndSubtitle)
{
    // A title that names no player count, or a negative one, still gets one player.
    for (int count : {0, -3}) {
        desc_.max_players = count;
        pvs_host_config_build(&prefs_, &host_, nullptr, 0);
        EXPECT_EQ(host_.max_players, 1) << count;
    }
    desc_.max_players = 4;
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(host_.max_players, 4);
    EXPECT_STREQ(host_.title, "Fake Game");
    EXPECT_STREQ(host_.subtitle, "(USA)");
    EXPECT_STREQ(host_.platform_name, "SUPER NINTENDO");
    EXPECT_STREQ(host_.media_word, "ROM");
    EXPECT_EQ(host_.platform_key, nullptr);
    // An empty region gives a null subtitle, not an empty string, so a page has to test the
    // pointer before using it.
    desc_.region = "";
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(host_.subtitle, nullptr);
}

TEST_F(LauncherTest, BuildInputSources)
{
    // Sources are 0 for none, 1 for keyboard and 2 for gamepad. Without a given source the switch
    // decides: on means gamepad. Off means keyboard for player 1 but none for player 4.
    g_config.enable_gamepad[0] = false;
    g_config.enable_gamepad[1] = true;
    g_config.enable_gamepad[2] = true;
    g_config.enable_gamepad[3] = false;
    // A given source is taken as it stands, whatever the gamepad switch says.
    g_config.source[4] = 1;
    g_config.source_given[4] = true;
    g_config.source[2] = 0; // not given: the gamepad switch decides
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(prefs_.source[0], 1);
    EXPECT_EQ(prefs_.source[1], 2);
    EXPECT_EQ(prefs_.source[2], 2);
    EXPECT_EQ(prefs_.source[3], 0);
    EXPECT_EQ(prefs_.source[4], 1);
    // Flipping the switch alone moves player 1 from keyboard to gamepad on the next build, as no
    // source was given.
    g_config.enable_gamepad[0] = true;
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(prefs_.source[0], 2);
}

TEST_F(LauncherTest, SupportedFlagsFollowTheDescriptorDigestOrSha1List)
{
    // Upper case here and lower case in the catalog: the digests must compare without regard to
    // case. The SHA-256 below mixes its cases for the same reason.
    static const char *const kSha1[] = {"ABCDEF0123456789ABCDEF0123456789ABCDEF01"};
    static const RomCatalogEntry kCatalog[] = {
        {"Good", "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF", "1111", "AAAAAAAA", nullptr},
        {"Sha1 match", "ffff", "abcdef0123456789abcdef0123456789abcdef01", "BBBBBBBB", "note"},
        {"Neither", "", "", "", nullptr},
    };
    std::string sha64 = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
    // A digest of exactly 64 digits decides alone, so the entry on the SHA-1 list is then
    // unsupported. With 63 or 65 digits it is not used at all, not even as a prefix, and the SHA-1
    // list decides instead.
    struct Case {
        std::string sha;
        int good, sha1, neither;
    } cases[] = {
        {sha64, 1, 0, 0},
        {sha64.substr(0, 63), 0, 1, 0},
        {sha64 + "0", 0, 1, 0},
    };
    desc_.rom_catalog = kCatalog;
    desc_.rom_catalog_count = 3;
    desc_.accepted_sha1 = kSha1;
    desc_.accepted_sha1_count = 1;
    // Taken by reference: rom_sha256 gets a pointer into c.sha, and the string in the array lives
    // on after the iteration.
    for (const Case &c : cases) {
        desc_.rom_sha256 = c.sha.c_str();
        use_descriptor();
        pvs_host_config_build(&prefs_, &host_, nullptr, 0);
        // Guards the three indexed reads below.
        ASSERT_GE(host_.known_dump_count, 3) << c.sha.size();
        EXPECT_EQ(host_.known_dumps[0].supported, c.good) << c.sha.size();
        EXPECT_EQ(host_.known_dumps[1].supported, c.sha1) << c.sha.size();
        EXPECT_EQ(host_.known_dumps[2].supported, c.neither) << c.sha.size();
        EXPECT_STREQ(host_.known_dumps[1].note, "note");
        EXPECT_EQ(host_.sha1_count, 1);
    }
    // accepted_sha1_count is still 1 here, but a null list counts as empty, so the host gets a
    // count of 0. With no usable digest either, no entry matches.
    desc_.accepted_sha1 = nullptr;
    desc_.rom_sha256 = "";
    use_descriptor();
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(host_.known_dumps[1].supported, 0);
    EXPECT_EQ(host_.sha1_count, 0);
}

TEST_F(LauncherTest, SecondBuildReplacesTheKnownDumpTable)
{
    static const RomCatalogEntry kCatalog[] = {{"One", "", "", "", nullptr}, {"Two", "", "", "", nullptr}};
    desc_.rom_catalog = kCatalog;
    desc_.rom_catalog_count = 2;
    use_descriptor();
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    ASSERT_EQ(host_.known_dump_count, 2);
    // A second, separate record. After this build the test reads the table through second alone
    // and no longer through host_.
    LauncherHostConfig second{};
    pvs_host_config_build(&prefs_, &second, nullptr, 0);
    ASSERT_EQ(second.known_dump_count, 2);
    EXPECT_STREQ(second.known_dumps[1].name, "Two");
    // A title without a catalog gets a null table and a count of 0, replacing what the earlier
    // build left in second.
    desc_.rom_catalog = nullptr;
    desc_.rom_catalog_count = 0;
    use_descriptor();
    pvs_host_config_build(&prefs_, &second, nullptr, 0);
    EXPECT_EQ(second.known_dumps, nullptr);
    EXPECT_EQ(second.known_dump_count, 0);
}

TEST_F(LauncherTest, BuildOffersAndHooks)
{
    desc_.display_aspect_offered = 1;
    desc_.shader_presets_supported = 1;
    desc_.launcher_value1 = 0;
    desc_.launcher_value2 = 1;
    desc_.rewind_supported = 1;
    // Outside the three built-in aspect options, so the launcher falls back to the first one.
    g_config.display_aspect = 7;
    g_config.rewind_enabled = true;
    g_config.rewind_depth = 100;
    g_config.rewind_interval = 4;
    // The shader path reaches prefs_.shader_path through the settings, as the rewind values above
    // do. The depth of 100 arrives as rewind_buffer.
    config_set_shader("shaders/crt.glslp");
    pvs_host_config_build(&prefs_, &host_, "cfg.ini", 0);
    EXPECT_EQ(prefs_.aspect, 0);
    EXPECT_EQ(host_.display_aspect_offered, 1);
    // An assert, because the next line indexes the options.
    ASSERT_EQ(host_.aspect_option_count, 3);
    EXPECT_STREQ(host_.aspect_options[1], "8:7 (Square pixels)");
    EXPECT_STREQ(host_.aspect_label, "Display aspect");
    EXPECT_EQ(host_.rom_header_ok, 0);
    EXPECT_EQ(host_.msu1_offered, 1);
    EXPECT_EQ(host_.shaders_offered, 1);
    EXPECT_STREQ(prefs_.shader_path, "shaders/crt.glslp");
    EXPECT_EQ(prefs_.rewind_enabled, 1);
    EXPECT_EQ(prefs_.rewind_buffer, 100);
    EXPECT_EQ(prefs_.rewind_interval, 4);
    EXPECT_EQ(host_.rewind_offered, 1);
    EXPECT_EQ(host_.frame_blend_offered, 1);
    EXPECT_EQ(host_.run_ahead_offered, 1);
    EXPECT_EQ(host_.vsync_offered, 1);
    EXPECT_EQ(host_.renderer_offered, 1);
    // A lower bound, as the number of renderers may differ; only index 1 has a fixed label.
    EXPECT_GE(host_.renderer_count, 2);
    EXPECT_STREQ(host_.renderer_labels[1], "OpenGL");
    EXPECT_EQ(host_.describe_cb, &pvs_host_describe_file_thunk);
    EXPECT_NE(std::strstr(host_.rom_help, "Headered (.smc)"), nullptr);
    EXPECT_STREQ(host_.config_path, "cfg.ini");

    static const char *const kOwn[] = {"Wide", "Narrow"};
    desc_.aspect_options = kOwn;
    desc_.aspect_option_count = 2;
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    // Compares the pointers: the title's own list is handed on, not copied. It also replaces the
    // built-in display aspect choice, which is no longer offered even though the descriptor still
    // asks for it, and the label changes with it.
    EXPECT_EQ(host_.aspect_options, kOwn);
    EXPECT_STREQ(host_.aspect_label, "Aspect ratio");
    EXPECT_EQ(host_.display_aspect_offered, 0);
}

TEST_F(LauncherTest, ModProviderFromTheTitleHookAndNoCallsAtBuild)
{
    // Static, because the hook is a plain function pointer and its lambda cannot capture. Pointing
    // it at another provider changes what the same hook returns.
    static testutil::FakeModProvider *fake;
    testutil::FakeModProvider filled;
    fake = &filled;
    desc_.mod_provider = [] { return fake->table(); };
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(host_.mod_provider, filled.table());
    LauncherModel *m = new LauncherModel;
    pvs_model_init(m, &prefs_, &host_, nullptr);
    EXPECT_EQ(m->mod_provider, filled.table());
    // Building the records and starting the model only pass the table on; neither calls into the
    // provider.
    EXPECT_TRUE(filled.calls().empty());

    testutil::FakeModProvider empty(false);
    fake = &empty;
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    // Starting the same model again must replace the provider it held before.
    pvs_model_init(m, &prefs_, &host_, nullptr);
    EXPECT_EQ(m->mod_provider, empty.table());
    EXPECT_TRUE(empty.calls().empty());
    delete m;

    // Without a hook and without an active mod runtime there is none.
    desc_.mod_provider = nullptr;
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(host_.mod_provider, nullptr);
}

TEST_F(LauncherTest, TitleHookRunsLastAndInGameLeavesTheSaveOut)
{
    // Static for the lambda, which cannot capture. It is set to 0 separately because a static
    // keeps its value when the test is repeated in one process.
    static int calls;
    calls = 0;
    desc_.launcher_data = "saves/save.srm";
    desc_.launcher_settings = [](LauncherHostConfig *c) {
        calls++;
        // Runs after the builder set its own fields.
        EXPECT_STREQ(c->platform_name, "SUPER NINTENDO");
        c->extra_setting_label = "Extra";
    };
    pvs_host_config_build(&prefs_, &host_, nullptr, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(host_.extra_setting_label, "Extra");
    EXPECT_STREQ(host_.battery_save_path, "saves/save.srm");
    // The last argument says that the launcher is open over a running game. The save path is then
    // left null, though the descriptor still names one.
    pvs_host_config_build(&prefs_, &host_, nullptr, 1);
    EXPECT_EQ(host_.battery_save_path, nullptr);
    EXPECT_EQ(host_.in_game, 1);
}

} // namespace
