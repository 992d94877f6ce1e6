// Building the launcher model: every preference brought into range.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "launcher/console_profiles.h"
#include "launcher/launcher_model.h"
#include "launcher/model_internal.h"

namespace {

// Collects a host configuration and preferences, both zeroed at first, and builds a model from
// them. Fill the two, call build(), then read the outcome in the model's own prefs; the input
// prefs are not where the corrected values are checked. build(false) passes a null host.
struct ModelBuild {
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    LauncherHostConfig host{};
    LauncherPrefs prefs{};
    LauncherModel &build(bool with_host = true)
    {
        pvs_model_init(m.get(), &prefs, with_host ? &host : nullptr, nullptr);
        return *m;
    }
};

TEST(LauncherModel, WithoutHostConfiguration)
{
    auto m = std::make_unique<LauncherModel>();
    // The model starts full of rubbish, so each default checked below must have been written by
    // the initialisation and can't be left over from zeroed memory.
    std::memset(m.get(), 0x5A, sizeof *m);
    pvs_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_STREQ(m->title, "Unknown Game");
    EXPECT_STREQ(m->subtitle, "");
    EXPECT_STREQ(m->media_word, "ROM");
    EXPECT_EQ(m->max_players, 2);
    EXPECT_EQ(m->shortcut_chord_index, -1);
    ASSERT_NE(m->profile, nullptr);
    EXPECT_STREQ(m->profile->id, "snes");
    EXPECT_EQ(m->page, 0);
    EXPECT_EQ(m->action, 0);
    EXPECT_EQ(m->setup_step, 1);
    EXPECT_EQ(m->toolchain_present, 1);
    EXPECT_EQ(m->job_fraction, -1.0f);
    EXPECT_EQ(m->disc_current, -1);
    EXPECT_EQ(m->prefs.rewind_buffer, 50);
    EXPECT_EQ(m->prefs.rewind_interval, 15);
    // The labels are sampled at both ends, for player 0 and player 7, to show that all eight rows
    // are filled even though max_players is 2.
    EXPECT_STREQ(m->key_label[0][0], "Up");
    EXPECT_STREQ(m->key_label[7][11], "RShift");
    EXPECT_STREQ(m->pad_label[3][5], "(unbound)");
    EXPECT_STREQ(m->hotkey_label[0], "");
    EXPECT_STREQ(m->preferred_port, "7777");
    EXPECT_STREQ(m->lan_ip, "Detecting...");
    EXPECT_EQ(m->selected_lobby, -1);
    EXPECT_EQ(m->input_delay, 6);
    EXPECT_EQ(m->input_prediction, 10);
    EXPECT_EQ(m->rollback, 1);
}

// A host count of 0 means unset and becomes 2. The count is then held between 1 and what the
// console allows: PLAYSTATION turns 12 into 8 and -5 into 1, while SUPER NINTENDO cuts 8 to 2 and
// GAME BOY cuts 4 to 1.
TEST(LauncherModel, PlayerCountsAndProfileLimit)
{
    struct Case {
        const char *platform;
        int host_players, want;
    } cases[] = {
        {"SUPER NINTENDO", 8, 2}, {"SUPER NINTENDO", 0, 2}, {"PLAYSTATION", 0, 2},
        {"PLAYSTATION", 12, 8},   {"PLAYSTATION", -5, 1},   {"GAME BOY", 4, 1},
    };
    for (const Case &c : cases) {
        ModelBuild b;
        b.host.platform_name = c.platform;
        b.host.max_players = c.host_players;
        EXPECT_EQ(b.build().max_players, c.want) << c.platform << " " << c.host_players;
    }
}

TEST(LauncherModel, RangesOfThePreferences)
{
    ModelBuild b;
    // These two don't move to a nearest limit: 30 and 75 are replaced by 15 and 50, the same
    // values a model built without preferences gets.
    b.prefs.rewind_interval = 30;
    b.prefs.rewind_buffer = 75;
    b.host.run_ahead_offered = 1;
    b.prefs.run_ahead = 9;
    b.host.vsync_offered = 1;
    b.prefs.vsync = 7;
    b.host.window_width_offered = 1;
    b.prefs.window_width = 1000;
    b.host.fmv_filter_offered = 1;
    b.prefs.fmv_filter = 0;
    // The host's bounds are repaired along with the speed. A minimum of 0 becomes 2, a maximum of
    // -1 is lifted to that minimum, and the speed of 0 then lands on 2, the one value left. A
    // scale of 5000 falls back to 1.
    b.prefs.fast_forward_speed = 0;
    b.host.fast_forward_min = 0;
    b.host.fast_forward_max = -1;
    b.host.fast_forward_scale = 5000;
    // The session, the widescreen lock, the patch switch and the launch source path set below
    // don't carry over into a new model: all four come out cleared. The card switches are
    // normalised instead, slot 0 from 0 to 1 and slot 1 from -3 to 0.
    b.prefs.netplay_session.valid = 1;
    b.prefs.memcard_enabled[0] = 0;
    b.prefs.memcard_enabled[1] = -3;
    b.prefs.widescreen_lock = 1;
    b.prefs.patch_enabled = 1;
    b.prefs.launch_source_path[0] = 'x';
    LauncherModel &m = b.build();
    EXPECT_EQ(m.prefs.rewind_interval, 15);
    EXPECT_EQ(m.prefs.rewind_buffer, 50);
    EXPECT_EQ(m.prefs.run_ahead, 4);
    EXPECT_EQ(m.prefs.vsync, 1);
    EXPECT_EQ(m.prefs.window_width, 960);
    EXPECT_EQ(m.prefs.fmv_filter, 4);
    EXPECT_EQ(m.fast_forward_min, 2);
    EXPECT_EQ(m.fast_forward_max, 2);
    EXPECT_EQ(m.fast_forward_scale, 1);
    EXPECT_EQ(m.prefs.fast_forward_speed, 2);
    EXPECT_EQ(m.prefs.netplay_session.valid, 0);
    EXPECT_EQ(m.prefs.memcard_enabled[0], 1);
    EXPECT_EQ(m.prefs.memcard_enabled[1], 0);
    EXPECT_EQ(m.prefs.widescreen_lock, 0);
    EXPECT_EQ(m.prefs.patch_enabled, 0);
    EXPECT_STREQ(m.prefs.launch_source_path, "");
}

// Counting stops at the first entry without a path. Entry 3 has none, so the count is 2 and entry
// 4 is ignored although it has one. Disc number 9 is beyond the set and selects the last counted
// entry, index 1.
TEST(LauncherModel, DiscSetCountsLeadingEntriesWithPaths)
{
    static const DiscSetEntry kDiscs[] = {{1, "", "a.cue"}, {2, "", "b.cue"}, {3, "", ""}, {4, "", "d.cue"}};
    ModelBuild b;
    b.host.disc_set = kDiscs;
    b.host.disc_count = 4;
    b.prefs.disc_number = 9;
    LauncherModel &m = b.build();
    EXPECT_EQ(m.disc_count, 2);
    // Compares pointers: the model refers to the host's array and makes no copy, so the array has
    // to outlive the model.
    EXPECT_EQ(m.disc_set, kDiscs);
    EXPECT_EQ(m.disc_current, 1);
    ModelBuild none;
    static const DiscSetEntry kEmpty[] = {{1, "", ""}};
    none.host.disc_set = kEmpty;
    none.host.disc_count = 1;
    // With no usable entry the set is dropped altogether, so other code can test the pointer
    // alone.
    EXPECT_EQ(none.build().disc_set, nullptr);
    EXPECT_EQ(none.m->disc_current, -1);
}

TEST(LauncherModel, AspectFollowsTheMask)
{
    struct Case {
        // Bit n of the mask permits aspect n. A choice that isn't permitted moves to the highest
        // permitted one: mask 0x6 permits 1 and 2, so 5 becomes 2, and mask 0x2 turns 2 into 1. A
        // mask of 0 restricts nothing here.
        int mask, aspect, want;
    } cases[] = {{0x2, 2, 1}, {0x4, 2, 2}, {0x1, 2, 0}, {0x6, 5, 2}, {0, 2, 2}};
    for (const Case &c : cases) {
        ModelBuild b;
        b.host.aspect_mask = c.mask;
        b.prefs.aspect = c.aspect;
        EXPECT_EQ(b.build().prefs.aspect, c.want) << c.mask;
    }
    static const char *const kTable[] = {"A", "B"};
    ModelBuild t;
    t.host.aspect_options = kTable;
    t.host.aspect_option_count = 2;
    // Mask 0x4 would permit aspect 2, but a table of names takes its place: with two entries the
    // last valid index is 1.
    t.host.aspect_mask = 0x4;
    t.prefs.aspect = 2;
    EXPECT_EQ(t.build().prefs.aspect, 1);
}

// With steps offered, the first deadzone is fitted to the scale, 37 to 35 and 80 to the limit of
// 50, and the second takes the first one's result whatever it held. The third is left alone, and
// without the offer 37 stays 37.
TEST(LauncherModel, DeadzoneSteps)
{
    struct Case {
        int in, want;
    } cases[] = {{37, 35}, {80, 50}, {-3, 0}, {50, 50}};
    for (const Case &c : cases) {
        ModelBuild b;
        b.host.deadzone_steps = 1;
        b.prefs.deadzone[0] = c.in;
        b.prefs.deadzone[1] = 99;
        b.prefs.deadzone[2] = 77;
        LauncherModel &m = b.build();
        EXPECT_EQ(m.prefs.deadzone[0], c.want) << c.in;
        EXPECT_EQ(m.prefs.deadzone[1], c.want) << c.in;
        EXPECT_EQ(m.prefs.deadzone[2], 77);
    }
    ModelBuild off;
    off.prefs.deadzone[0] = 37;
    EXPECT_EQ(off.build().prefs.deadzone[0], 37);
}

// A sensitivity of 0 is treated as settings that were never written: the mouse defaults are filled
// in and player 1 moves from source 2 to 1. The second build has a sensitivity of 3.0, so it is
// merely limited to 0.5 and the source is kept.
TEST(LauncherModel, FirstRunMouse)
{
    ModelBuild b;
    b.host.mouse_offered = 1;
    b.prefs.source[0] = 2;
    LauncherModel &m = b.build();
    EXPECT_EQ(m.prefs.source[0], 1);
    EXPECT_EQ(m.prefs.mouse_enabled, 1);
    EXPECT_FLOAT_EQ(m.prefs.mouse_sensitivity, 0.06f);
    EXPECT_EQ(m.prefs.mouse_invert_x, 0);
    EXPECT_EQ(m.prefs.mouse_invert_y, 1);
    EXPECT_EQ(m.prefs.mouse_button[0], 0);
    EXPECT_EQ(m.prefs.mouse_button[1], 2);
    EXPECT_EQ(m.prefs.mouse_button[2], -1);
    ModelBuild high;
    high.host.mouse_offered = 1;
    high.prefs.mouse_sensitivity = 3.0f;
    high.prefs.source[0] = 2;
    EXPECT_FLOAT_EQ(high.build().prefs.mouse_sensitivity, 0.5f);
    EXPECT_EQ(high.m->prefs.source[0], 2);
}

TEST(LauncherModel, ShortcutChordIndexAndDefaults)
{
    // Eight entries, the most shortcuts a model takes, so a host count of 12 must be cut before
    // these tables are read.
    static const int32_t kKeys[8] = {43, 44, 0, 0, 0, 0, 0, 0};
    static const int32_t kPads[8] = {109, 1, 0, 0, 0, 0, 0, 0};
    struct Case {
        // The host numbers the chord from 1, with 0 for none, and the model stores it from 0 with
        // -1 for none: 2 becomes 1. The count is limited to 8 before the comparison, so 9 out of
        // 12 is refused while 8 out of 12 gives 7.
        int count, chord, want;
    } cases[] = {{2, 0, -1}, {2, 3, -1}, {2, 2, 1}, {2, 1, 0}, {12, 9, -1}, {12, 8, 7}};
    for (const Case &c : cases) {
        ModelBuild b;
        b.host.shortcut_count = c.count;
        b.host.shortcut_chord_index = c.chord;
        b.host.shortcut_key_defaults = kKeys;
        b.host.shortcut_pad_defaults = kPads;
        // A binding the player already has must survive: entry 1 stays 60 and doesn't take the
        // default 44, while the empty entry 0 takes 43.
        b.prefs.shortcut_key[1] = 60;
        LauncherModel &m = b.build();
        EXPECT_EQ(m.shortcut_chord_index, c.want) << c.count << "/" << c.chord;
        EXPECT_EQ(m.shortcut_count, c.count > 8 ? 8 : c.count);
        EXPECT_EQ(m.prefs.shortcut_key[0], 43);
        EXPECT_EQ(m.prefs.shortcut_key[1], 60);
        EXPECT_EQ(m.prefs.shortcut_pad[0], 109);
    }
}

// Without codegen_offered the model drops the preparation title, the toolchain offer and its
// check, even though the host filled them in. The status text for pgo isn't tied to the offer and
// is kept.
TEST(LauncherModel, CodeGenerationEntriesNeedTheOffer)
{
    ModelBuild b;
    b.host.prepare_step_title = "Generate";
    b.host.toolchain_offered = 1;
    b.host.pgo_status_text = "Optimising";
    b.host.toolchain_check_cb = [] { return 1; };
    LauncherModel &m = b.build();
    EXPECT_EQ(m.prepare_step_title, nullptr);
    EXPECT_EQ(m.toolchain_offered, 0);
    EXPECT_EQ(m.toolchain_check_cb, nullptr);
    EXPECT_STREQ(m.pgo_status_text, "Optimising");
    EXPECT_EQ(m.setup_flow_open, 0);

    // Offered: with no file chosen the setup opens; the toolchain is found.
    ModelBuild g;
    g.host.codegen_offered = 1;
    g.host.toolchain_offered = 1;
    g.host.prepare_step_title = "Generate";
    g.host.toolchain_check_cb = [] { return 1; };
    LauncherModel &gm = g.build();
    EXPECT_STREQ(gm.prepare_step_title, "Generate");
    EXPECT_EQ(gm.setup_flow_open, 1);
    EXPECT_EQ(gm.toolchain_present, 1);
    EXPECT_EQ(gm.setup_step, 1);

    ModelBuild missing;
    missing.host.codegen_offered = 1;
    missing.host.toolchain_offered = 1;
    // A check that returns 0 puts the setup at step 0 where a found toolchain starts it at step 1,
    // and the host's message is shown as the job title.
    missing.host.toolchain_check_cb = [] { return 0; };
    missing.host.toolchain_missing_text_cb = []() -> const char * { return "No toolchain"; };
    LauncherModel &mm = missing.build();
    EXPECT_EQ(mm.toolchain_present, 0);
    EXPECT_EQ(mm.setup_step, 0);
    EXPECT_STREQ(mm.job_title, "No toolchain");
}

// The settings recover in different ways. Resolution and texture filter hold a value from the
// host's list and not an index, so the unlisted 7 and 5 fall back to the first entries, 1 and 10.
// The renderer is an index, and 9 is limited to 2, the last of three.
TEST(LauncherModel, VideoRanges)
{
    static const char *const kResLabels[] = {"1x", "2x"};
    static const int32_t kResValues[] = {1, 2};
    static const char *const kTexLabels[] = {"Nearest", "Bilinear"};
    static const int32_t kTexValues[] = {10, 20};
    static const char *const kRenderers[] = {"Auto", "Vulkan", "OpenGL 3.3"};
    ModelBuild b;
    b.host.internal_resolution_offered = 1;
    b.host.internal_resolution_labels = kResLabels;
    b.host.internal_resolution_values = kResValues;
    b.host.internal_resolution_count = 2;
    b.prefs.internal_resolution = 7;
    b.prefs.supersampling = -2;
    b.host.texture_filter_offered = 1;
    b.host.texture_filter_labels = kTexLabels;
    b.host.texture_filter_values = kTexValues;
    b.host.texture_filter_count = 2;
    b.prefs.texture_filter = 5;
    b.host.renderer_offered = 1;
    b.host.renderer_labels = kRenderers;
    b.host.renderer_count = 3;
    b.prefs.renderer = 9;
    b.host.screen_model_offered = 1;
    b.host.platform_name = "GAME BOY";
    b.prefs.screen_model = 12;
    b.host.presentation_target_offered = 1;
    b.prefs.presentation_target = 100;
    LauncherModel &m = b.build();
    EXPECT_EQ(m.prefs.internal_resolution, 1);
    EXPECT_EQ(m.prefs.supersampling, 1);
    EXPECT_EQ(m.prefs.texture_filter, 10);
    EXPECT_EQ(m.prefs.renderer, 2);
    EXPECT_EQ(m.prefs.screen_model, 6);
    EXPECT_EQ(m.prefs.presentation_target, 0);

    static const char *const kIds[] = {"auto", "opengl"};
    ModelBuild ids;
    ids.host.renderer_offered = 1;
    ids.host.renderer_ids = kIds;
    ids.host.renderer_count = 2;
    // The saved name outranks the saved index: "opengl" is found at position 1, and the index 0
    // set below is replaced.
    std::strcpy(ids.prefs.renderer_name, "opengl");
    ids.prefs.renderer = 0;
    EXPECT_EQ(ids.build().prefs.renderer, 1);
    EXPECT_STREQ(ids.m->prefs.renderer_name, "opengl");
}

// Three sources for a controller type. Where the console has its own list, an unknown type such as
// 5 becomes 0. Where it has none, the type follows the input source, 1 giving 2 and 2 giving 1.
// When the host doesn't ask for a list, its default is used for the player, with 9 limited to 2.
TEST(LauncherModel, ControllerTypes)
{
    ModelBuild listed;
    listed.host.platform_name = "SEGA GENESIS";
    listed.host.controller_types_offered = 1;
    listed.host.controller_types_listed = 1;
    listed.prefs.controller_type[0] = 1;
    listed.prefs.controller_type[1] = 5;
    LauncherModel &m = listed.build();
    EXPECT_EQ(m.prefs.controller_type[0], 1);
    EXPECT_EQ(m.prefs.controller_type[1], 0);
    EXPECT_EQ(m.prefs.profile_level, 8);

    ModelBuild nolist;
    nolist.host.platform_name = "PLAYSTATION";
    nolist.host.controller_types_offered = 1;
    nolist.host.controller_types_listed = 1;
    nolist.prefs.source[0] = 1;
    nolist.prefs.source[1] = 2;
    LauncherModel &n = nolist.build();
    EXPECT_EQ(n.prefs.controller_type[0], 2);
    EXPECT_EQ(n.prefs.controller_type[1], 1);

    ModelBuild fixed;
    fixed.host.controller_types_offered = 1;
    fixed.host.default_controller_type = 9;
    fixed.prefs.controller_type[3] = 1;
    EXPECT_EQ(fixed.build().prefs.controller_type[3], 2);
}

// Restored defaults pass through the same correction as loaded preferences: the host's 30, 0 and 7
// arrive as 15, 50 and 4. Exporting to a null target must be harmless.
TEST(LauncherModel, ExportAndRestoreDefaults)
{
    LauncherPrefs defaults{};
    defaults.volume = 70;
    defaults.rewind_interval = 30;
    defaults.rewind_buffer = 0;
    defaults.run_ahead = 7;
    ModelBuild b;
    b.host.host_default_prefs = &defaults;
    b.prefs.volume = 20;
    LauncherModel &m = b.build();
    EXPECT_EQ(m.host_defaults_present, 1);
    m.popup_restore_defaults = 1;
    pvs_restore_defaults(&m);
    EXPECT_EQ(m.prefs.volume, 70);
    EXPECT_EQ(m.prefs.rewind_interval, 15);
    EXPECT_EQ(m.prefs.rewind_buffer, 50);
    EXPECT_EQ(m.prefs.run_ahead, 4);
    EXPECT_EQ(m.popup_restore_defaults, 0);
    LauncherPrefs out{};
    pvs_model_export_prefs(&m, &out);
    EXPECT_EQ(out.volume, 70);
    pvs_model_export_prefs(&m, nullptr);

    ModelBuild none;
    none.prefs.volume = 20;
    LauncherModel &n = none.build();
    // Without host defaults the restore does nothing at all: the volume stays and so does the
    // popup flag, which shows that the call returned before its usual clean-up.
    n.popup_restore_defaults = 1;
    pvs_restore_defaults(&n);
    EXPECT_EQ(n.prefs.volume, 20);
    EXPECT_EQ(n.popup_restore_defaults, 1);
}

} // namespace

// The region row shows the region the host names without the brackets the
// subtitle wraps it in; a subtitle written another way is shown as it is.
TEST(LauncherModel, RegionTextDropsTheSubtitlesBrackets)
{
    // A single outer pair is removed, and only when both brackets are there: "((J))" keeps its
    // inner pair, while "(USA" and the lone "(" are left as they are. A null subtitle gives an
    // empty text.
    const struct {
        const char *subtitle, *region;
    } cases[] = {{"(USA)", "USA"}, {"(Europe)", "Europe"}, {"USA", "USA"}, {"", ""},   {nullptr, ""},
                 {"()", ""},       {"(", "("},            {"(USA", "(USA"}, {"USA)", "USA)"}, {"((J))", "(J)"}};
    auto m = std::make_unique<LauncherModel>();
    for (const auto &c : cases) {
        m->subtitle = c.subtitle;
        char region[16];
        // Without the fill, a missing terminator could go unnoticed on memory that happened to be
        // zero.
        std::memset(region, 'x', sizeof region);
        pvs_region_text(m.get(), region, sizeof region);
        EXPECT_STREQ(region, c.region) << (c.subtitle ? c.subtitle : "(null)");
    }
    m->subtitle = "(A very long region name)";
    // Six bytes leave room for five characters and the terminator, so the text is cut to "A ver"
    // after the opening bracket is dropped.
    char small[6];
    pvs_region_text(m.get(), small, sizeof small);
    EXPECT_STREQ(small, "A ver");
}
