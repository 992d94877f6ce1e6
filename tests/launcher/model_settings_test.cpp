// Settings accessors: labels, cycles with their gates, toggles, setters and
// the widest-label walk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/binds/binds.h"
#include "model_accessors_fixture.h"
#include "test_util.h"

namespace {

using launchertest::AccessorModel;

// Every accessor here must cope with a null model, giving a fixed default or changing nothing. The
// last two calls return no value, so coming back from them is the whole check.
TEST(ModelSettings, NullModelGivesNeutralValues)
{
    EXPECT_STREQ(pvs_antialiasing_label(nullptr), "Off");
    EXPECT_STREQ(pvs_fmv_filter_label(nullptr), "Bicubic");
    EXPECT_STREQ(pvs_vsync_label(nullptr), "On");
    EXPECT_STREQ(pvs_scaling_filter_label(nullptr), "Nearest");
    EXPECT_STREQ(pvs_rewind_buffer_label(nullptr), "50");
    EXPECT_STREQ(pvs_rewind_interval_label(nullptr), "15");
    EXPECT_EQ(pvs_scanline_strength(nullptr), 50);
    EXPECT_EQ(pvs_renderer_count(nullptr), 0);
    EXPECT_EQ(pvs_player_limit(nullptr), 1);
    EXPECT_STREQ(pvs_selected_file(nullptr), "");
    EXPECT_EQ(pvs_window_size_cycle(nullptr), 0);
    pvs_sample_rate_cycle(nullptr);
    pvs_shader_set(nullptr, "x.glslp");
}

// One number is written to four preferences at once, because each label has its own fallback. For
// 3 they read "On", "Sharp", "Exclusive" and "Adaptive"; for -1 fullscreen reads "Off", while
// antialiasing and vsync read "On".
TEST(ModelSettings, FixedLabels)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    struct Case {
        int value;
        const char *aa, *fmv, *full, *vsync;
    } cases[] = {
        {0, "Off", "Bicubic", "Off", "On"},       {1, "On", "Nearest", "Borderless", "On"},
        {2, "2x", "Bilinear", "Exclusive", "Off"}, {3, "On", "Sharp", "Exclusive", "Adaptive"},
        {4, "4x", "Bicubic", "Exclusive", "On"},  {8, "8x", "Bicubic", "Exclusive", "On"},
        {-1, "On", "Bicubic", "Off", "On"},
    };
    for (const Case &c : cases) {
        m.prefs.antialiasing = m.prefs.fmv_filter = m.prefs.fullscreen = m.prefs.vsync = c.value;
        EXPECT_STREQ(pvs_antialiasing_label(&m), c.aa) << c.value;
        EXPECT_STREQ(pvs_fmv_filter_label(&m), c.fmv) << c.value;
        EXPECT_STREQ(pvs_fullscreen_label(&m), c.full) << c.value;
        EXPECT_STREQ(pvs_vsync_label(&m), c.vsync) << c.value;
    }
}

TEST(ModelSettings, FormattedLabels)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    m.prefs.window_width = 1280;
    // The height follows from width and aspect: 1280 * 3 / 4 = 960, 1280 * 9 / 16 = 720, and 1280
    // * 9 / 21 = 548.57, cut to 548. Aspect 3 gives the same height as 2. The escaped bytes are
    // the UTF-8 multiplication sign.
    const char *heights[] = {"1280 \xC3\x97 960", "1280 \xC3\x97 720", "1280 \xC3\x97 548", "1280 \xC3\x97 548"};
    for (int aspect = 0; aspect < 4; aspect++) {
        m.prefs.aspect = aspect;
        EXPECT_STREQ(pvs_window_size_label(&m), heights[aspect]) << aspect;
    }
    // Width 0 stands for the default of 960, and 960 * 3 / 4 gives 720.
    m.prefs.window_width = 0;
    m.prefs.aspect = 0;
    EXPECT_STREQ(pvs_window_size_label(&m), "960 \xC3\x97 720");

    struct Ss {
        int value;
        const char *label;
    } ss[] = {{0, "1x"}, {1, "1x"}, {-3, "1x"}, {2, "2x"}, {4, "4x"}, {9, "4x"}};
    // The factor is held between 1 and 4 for the label: -3 reads as "1x" and 9 as "4x". The stored
    // preference is not the concern here.
    for (const Ss &c : ss) {
        m.prefs.supersampling = c.value;
        EXPECT_STREQ(pvs_supersampling_label(&m), c.label) << c.value;
    }
    m.prefs.presentation_target = 0;
    EXPECT_STREQ(pvs_presentation_target_label(&m), "Display refresh");
    m.prefs.presentation_target = 144;
    EXPECT_STREQ(pvs_presentation_target_label(&m), "144 fps");
    m.prefs.audio_rate = 32040;
    EXPECT_STREQ(pvs_sample_rate_label(&m), "32040 Hz");
    m.prefs.rewind_buffer = 150;
    m.prefs.rewind_interval = 30;
    EXPECT_STREQ(pvs_rewind_buffer_label(&m), "150");
    EXPECT_STREQ(pvs_rewind_interval_label(&m), "30");
    // Values that are not among the choices show the default, not the nearest choice: 75 lies
    // between 50 and 100 but reads "50", and 7 reads "15".
    m.prefs.rewind_buffer = 75;
    m.prefs.rewind_interval = 7;
    EXPECT_STREQ(pvs_rewind_buffer_label(&m), "50");
    EXPECT_STREQ(pvs_rewind_interval_label(&m), "15");
    // Strength 0 means not set and reads as 50.
    m.prefs.scanline_strength = 0;
    EXPECT_EQ(pvs_scanline_strength(&m), 50);
    m.prefs.scanline_strength = 100;
    EXPECT_EQ(pvs_scanline_strength(&m), 100);
}

// Lists given by the host replace the built-in names. The second model has no lists and shows the
// built-in ones; the third shows that screen model names depend on the platform.
TEST(ModelSettings, ListLabelsFromTheHostAndTheProfile)
{
    static const char *const kAspects[] = {"A", "B"};
    static const char *const kLayouts[] = {"Side", "Stacked", "Single"};
    static const char *const kFilters[] = {"Point", "Smooth", "xBR"};
    static const int32_t kFilterValues[] = {0, 5, 9};
    AccessorModel b;
    b.host.aspect_options = kAspects;
    b.host.aspect_option_count = 2;
    b.host.screen_layouts = kLayouts;
    b.host.screen_layout_count = 3;
    b.host.texture_filter_labels = kFilters;
    b.host.texture_filter_values = kFilterValues;
    b.host.texture_filter_count = 3;
    LauncherModel &m = b.build();
    // An index outside the list is pulled to its nearest end: 7 gives the last entry, -2 the
    // first.
    m.prefs.aspect = 7;
    EXPECT_STREQ(pvs_aspect_label(&m), "B");
    m.prefs.aspect = -2;
    EXPECT_STREQ(pvs_aspect_label(&m), "A");
    m.prefs.screen_layout = 2;
    EXPECT_STREQ(pvs_screen_layout_label(&m), "Single");
    // The texture filter is stored as a value from the host's table, not as an index: 9 is the
    // third value and so reads "xBR".
    m.prefs.texture_filter = 9;
    EXPECT_STREQ(pvs_texture_filter_label(&m), "xBR");
    // 4 is not in the value table, so the label falls back to the first entry, and the next cycle
    // goes to that entry's value, 0.
    m.prefs.texture_filter = 4;
    EXPECT_STREQ(pvs_texture_filter_label(&m), "Point");
    pvs_texture_filter_cycle(&m);
    EXPECT_EQ(m.prefs.texture_filter, 0);
    // Three steps take the whole ring, 0 to 5 to 9 and back to 0.
    pvs_texture_filter_cycle(&m);
    pvs_texture_filter_cycle(&m);
    pvs_texture_filter_cycle(&m);
    EXPECT_EQ(m.prefs.texture_filter, 0);

    AccessorModel plain;
    LauncherModel &p = plain.build();
    // The built-in aspect list also clamps: 5 reads as its last name.
    p.prefs.aspect = 5;
    EXPECT_STREQ(pvs_aspect_label(&p), "21:9 (Ultrawide)");
    EXPECT_STREQ(pvs_screen_layout_label(&p), "Default");
    EXPECT_STREQ(pvs_audio_device_label(&p), "(system default)");
    EXPECT_STREQ(pvs_audio_option_label(&p), "");
    p.prefs.texture_filter = 1;
    EXPECT_STREQ(pvs_texture_filter_label(&p), "Bilinear");
    pvs_texture_filter_cycle(&p);
    EXPECT_STREQ(pvs_texture_filter_label(&p), "Nearest");
    p.prefs.screen_model = 3;
    EXPECT_STREQ(pvs_screen_model_label(&p), "Trinitron");

    AccessorModel gb;
    gb.host.platform_name = "GAME BOY";
    LauncherModel &g = gb.build();
    // 6 is the last screen model on this profile, so the cycle after it wraps to 0.
    g.prefs.screen_model = 6;
    EXPECT_STREQ(pvs_screen_model_label(&g), "Super Game Boy (No Border)");
    pvs_screen_model_cycle(&g);
    EXPECT_EQ(g.prefs.screen_model, 0);
}

// The first number of each walk is written to the field, and each further one is what a single
// cycle must give. Several walks start off the ring to show where such a value goes.
TEST(ModelSettings, RingCycles)
{
    AccessorModel b;
    // Rewind and FMV filter cycles change nothing unless offered, as the next test shows, so both
    // are offered here.
    b.host.rewind_offered = 1;
    b.host.fmv_filter_offered = 1;
    LauncherModel &m = b.build();
    struct Case {
        const char *name;
        void (*cycle)(LauncherModel *);
        // Points into the preferences of the model above, which lets one loop set and check fields
        // of different settings.
        int32_t *field;
        std::vector<int> walk;
    } cases[] = {
        {"sample rate", pvs_sample_rate_cycle, &m.prefs.audio_rate, {22050, 32000, 44100, 48000, 32040, 32000}},
        {"antialiasing", pvs_antialiasing_cycle, &m.prefs.antialiasing, {3, 0, 2, 4, 8, 0}},
        {"target", pvs_presentation_target_cycle, &m.prefs.presentation_target, {60, 90, 120, 144, 165, 240, 0}},
        {"rewind buffer", pvs_rewind_buffer_cycle, &m.prefs.rewind_buffer, {75, 100, 150, 200, 50, 100}},
        {"rewind interval", pvs_rewind_interval_cycle, &m.prefs.rewind_interval, {15, 30, 1, 4, 8, 12, 15}},
        {"rewind other", pvs_rewind_interval_cycle, &m.prefs.rewind_interval, {7, 30}},
        {"fmv filter", pvs_fmv_filter_cycle, &m.prefs.fmv_filter, {0, 1, 2, 3, 4, 1}},
        {"supersampling", pvs_supersampling_cycle, &m.prefs.supersampling, {0, 2, 3, 4, 1}},
        {"supersampling high", pvs_supersampling_cycle, &m.prefs.supersampling, {9, 1}},
    };
    // A value off the ring moves on as if it were the default: a rewind buffer of 75 counts as 50
    // and goes to 100, an interval of 7 counts as 15 and goes to 30. Supersampling clamps instead,
    // so 9 counts as 4 and wraps to 1.
    for (Case &c : cases) {
        *c.field = c.walk[0];
        for (size_t i = 1; i < c.walk.size(); i++) {
            c.cycle(&m);
            EXPECT_EQ(*c.field, c.walk[i]) << c.name << " step " << i;
        }
    }
    m.prefs.audio_rate = 48000;
    pvs_sample_rate_cycle(&m);
    EXPECT_EQ(m.prefs.audio_rate, 32040);
    // 1000 is no choice of its own and goes up to 1280. The function returns the new width, and
    // after 1920 it wraps to 960.
    m.prefs.window_width = 1000;
    EXPECT_EQ(pvs_window_size_cycle(&m), 1280);
    EXPECT_EQ(pvs_window_size_cycle(&m), 1600);
    EXPECT_EQ(pvs_window_size_cycle(&m), 1920);
    EXPECT_EQ(pvs_window_size_cycle(&m), 960);
}

// With nothing offered, each call must leave its preference alone. Accessors that ignored their
// gate would change a value that is compared below.
TEST(ModelSettings, GatedCyclesAndTogglesChangeNothingWhenNotOffered)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    // Starting values that a working cycle or toggle would change: 15 would become 30, 50 would
    // become 100, and vsync 1 would become 2.
    m.prefs.rewind_interval = 15;
    m.prefs.rewind_buffer = 50;
    m.prefs.fmv_filter = 2;
    m.prefs.vsync = 1;
    pvs_rewind_interval_cycle(&m);
    pvs_rewind_buffer_cycle(&m);
    pvs_fmv_filter_cycle(&m);
    pvs_scaling_filter_cycle(&m);
    pvs_vsync_toggle(&m);
    pvs_rewind_toggle(&m);
    pvs_scanlines_toggle(&m);
    pvs_msu1_toggle(&m);
    pvs_frame_blend_toggle(&m);
    pvs_integer_scaling_toggle(&m);
    pvs_hd_textures_toggle(&m);
    pvs_affine_filter_toggle(&m);
    pvs_virtual_stylus_toggle(&m);
    pvs_run_ahead_set(&m, 3);
    pvs_scanline_strength_set(&m, 20);
    pvs_vsync_set(&m, 3);
    pvs_solar_level_set(&m, 4);
    pvs_gyro_sensitivity_set(&m, 2.0f);
    EXPECT_EQ(m.prefs.rewind_interval, 15);
    EXPECT_EQ(m.prefs.rewind_buffer, 50);
    EXPECT_EQ(m.prefs.fmv_filter, 2);
    EXPECT_EQ(m.prefs.linear_filter, 0);
    EXPECT_EQ(m.prefs.vsync, 1);
    EXPECT_EQ(m.prefs.rewind_enabled, 0);
    EXPECT_EQ(m.prefs.scanlines, 0);
    EXPECT_EQ(m.prefs.msu1_enabled, 0);
    EXPECT_EQ(m.prefs.integer_scaling, 0);
    EXPECT_EQ(m.prefs.hd_textures, 0);
    EXPECT_EQ(m.prefs.affine_filter, 0);
    EXPECT_EQ(m.prefs.virtual_stylus, 0);
    EXPECT_EQ(m.prefs.run_ahead, 0);
    EXPECT_EQ(m.prefs.scanline_strength, 0);
    EXPECT_EQ(m.prefs.solar_level, 0);
    EXPECT_EQ(m.prefs.gyro_sensitivity, 0.0f);
}

TEST(ModelSettings, AspectCycleFollowsTableMaskAndLock)
{
    AccessorModel b;
    // Bit n of the mask admits aspect n. 0x4 has bit 2 alone, so the cycle goes from 0 to 2 and
    // back; aspect 0 is reachable without its bit.
    b.host.aspect_mask = 0x4;
    LauncherModel &m = b.build();
    m.prefs.aspect = 0;
    pvs_aspect_cycle(&m);
    EXPECT_EQ(m.prefs.aspect, 2);
    pvs_aspect_cycle(&m);
    EXPECT_EQ(m.prefs.aspect, 0);
    // 0x6 sets bits 1 and 2, so the walk from 0 is 1, 2, 0.
    m.aspect_mask = 0x6;
    for (int want : {1, 2, 0}) {
        pvs_aspect_cycle(&m);
        EXPECT_EQ(m.prefs.aspect, want);
    }
    // An empty mask leaves aspect 0 alone, and a cycle from 2 returns there.
    m.aspect_mask = 0;
    m.prefs.aspect = 2;
    pvs_aspect_cycle(&m);
    EXPECT_EQ(m.prefs.aspect, 0);

    m.aspect_mask = 0x6;
    m.widescreen_lock_offered = 1;
    m.prefs.widescreen_lock = 1;
    // The lock holds the aspect only in fullscreen: the first cycle leaves 0, and after going back
    // to a window the same call reaches 1.
    m.prefs.fullscreen = 1;
    pvs_aspect_cycle(&m);
    EXPECT_EQ(m.prefs.aspect, 0);
    m.prefs.fullscreen = 0;
    pvs_aspect_cycle(&m);
    EXPECT_EQ(m.prefs.aspect, 1);

    static const char *const kAspects[] = {"A", "B", "C"};
    m.aspect_options = kAspects;
    m.aspect_option_count = 3;
    // With a list of names from the host, a negative index counts as 0, so -4 goes on to 1. The
    // last index, 2, wraps to 0.
    m.prefs.aspect = -4;
    pvs_aspect_cycle(&m);
    EXPECT_EQ(m.prefs.aspect, 1);
    m.prefs.aspect = 2;
    pvs_aspect_cycle(&m);
    EXPECT_EQ(m.prefs.aspect, 0);
}

TEST(ModelSettings, OptionAndLayoutCycles)
{
    static const char *const kOptions[] = {"Stereo", "Mono", "Surround"};
    static const char *const kLayouts[] = {"Side", "Stacked"};
    AccessorModel b;
    b.host.audio_options = kOptions;
    b.host.audio_option_count = 3;
    b.host.screen_layouts = kLayouts;
    b.host.screen_layout_count = 2;
    LauncherModel &m = b.build();
    m.prefs.audio_option = 2;
    pvs_audio_option_cycle(&m);
    EXPECT_EQ(m.prefs.audio_option, 0);
    EXPECT_STREQ(pvs_audio_option_label(&m), "Stereo");
    // A negative layout counts as 0, so the first cycle gives 1 and the second wraps around the
    // two entries.
    m.prefs.screen_layout = -1;
    pvs_screen_layout_cycle(&m);
    EXPECT_EQ(m.prefs.screen_layout, 1);
    pvs_screen_layout_cycle(&m);
    EXPECT_EQ(m.prefs.screen_layout, 0);
}

TEST(ModelSettings, ScalingFilterCycleAndLinearToggle)
{
    AccessorModel b;
    b.host.scaling_filter_offered = 1;
    LauncherModel &m = b.build();
    // The label is made from two switches, linear_filter and sharp_filter. Starting from
    // "Nearest", the ring is linear, sharp, then neither.
    const char *walk[] = {"Linear", "Sharp fractional", "Nearest", "Linear"};
    for (const char *want : walk) {
        pvs_scaling_filter_cycle(&m);
        EXPECT_STREQ(pvs_scaling_filter_label(&m), want);
    }
    // Linear and sharp exclude each other, so switching linear on has to clear sharp.
    m.prefs.linear_filter = 0;
    m.prefs.sharp_filter = 1;
    pvs_linear_filter_toggle(&m);
    EXPECT_EQ(m.prefs.linear_filter, 1);
    EXPECT_EQ(m.prefs.sharp_filter, 0);
    // When the scaling filter is not offered, the linear toggle leaves the sharp switch alone.
    m.scaling_filter_offered = 0;
    m.prefs.linear_filter = 0;
    m.prefs.sharp_filter = 1;
    pvs_linear_filter_toggle(&m);
    EXPECT_EQ(m.prefs.sharp_filter, 1);
}

TEST(ModelSettings, TogglesWithTheirRules)
{
    AccessorModel b;
    b.host.scanlines_offered = 1;
    b.host.vsync_offered = 1;
    b.host.stylus_offered = 1;
    b.host.rewind_offered = 1;
    LauncherModel &m = b.build();
    // Switching scanlines on with strength 0 fills in 50, or they would be on without a strength.
    // A strength already chosen, like 30, survives being switched off and on.
    m.prefs.scanline_strength = 0;
    pvs_scanlines_toggle(&m);
    EXPECT_EQ(m.prefs.scanlines, 1);
    EXPECT_EQ(m.prefs.scanline_strength, 50);
    m.prefs.scanline_strength = 30;
    pvs_scanlines_toggle(&m);
    pvs_scanlines_toggle(&m);
    EXPECT_EQ(m.prefs.scanline_strength, 30);
    // Value 2 is off. From there the toggle goes to 1, and from either of the on values, 1 or 3,
    // it goes to 2, so adaptive is not restored.
    for (int from : {2, 1, 3}) {
        m.prefs.vsync = from;
        pvs_vsync_toggle(&m);
        EXPECT_EQ(m.prefs.vsync, from == 2 ? 1 : 2) << from;
    }
    // Off is stored as -1 and on as 1. The toggle switches between these two and does not use 0.
    m.prefs.virtual_stylus = -1;
    EXPECT_FALSE(pvs_virtual_stylus_enabled(&m));
    pvs_virtual_stylus_toggle(&m);
    EXPECT_EQ(m.prefs.virtual_stylus, 1);
    EXPECT_TRUE(pvs_virtual_stylus_enabled(&m));
    pvs_virtual_stylus_toggle(&m);
    EXPECT_EQ(m.prefs.virtual_stylus, -1);
    pvs_rewind_toggle(&m);
    EXPECT_EQ(m.prefs.rewind_enabled, 1);
}

TEST(ModelSettings, LightGunSwitchesGoToThePreferencesWhenTheHostKeepsBindings)
{
    AccessorModel b;
    b.host.light_gun_offered = 1;
    // The host keeps the bindings, so the switches are stored in the preferences as well as in the
    // model.
    b.host.host_input_bindings = 1;
    LauncherModel &m = b.build();
    m.zapper_mouse = 1;
    m.zapper_crosshair = 0;
    pvs_zapper_toggle(&m);
    EXPECT_EQ(m.zapper_mouse, 0);
    // Off is stored as -1. Plain 0 is what the field holds when nothing was written to it, as the
    // next test shows.
    EXPECT_EQ(m.prefs.zapper, -1);
    pvs_crosshair_toggle(&m);
    EXPECT_EQ(m.zapper_crosshair, 1);
    EXPECT_EQ(m.prefs.crosshair, 1);
    // zapper_mouse is already 0, so a toggle that ignored the missing offer would make it 1.
    m.light_gun_offered = 0;
    pvs_zapper_toggle(&m);
    EXPECT_EQ(m.zapper_mouse, 0);
}

// The switches go to the runtime's keybinds.ini in the working folder: the
// test's own.
TEST(ModelSettings, LightGunSwitchesWithoutHostBindingsLeaveThePreferences)
{
    // The folder is declared before the change into it, so it is destroyed after it: the working
    // folder is dealt with first, then the folder itself.
    testutil::TempDir dir;
    testutil::ChangeDir in_dir(dir.path());
    // keybinds.ini by its plain name, here, whatever binding path an earlier
    // test of this process left.
    pvs_binds_load_all(nullptr, nullptr, nullptr);
    AccessorModel b;
    b.host.light_gun_offered = 1;
    LauncherModel &m = b.build();
    m.zapper_mouse = 1;
    m.zapper_crosshair = 1;
    pvs_zapper_toggle(&m);
    pvs_crosshair_toggle(&m);
    EXPECT_EQ(m.zapper_mouse, 0);
    EXPECT_EQ(m.zapper_crosshair, 0);
    // The preferences stay at 0, neither on nor off. Without host bindings the file is where the
    // two switches are kept.
    EXPECT_EQ(m.prefs.zapper, 0);
    EXPECT_EQ(m.prefs.crosshair, 0);
    EXPECT_EQ(testutil::read_text(dir / "keybinds.ini"), "[zapper]\nmouse = false\ncrosshair = false\n");
}

// Most setters pull a value to the nearest end of their range, while the vsync one refuses a bad
// value. Where a setter returns something, it is the value after clamping.
TEST(ModelSettings, SettersClamp)
{
    AccessorModel b;
    b.host.run_ahead_offered = 1;
    b.host.scanlines_offered = 1;
    b.host.vsync_offered = 1;
    b.host.gyro_offered = 1;
    b.host.solar_offered = 1;
    LauncherModel &m = b.build();
    // Both arguments are clamped: player 12 writes to the last slot, 7, and 150 becomes 100.
    // Below, player -1 writes to slot 0 with a value of 0.
    pvs_deadzone_set(&m, 12, 150);
    EXPECT_EQ(m.prefs.deadzone[7], 100);
    pvs_deadzone_set(&m, -1, -5);
    EXPECT_EQ(m.prefs.deadzone[0], 0);
    pvs_fullscreen_set(&m, 9);
    EXPECT_EQ(m.prefs.fullscreen, 2);
    // Sensitivity is held between 0.25 and 4, so 0 does not switch the gyro off.
    pvs_gyro_sensitivity_set(&m, 9.0f);
    EXPECT_EQ(m.prefs.gyro_sensitivity, 4.0f);
    pvs_gyro_sensitivity_set(&m, 0.0f);
    EXPECT_EQ(m.prefs.gyro_sensitivity, 0.25f);
    pvs_mouse_button_set(&m, 1, -7);
    EXPECT_EQ(m.prefs.mouse_button[1], -1);
    pvs_mouse_button_set(&m, 3, 5);
    // The mouse range runs from 0.01 to 0.5; the result is compared as a float because 0.01 has no
    // exact binary form.
    EXPECT_FLOAT_EQ(pvs_mouse_sensitivity_set(&m, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(pvs_mouse_sensitivity_set(&m, 0.0f), 0.01f);
    pvs_run_ahead_set(&m, 7);
    EXPECT_EQ(m.prefs.run_ahead, 4);
    // The lowest strength is 1, since a stored 0 would read back as the default of 50.
    pvs_scanline_strength_set(&m, 0);
    EXPECT_EQ(m.prefs.scanline_strength, 1);
    pvs_scanline_strength_set(&m, 300);
    EXPECT_EQ(m.prefs.scanline_strength, 100);
    // Starts at 2 so that refusing 4 can be told from clamping it: the value stays 2, while 3 is
    // accepted.
    m.prefs.vsync = 2;
    pvs_vsync_set(&m, 4);
    EXPECT_EQ(m.prefs.vsync, 2);
    pvs_vsync_set(&m, 3);
    EXPECT_EQ(m.prefs.vsync, 3);
    pvs_window_scale_set(&m, 0);
    EXPECT_EQ(m.prefs.window_scale, 1);
    pvs_window_scale_set(&m, 8);
    EXPECT_EQ(m.prefs.window_scale, 6);
    // 95 + 10 would be 105 and is held at 100; 100 - 250 would be -150 and is held at 0.
    m.prefs.volume = 95;
    EXPECT_EQ(pvs_volume_step(&m, 10), 100);
    EXPECT_EQ(pvs_volume_step(&m, -250), 0);
    // Full sun has a floor of 300, so 100 is raised to it.
    pvs_solar_full_sun_set(&m, 100);
    EXPECT_EQ(m.prefs.solar_full_sun, 300);
    pvs_solar_level_set(&m, 11);
    EXPECT_EQ(m.prefs.solar_level, 8);
    // This is a switch: the 7 is stored as 1.
    pvs_solar_live_set(&m, 7);
    EXPECT_EQ(m.prefs.solar_live, 1);
}

TEST(ModelSettings, TextSettersCutAndTrim)
{
    AccessorModel b;
    b.host.solar_offered = 1;
    LauncherModel &m = b.build();
    // Blanks in front are dropped first and do not use up room; then seven characters are kept, so
    // "12345678901" becomes "1234567".
    pvs_solar_code_set(&m, " \t12345678901 \t");
    EXPECT_STREQ(m.prefs.solar_code, "1234567");
    // Fifteen characters are kept, which ends the text inside "Portugal".
    pvs_solar_location_set(&m, "\t  Lisbon, Portugal and more  ");
    EXPECT_STREQ(m.prefs.solar_location, "Lisbon, Portuga");
    pvs_solar_code_set(&m, nullptr);
    EXPECT_STREQ(m.prefs.solar_code, "");
    // Longer than the field: 127 characters stay. The folder path further down is cut to 511 in
    // the same way.
    std::string longname(300, 'd');
    pvs_audio_device_set(&m, longname.c_str());
    EXPECT_EQ(std::strlen(m.prefs.audio_device), 127u);
    // Null empties the name, and the label then shows the system default.
    pvs_audio_device_set(&m, nullptr);
    EXPECT_STREQ(pvs_audio_device_label(&m), "(system default)");
    std::string longpath(900, 'p');
    pvs_msu1_folder_set(&m, longpath.c_str());
    EXPECT_EQ(std::strlen(m.prefs.msu1_dir), 511u);
    pvs_hd_pack_folder_set(&m, "packs");
    EXPECT_STREQ(m.prefs.texture_pack_dir, "packs");
}

// Choosing a shader also sets output_method to 2 and the renderer to index 1. The name beside the
// index comes from the host's id list, so index and name have to change together.
TEST(ModelSettings, ShaderForcesOpenGlAndTheSecondRenderer)
{
    static const char *const kIds[] = {"sdl", "opengl", "vulkan"};
    static const char *const kLabels[] = {"SDL", "OpenGL", "Vulkan"};
    AccessorModel b;
    b.host.shaders_offered = 1;
    b.host.renderer_offered = 1;
    b.host.renderer_ids = kIds;
    b.host.renderer_labels = kLabels;
    b.host.renderer_count = 3;
    LauncherModel &m = b.build();
    EXPECT_EQ(m.prefs.renderer, 0);
    pvs_shader_set(&m, "shaders/crt.glslp");
    EXPECT_STREQ(m.prefs.shader_path, "shaders/crt.glslp");
    EXPECT_EQ(m.prefs.output_method, 2);
    EXPECT_EQ(m.prefs.renderer, 1);
    EXPECT_STREQ(m.prefs.renderer_name, "opengl");
    pvs_shader_clear(&m);
    EXPECT_STREQ(m.prefs.shader_path, "");

    AccessorModel plain;
    plain.host.shaders_offered = 1;
    LauncherModel &p = plain.build();
    // This host has no id list, so there is no name for renderer 1. The old name must be emptied,
    // or it would contradict the index.
    std::strcpy(p.prefs.renderer_name, "old");
    pvs_shader_set(&p, "a.glslp");
    EXPECT_EQ(p.prefs.renderer, 1);
    EXPECT_STREQ(p.prefs.renderer_name, "");
    // An empty path chooses no shader and so must not force the output method: 0 stays 0.
    p.prefs.output_method = 0;
    pvs_shader_set(&p, "");
    EXPECT_EQ(p.prefs.output_method, 0);

    AccessorModel off;
    LauncherModel &o = off.build();
    pvs_shader_set(&o, "a.glslp");
    EXPECT_STREQ(o.prefs.shader_path, "");
}

// Takes the renderer list through its sources: ids with labels, ids with a count of 0, labels
// alone, and no list at all, where the platform's own names are used.
TEST(ModelSettings, RendererListsAndSetter)
{
    static const char *const kIds[] = {"soft", "gl"};
    // The first label is empty, so the item falls back to its id, "soft"; the second label is used
    // as it stands.
    static const char *const kLabels[] = {"", "Hardware"};
    AccessorModel b;
    b.host.renderer_offered = 1;
    b.host.renderer_ids = kIds;
    b.host.renderer_labels = kLabels;
    b.host.renderer_count = 2;
    LauncherModel &m = b.build();
    EXPECT_EQ(pvs_renderer_count(&m), 2);
    EXPECT_STREQ(pvs_renderer_item(&m, 0), "soft");
    EXPECT_STREQ(pvs_renderer_item(&m, 1), "Hardware");
    EXPECT_STREQ(pvs_renderer_item(&m, 2), "");
    EXPECT_TRUE(pvs_renderer_offered(&m));
    // The setter clamps, 9 to the last index and -3 to 0, and writes the matching id each time.
    // pvs_renderer_item() does not clamp and gives an empty text past the end.
    pvs_renderer_set(&m, 9);
    EXPECT_EQ(m.prefs.renderer, 1);
    EXPECT_STREQ(m.prefs.renderer_name, "gl");
    EXPECT_STREQ(pvs_renderer_label(&m), "Hardware");
    pvs_renderer_set(&m, -3);
    EXPECT_STREQ(m.prefs.renderer_name, "soft");

    // An id list with count 0 is an empty choice, not a missing list: the built-in pair is not
    // used, nothing is offered, and the setter changes nothing.
    AccessorModel empty_ids;
    empty_ids.host.renderer_offered = 1;
    empty_ids.host.renderer_ids = kIds;
    LauncherModel &e = empty_ids.build();
    EXPECT_EQ(pvs_renderer_count(&e), 0);
    EXPECT_FALSE(pvs_renderer_offered(&e));
    e.prefs.renderer = 0;
    pvs_renderer_set(&e, 1);
    EXPECT_EQ(e.prefs.renderer, 0);

    AccessorModel labels;
    labels.host.renderer_offered = 1;
    labels.host.renderer_labels = kLabels;
    labels.host.renderer_count = 2;
    LauncherModel &l = labels.build();
    // The same stored index 5 is treated in two ways: the label of the current choice clamps it to
    // "Hardware", while the item lookup gives an empty text.
    l.prefs.renderer = 5;
    EXPECT_STREQ(pvs_renderer_label(&l), "Hardware");
    EXPECT_STREQ(pvs_renderer_item(&l, 5), "");

    AccessorModel none;
    none.host.renderer_offered = 1;
    LauncherModel &n = none.build();
    EXPECT_EQ(pvs_renderer_count(&n), 2);
    EXPECT_STREQ(pvs_renderer_item(&n, 0), "Software");
    EXPECT_STREQ(pvs_renderer_item(&n, 1), "OpenGL");
    pvs_renderer_set(&n, 4);
    EXPECT_EQ(n.prefs.renderer, 1);

    // On this profile software rendering is index 1, not 0, so the index alone does not say which
    // kind of renderer is meant.
    AccessorModel nes;
    nes.host.platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
    LauncherModel &s = nes.build();
    EXPECT_STREQ(pvs_renderer_item(&s, 0), "Accelerated");
    EXPECT_STREQ(pvs_renderer_item(&s, 1), "Software");
}

// Two questions are kept apart. The setting is offered when renderer 1 is chosen; the thread is
// available when, in addition, the preference is on.
TEST(ModelSettings, RenderThreadNeedsTheSecondRenderer)
{
    AccessorModel b;
    b.host.render_thread_offered = 1;
    LauncherModel &m = b.build();
    m.prefs.renderer = 0;
    m.prefs.render_thread = 1;
    EXPECT_FALSE(pvs_render_thread_offered(&m));
    EXPECT_FALSE(pvs_present_thread_available(&m));
    m.prefs.renderer = 1;
    EXPECT_TRUE(pvs_present_thread_available(&m));
    m.prefs.render_thread = 0;
    EXPECT_TRUE(pvs_render_thread_offered(&m));
    EXPECT_FALSE(pvs_present_thread_available(&m));
}

TEST(ModelSettings, InternalResolutionList)
{
    static const char *const kLabels[] = {"1x", "2x", "4x"};
    static const int32_t kValues[] = {1, 2, 4};
    AccessorModel b;
    b.host.internal_resolution_offered = 1;
    b.host.internal_resolution_labels = kLabels;
    b.host.internal_resolution_values = kValues;
    b.host.internal_resolution_count = 3;
    b.host.internal_resolution_help = "help";
    LauncherModel &m = b.build();
    EXPECT_TRUE(pvs_internal_resolution_offered(&m));
    EXPECT_EQ(pvs_internal_resolution_count(&m), 3);
    // The setter takes an index and stores the value found there: index 2 stores 4. Index 3 is
    // past the end and is ignored, not clamped.
    pvs_internal_resolution_set(&m, 2);
    EXPECT_EQ(m.prefs.internal_resolution, 4);
    EXPECT_STREQ(pvs_internal_resolution_label(&m), "4x");
    EXPECT_EQ(pvs_internal_resolution_index(&m), 2);
    pvs_internal_resolution_set(&m, 3);
    EXPECT_EQ(m.prefs.internal_resolution, 4);
    // A stored value missing from the list, here 3, has index -1 and an empty label, so callers
    // must be ready for -1.
    m.prefs.internal_resolution = 3;
    EXPECT_EQ(pvs_internal_resolution_index(&m), -1);
    EXPECT_STREQ(pvs_internal_resolution_label(&m), "");
    EXPECT_STREQ(pvs_internal_resolution_help(&m), "help");
    // Withdrawing the offer hides the list although its tables are still set: the count is 0, the
    // help null and each item empty.
    m.internal_resolution_offered = 0;
    EXPECT_EQ(pvs_internal_resolution_count(&m), 0);
    EXPECT_EQ(pvs_internal_resolution_help(&m), nullptr);
    EXPECT_STREQ(pvs_internal_resolution_item(&m, 0), "");
}

TEST(ModelSettings, ControllerTypesWithAndWithoutTheProfileList)
{
    AccessorModel genesis;
    genesis.host.platform_name = "SEGA GENESIS";
    genesis.host.controller_types_offered = 1;
    genesis.host.controller_types_listed = 1;
    LauncherModel &g = genesis.build();
    // The arguments are player, then type. Player 5 is held to the last one here, 1, so slot 1 is
    // what changes.
    pvs_controller_type_set(&g, 5, 1);
    EXPECT_EQ(g.prefs.controller_type[1], 1);
    EXPECT_EQ(pvs_player_button_count(&g, 1), 12);
    // This profile has types 0 and 1, with 8 and 12 buttons. Asking for 2 leaves the player at 1.
    pvs_controller_type_set(&g, 1, 2);
    EXPECT_EQ(g.prefs.controller_type[1], 1);
    pvs_controller_type_set(&g, 0, 0);
    EXPECT_EQ(pvs_player_button_count(&g, 0), 8);

    AccessorModel psx;
    psx.host.platform_name = "PLAYSTATION";
    psx.host.controller_types_offered = 1;
    psx.host.controller_types_listed = 1;
    // The source set for player 0 ties it to type 2: build() already puts that in, and a later
    // request for type 1 does not stick.
    psx.prefs.source[0] = 1;
    psx.prefs.source[1] = 2;
    LauncherModel &p = psx.build();
    EXPECT_EQ(p.prefs.controller_type[0], 2);
    pvs_controller_type_set(&p, 0, 1);
    EXPECT_EQ(p.prefs.controller_type[0], 2);
    // With source 2 the player may choose between types 1 and 2, so 0 ends as 1 and 9 as 2.
    pvs_controller_type_set(&p, 1, 0);
    EXPECT_EQ(p.prefs.controller_type[1], 1);
    pvs_controller_type_set(&p, 1, 9);
    EXPECT_EQ(p.prefs.controller_type[1], 2);
    p.prefs.source[3] = 2;
    p.prefs.controller_type[3] = 2;
    // The fixup brings a stored type in line with its player. Player 3 ends at 1, although player
    // 1 with the same source could be given 2.
    pvs_controller_type_fixup(&p, 3);
    EXPECT_EQ(p.prefs.controller_type[3], 1);
    EXPECT_EQ(pvs_player_button_count(&p, 0), 24);

    // The types are offered but not listed, and then the setter leaves the stored type alone.
    AccessorModel unlisted;
    unlisted.host.controller_types_offered = 1;
    LauncherModel &u = unlisted.build();
    u.prefs.controller_type[0] = 1;
    pvs_controller_type_set(&u, 0, 2);
    EXPECT_EQ(u.prefs.controller_type[0], 1);
}

TEST(ModelSettings, ShortcutsAndPlayerBindingsReset)
{
    static const int32_t kKeys[8] = {43, 44, 0, 0, 0, 0, 0, 0};
    static const int32_t kPads[8] = {109, 1, 0, 0, 0, 0, 0, 0};
    LauncherPrefs defaults{};
    // Defaults are given for player 1, in one key slot and one pad slot, which the reset has to
    // copy back.
    defaults.key_binding[1][3] = 77;
    defaults.pad_binding[1][23] = 5;
    AccessorModel b;
    b.host.shortcut_count = 2;
    b.host.shortcut_key_defaults = kKeys;
    b.host.shortcut_pad_defaults = kPads;
    b.host.host_default_prefs = &defaults;
    LauncherModel &m = b.build();
    m.prefs.shortcut_key[0] = 9;
    m.prefs.shortcut_pad[1] = 9;
    pvs_shortcuts_reset(&m);
    EXPECT_EQ(m.prefs.shortcut_key[0], 43);
    EXPECT_EQ(m.prefs.shortcut_pad[1], 1);
    // The model does not have host bindings yet, so the first reset leaves the 1 in place. After
    // host_input_bindings is set, the same call brings back 77 and 5.
    m.prefs.key_binding[1][3] = 1;
    pvs_player_bindings_reset(&m, 1);
    EXPECT_EQ(m.prefs.key_binding[1][3], 1);
    m.host_input_bindings = 1;
    pvs_player_bindings_reset(&m, 1);
    EXPECT_EQ(m.prefs.key_binding[1][3], 77);
    EXPECT_EQ(m.prefs.pad_binding[1][23], 5);
}

TEST(ModelSettings, PadBindingCodes)
{
    AccessorModel b;
    b.host.shortcut_count = 3;
    // The host counts the chord entry from 1 and the model from 0, so 2 becomes 1.
    b.host.shortcut_chord_index = 2;
    LauncherModel &m = b.build();
    ASSERT_EQ(m.shortcut_chord_index, 1);
    // An ordinary shortcut stores the button plus one, which keeps 0 free for no binding: button 4
    // gives 5.
    EXPECT_EQ(pvs_pad_binding_code(&m, 0, 4), 5);
    // The chord shortcut stores 1000 plus a bit for the button: button 4 gives 1000 + 16 = 1016,
    // button 0 gives 1001.
    EXPECT_EQ(pvs_pad_binding_code(&m, 1, 4), 1016);
    EXPECT_EQ(pvs_pad_binding_code(&m, 1, 0), 1001);
    // Buttons run from 0 to 31. 32 and -1 give 0, the code for no binding, while 31 on an ordinary
    // shortcut still gives 32.
    EXPECT_EQ(pvs_pad_binding_code(&m, 1, 32), 0);
    EXPECT_EQ(pvs_pad_binding_code(&m, 0, -1), 0);
    EXPECT_EQ(pvs_pad_binding_code(&m, -1, 31), 32);
}

// Collects the labels handed to the measuring callback. Each is copied into a string, since a
// label's buffer may be reused by the next call.
struct Measured {
    std::vector<std::string> labels;
};

TEST(ModelSettings, WidestChoiceLabelWalksACopy)
{
    AccessorModel b;
    b.host.presentation_target_offered = 1;
    LauncherModel &m = b.build();
    m.prefs.presentation_target = 120;
    // Takes the whole model byte by byte, so the comparison below also catches a change to a field
    // that the test does not name.
    std::vector<unsigned char> before(sizeof m);
    std::memcpy(before.data(), &m, sizeof m);
    Measured seen;
    auto measure = [](const char *label, void *user) {
        static_cast<Measured *>(user)->labels.push_back(label);
    };
    // Starting from 0 the labels are "Off", "2x", "4x" and "8x"; the walk ends when it is back at
    // the first, so each is measured once.
    int n = pvs_widest_choice_label(&m, pvs_antialiasing_cycle, pvs_antialiasing_label, measure, &seen);
    EXPECT_EQ(n, 4);
    // The walk starts at the current 120 and goes on through 144, 165, 240, 0 and 90, which makes
    // six. 60 is not on this ring, so the last label is "90 fps".
    n = pvs_widest_choice_label(&m, pvs_presentation_target_cycle, pvs_presentation_target_label, measure, &seen);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::memcmp(before.data(), &m, sizeof m), 0);
    ASSERT_EQ(seen.labels.size(), 10u);
    EXPECT_EQ(seen.labels[4], "120 fps");
    EXPECT_EQ(seen.labels[9], "90 fps");

    static const char *const kFive[] = {"one", "two", "three", "four", "five"};
    m.audio_options = kFive;
    m.audio_option_count = 5;
    // Starting in the middle shows that the walk begins with the current choice and wraps around:
    // "four" comes first and all five are still seen.
    m.prefs.audio_option = 3;
    seen.labels.clear();
    EXPECT_EQ(pvs_widest_choice_label(&m, pvs_audio_option_cycle, pvs_audio_option_label, measure, &seen), 5);
    EXPECT_EQ(seen.labels.front(), "four");
    EXPECT_EQ(m.prefs.audio_option, 3);
    EXPECT_EQ(pvs_widest_choice_label(&m, nullptr, pvs_audio_option_label, measure, &seen), 0);
    EXPECT_EQ(pvs_widest_choice_label(nullptr, pvs_audio_option_cycle, pvs_audio_option_label, measure, &seen), 0);
}

// The labels here never come round again, so the walk needs its own limit. Each of the 64 labels
// is measured, and the real volume stays 0 because the copy is what gets cycled.
TEST(ModelSettings, WidestChoiceLabelStopsAfterSixtyFourLabels)
{
    AccessorModel b;
    LauncherModel &m = b.build();
    m.prefs.volume = 0;
    int calls = 0;
    auto label = [](const LauncherModel *mm) -> const char * {
        // Each call overwrites the same buffer. The walk therefore has to compare the text, not
        // the pointer, or it would take the second label for the first and stop.
        static char text[16];
        std::snprintf(text, sizeof text, "%d", mm->prefs.volume);
        return text;
    };
    auto cycle = [](LauncherModel *mm) { mm->prefs.volume++; };
    auto measure = [](const char *, void *user) { ++*static_cast<int *>(user); };
    EXPECT_EQ(pvs_widest_choice_label(&m, cycle, label, measure, &calls), 64);
    EXPECT_EQ(calls, 64);
    EXPECT_EQ(m.prefs.volume, 0);
}

} // namespace
