// Aspect fit, renderer list and choice, vsync mode and the hit test.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <string>

extern "C" {
#include "host/config/config.h"
#include "host/video/video_output.h"
}

namespace {

// Settings live in globals shared by the whole test program, so a guard at the top of a test puts
// both sets back to defaults before it starts and again when it ends.
struct SettingsGuard {
    SettingsGuard()
    {
        video_settings_defaults(video_settings());
        config_set_defaults();
    }
    // Runs also when a failed ASSERT leaves the test early, so changed fields and hooks do not
    // reach the next test.
    ~SettingsGuard()
    {
        video_settings_defaults(video_settings());
        config_set_defaults();
    }
};

// The frame is scaled to the largest size that fits, rounded down and centred. At 4:3 in 1000x700
// the width is 700 * 4 / 3 = 933 and x is (1000 - 933) / 2 = 33. In 256x1000 the width is the
// limit, so y is (1000 - 224) / 2 = 388. A bar total of 1 or 2 pixels is stretched away, while 5
// pixels stay as bars, with x = 5 / 2 = 2.
TEST(AspectFit, Table)
{
    struct Case {
        int fw, fh, ow, oh, aspect;
        VideoRect want;
    } cases[] = {
        {256, 224, 1000, 700, 0, {33, 0, 933, 700}},   // 4:3
        {256, 224, 1000, 700, 1, {100, 0, 800, 700}},  // 8:7
        {256, 224, 1000, 700, 2, {150, 0, 700, 700}},  // 1:1: 7:8 pixels make it square
        {256, 224, 1000, 700, 7, {33, 0, 933, 700}},   // out of range counts as 4:3
        {256, 224, 800, 480, 0, {80, 0, 640, 480}},
        {256, 224, 256, 1000, 1, {0, 388, 256, 224}},  // letterboxed vertically
        {256, 224, 514, 448, 1, {0, 0, 514, 448}},     // 2 px left over: stretched
        {256, 224, 517, 448, 1, {2, 0, 512, 448}},     // 5 px left over: kept
        {256, 224, 512, 449, 1, {0, 0, 512, 449}},     // 1 px vertically: stretched
        {300, 224, 1200, 896, 1, {0, 0, 1200, 896}},   // widescreen frame fits exactly
    };
    for (const Case &c : cases) {
        VideoRect r = video_aspect_fit(c.fw, c.fh, c.ow, c.oh, c.aspect);
        EXPECT_EQ(r.x, c.want.x) << c.ow << "x" << c.oh << " aspect " << c.aspect;
        EXPECT_EQ(r.y, c.want.y) << c.ow << "x" << c.oh << " aspect " << c.aspect;
        EXPECT_EQ(r.w, c.want.w) << c.ow << "x" << c.oh << " aspect " << c.aspect;
        EXPECT_EQ(r.h, c.want.h) << c.ow << "x" << c.oh << " aspect " << c.aspect;
    }
}

// Changes the rectangle in place and leaves x alone, so a halved width can only come from the
// hook.
static void shrink_hook(int, int, int, int, VideoRect *r)
{
    r->w /= 2;
}

TEST(AspectFit, DestRectFollowsIgnoreAspectAndTheTitleHook)
{
    SettingsGuard g;
    VideoSettings *s = video_settings();
    VideoRect r = video_dest_rect(256, 224, 1000, 700);
    EXPECT_EQ(r.w, 933);
    g_config.ignore_aspect_ratio = true;
    r = video_dest_rect(256, 224, 1000, 700);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.w, 1000);
    g_config.ignore_aspect_ratio = false;
    // An output with no width has nothing to fit into: its size comes back as it is, where a fit
    // would have brought the height to 0 too.
    r = video_dest_rect(256, 224, 0, 700);
    EXPECT_EQ(r.w, 0);
    EXPECT_EQ(r.h, 700);
    // The hook gets the rectangle after the fit: 933 / 2 gives 466 in whole numbers.
    s->video_hook = shrink_hook;
    r = video_dest_rect(256, 224, 1000, 700);
    EXPECT_EQ(r.w, 466);
}

// Auto and OpenGL hold the first two places, and SDL's three OpenGL drivers are dropped: 8 - 3 + 2
// = 7 entries. The others keep their order, and a driver with no known label shows its own name.
TEST(Renderer, ListSkipsOpenGlDriversAndLabelsTheRest)
{
    const char *drivers[] = {"opengl", "direct3d11", "opengles2", "vulkan", "software", "gpu", "opengles", "custom"};
    video_renderer_list_from(drivers, 8);
    const char *want[][2] = {{"auto", "Auto"},         {"opengl", "OpenGL"}, {"direct3d11", "Direct3D 11"},
                             {"vulkan", "Vulkan"},     {"software", "Software"}, {"gpu", "SDL GPU"},
                             {"custom", "custom"}};
    // Must stop the test on failure, because the loop dereferences entries that are null past the
    // end.
    ASSERT_EQ(video_renderer_count(), 7);
    for (int i = 0; i < 7; i++) {
        EXPECT_STREQ(video_renderer_entry(i)->name, want[i][0]);
        EXPECT_STREQ(video_renderer_entry(i)->label, want[i][1]);
    }
    EXPECT_EQ(video_renderer_entry(7), nullptr);
}

// The limit counts Auto and OpenGL too, so ten of the twenty drivers fit and the rest are dropped
// without an error.
TEST(Renderer, ListHoldsAtMostTwelve)
{
    const char *drivers[20];
    std::string names[20];
    for (int i = 0; i < 20; i++) {
        // The array owns the text, so the pointers in drivers stay valid through the call.
        names[i] = "d" + std::to_string(i);
        drivers[i] = names[i].c_str();
    }
    video_renderer_list_from(drivers, 20);
    EXPECT_EQ(video_renderer_count(), 12);
}

// A shader comes first where shaders are supported, even over a named renderer. Next comes a name
// that is in the list, then output_method: 0 auto, 1 software, 2 opengl. So vulkan with method 2
// stays vulkan, and the unlisted metal with method 0 falls to auto.
TEST(Renderer, ResolveAndApply)
{
    SettingsGuard g;
    const char *drivers[] = {"software", "vulkan"};
    video_renderer_list_from(drivers, 2);
    DesktopConfig *s = &g_config;

    struct Case {
        const char *renderer;
        int output_method;
        const char *shader;
        int shaders_supported;
        const char *want;
    } cases[] = {
        {"", 0, "", 0, "auto"},        {"", 1, "", 0, "software"},    {"", 2, "", 0, "opengl"},
        {"vulkan", 2, "", 0, "vulkan"}, {"metal", 0, "", 0, "auto"},   // not in this build
        {"", 0, "crt.glslp", 1, "opengl"}, {"software", 1, "crt.glslp", 1, "opengl"},
        {"", 0, "crt.glslp", 0, "auto"},
    };
    for (const Case &c : cases) {
        std::snprintf(s->renderer, sizeof s->renderer, "%s", c.renderer);
        config_set_shader(c.shader);
        s->output_method = (uint8_t)c.output_method;
        video_settings()->shaders_supported = c.shaders_supported;
        int idx = video_renderer_resolve();
        EXPECT_STREQ(video_renderer_entry(idx)->name, c.want) << c.renderer << "/" << c.output_method;
    }

    // Indices follow the list built above: auto, opengl, software, vulkan. One outside it, on
    // either side, counts as auto.
    struct Apply {
        int index;
        const char *name;
        int output_method;
    } applies[] = {{0, "auto", 0}, {1, "opengl", 2}, {2, "software", 1}, {3, "vulkan", 0}, {99, "auto", 0}, {-1, "auto", 0}};
    for (const Apply &a : applies) {
        // No row expects 7, so a call that failed to write the method would show.
        s->output_method = 7;
        video_renderer_apply(a.index);
        EXPECT_STREQ(s->renderer, a.name);
        EXPECT_EQ(s->output_method, a.output_method);
    }
    // The two auto rows after vulkan leave the hint as it was.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_RENDER_DRIVER), "vulkan");
    // The hint belongs to SDL and lasts for the whole process, so it is cleared here for later
    // tests.
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
}

static double rate_120(double) { return 120.0; }
static double rate_0(double) { return 0.0; }

// Setting 2 gives -1, SDL's value for adaptive vsync. Turning off the frame delay forces 0, and so
// does a hook that returns a rate of its own, such as 120. A hook returning 0 names no rate, and
// the setting stands.
TEST(Vsync, ModeTable)
{
    SettingsGuard g;
    VideoSettings *s = video_settings();
    DesktopConfig *c_cfg = &g_config;
    struct Case {
        int vsync, disable_delay;
        double (*hook)(double);
        int want;
    } cases[] = {
        {0, 0, nullptr, 0}, {1, 0, nullptr, 1}, {2, 0, nullptr, -1}, {1, 1, nullptr, 0},
        {1, 0, rate_120, 0}, {2, 0, rate_0, -1},
    };
    for (const Case &c : cases) {
        c_cfg->vsync = (uint8_t)c.vsync;
        c_cfg->disable_frame_delay = c.disable_delay != 0;
        s->presentation_rate_hook = c.hook;
        EXPECT_EQ(video_vsync_mode(), c.want);
    }
}

// In a 400x300 window, 20 is already inside the left and top borders, while 380 and 280 still
// count as right and bottom. Ctrl makes the inside draggable, and fullscreen turns off both
// resizing and dragging.
TEST(HitTest, EdgesCornersAndModifiers)
{
    struct Case {
        int x, y, fullscreen, ctrl, want;
    } cases[] = {
        {5, 5, 0, 0, SDL_HITTEST_RESIZE_TOPLEFT},      {100, 5, 0, 0, SDL_HITTEST_RESIZE_TOP},
        {395, 5, 0, 0, SDL_HITTEST_RESIZE_TOPRIGHT},   {5, 100, 0, 0, SDL_HITTEST_RESIZE_LEFT},
        {100, 100, 0, 0, SDL_HITTEST_NORMAL},          {385, 100, 0, 0, SDL_HITTEST_RESIZE_RIGHT},
        {5, 290, 0, 0, SDL_HITTEST_RESIZE_BOTTOMLEFT}, {100, 285, 0, 0, SDL_HITTEST_RESIZE_BOTTOM},
        {390, 299, 0, 0, SDL_HITTEST_RESIZE_BOTTOMRIGHT}, {5, 5, 1, 0, SDL_HITTEST_NORMAL},
        {100, 100, 0, 1, SDL_HITTEST_DRAGGABLE},       {5, 5, 1, 1, SDL_HITTEST_NORMAL},
        {20, 20, 0, 0, SDL_HITTEST_NORMAL},            {380, 280, 0, 0, SDL_HITTEST_RESIZE_BOTTOMRIGHT},
    };
    for (const Case &c : cases)
        EXPECT_EQ(video_hit_test_at(400, 300, c.x, c.y, c.fullscreen, c.ctrl), c.want) << c.x << "," << c.y;
}

} // namespace
