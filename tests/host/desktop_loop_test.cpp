// The desktop main's hand-over: the back-end choice from the settings as the
// reader loaded them (and written back unchanged), the commands' effect on a
// running loop, and a whole run of the loop with its frame limit.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>

#include "test_util.h"

extern "C" {
#include "host/config/config.h"
#include "host/input/input.h"
#include "host/loop/desktop_loop.h"
#include "host/pacer/frame_blend.h"
#include "host/video/video_output.h"
}

namespace {

struct Clean {
    Clean() { reset(); }
    ~Clean()
    {
        reset();
        unsetenv("ORVANE_RUN_FRAMES");
    }
    static void reset()
    {
        video_install_ops(nullptr);
        video_settings_defaults(video_settings());
        config_set_defaults();
        video_frame_blend_shutdown();
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }
};

// The start-up path of the settings: the reader fills the record, the
// back-end choice and frame blending use it, and the rewrite at exit gives
// the file back byte for byte.
TEST(DesktopLoop, BackendChoiceUsesTheSettingsAsLoadedAndKeepsThem)
{
    Clean clean;
    testutil::TempDir dir;
    testutil::ChangeDir cd(dir.path());
    const char *drivers[] = {"software"};
    video_renderer_list_from(drivers, 1);
    struct Case {
        const char *graphics;   // [Graphics] and [General] rows added to the default text
        uint64_t flags;
        const VideoOutputOps *ops;
        const char *name;
        int vsync_mode;
        bool blend;
    } cases[] = {
        {"[Graphics]\nOutputMethod = OpenGL\nRenderer = opengl\nFrameBlend = 1\nLinearFiltering = 1\nVSync = 0\n",
         SDL_WINDOW_OPENGL, &video_gl_ops, "opengl", 0, true},
        {"[Graphics]\nOutputMethod = SDL\nRenderer = auto\nFrameBlend = 1\nVSync = adaptive\n", 0, &video_sdl_ops,
         "sdl", -1, true},
        {"[Graphics]\nOutputMethod = SDL-Software\nRenderer = software\n", 0, &video_sdl_ops, "sdl-software", 1,
         false},
        {"[Graphics]\nOutputMethod = OpenGL\nRenderer = opengl\n[General]\nDisableFrameDelay = 1\n",
         SDL_WINDOW_OPENGL, &video_gl_ops, "opengl", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.graphics);
        Clean::reset();
        video_renderer_list_from(drivers, 1);
        testutil::write_text("config.ini", std::string(config_default_text()) + c.graphics);
        // A first rewrite adds every row the writer owns, as a first exit
        // would; from then on the file must stay as it is.
        testing::internal::CaptureStderr();
        config_read_file("config.ini");
        ASSERT_TRUE(WriteConfigFile("config.ini"));
        std::string settled = testutil::read_text("config.ini");

        config_read_file("config.ini");
        EXPECT_EQ(video_choose_backend(), c.flags);
        video_frame_blend_enable();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(video_ops(), c.ops);
        EXPECT_STREQ(video_backend_name(), c.name);
        EXPECT_EQ(video_vsync_mode(), c.vsync_mode);
        EXPECT_EQ(video_frame_blend_state() != nullptr, c.blend);
        EXPECT_EQ(err.find("frame blending on ([Graphics] FrameBlend)") != std::string::npos, c.blend) << err;

        g_config.settings_changed = true;
        ASSERT_TRUE(WriteConfigFile("config.ini"));
        EXPECT_EQ(testutil::read_text("config.ini"), settled);
    }
}

TEST(DesktopLoop, AShaderMovesTheRendererToOpenGl)
{
    Clean clean;
    testutil::TempDir dir;
    testutil::ChangeDir cd(dir.path());
    const char *drivers[] = {"software"};
    video_renderer_list_from(drivers, 1);
    video_settings()->shaders_supported = 1;
    testutil::write_text("config.ini", "[Graphics]\nOutputMethod = SDL\nShader = crt.glslp\n");
    testing::internal::CaptureStderr();
    config_read_file("config.ini");
    EXPECT_EQ(video_choose_backend(), (uint64_t)SDL_WINDOW_OPENGL);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("renderer 'auto' -> opengl: shader 'crt.glslp' needs OpenGL"), std::string::npos) << err;
    EXPECT_EQ(video_ops(), &video_gl_ops);
    EXPECT_STREQ(g_config.renderer, "opengl");
    EXPECT_EQ(g_config.output_method, 2);
}

TEST(DesktopLoop, RenderFlagsFollowTheLoadedSettings)
{
    Clean clean;
    testutil::TempDir dir;
    testutil::ChangeDir cd(dir.path());
    testutil::write_text("config.ini", "[Graphics]\nNewRenderer = 1\nNoSpriteLimits = 1\n");
    config_read_file("config.ini");
    video_update_output_size();
    EXPECT_EQ(video_render_flags(), 9u);
    // The renderer toggle changes the record and the flags follow it.
    testing::internal::CaptureStdout();
    input_hotkey_command(kCmd_ToggleRenderer, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "New renderer = 0\n");
    EXPECT_EQ(video_render_flags(), 8u);
}

double fixed_now(void *) { return 0.0; }
int g_sleeps;
void count_sleep(void *, uint32_t) { g_sleeps++; }
int g_frames;
void count_frame(uint32_t) { g_frames++; }

// The Pause and overlay commands through the command table reach the loop
// that runs: no frame while paused, one sleep per paused iteration, and a
// request with nothing to open it is dropped instead of holding the loop.
TEST(DesktopLoop, PauseAndOverlayCommandsActOnTheRunningLoop)
{
    Clean c;
    HostLoopOps ops{};
    ops.run_frame = count_frame;
    HostClock clock{fixed_now, count_sleep, nullptr};
    HostLoop loop;
    host_loop_start(&loop, &ops, &clock, 60.0);
    g_frames = g_sleeps = 0;
    host_loop_iterate(&loop);
    EXPECT_EQ(g_frames, 1);

    input_hotkey_command(kCmd_Pause, true);
    input_hotkey_command(kCmd_SaveStateMenu, true);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; i++)
        host_loop_iterate(&loop);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_frames, 1);
    EXPECT_EQ(g_sleeps, 100);
    EXPECT_EQ(loop.overlay_request, 0);
    EXPECT_NE(err.find("overlay request dropped: the save-state browser did not open"), std::string::npos) << err;

    input_hotkey_command(kCmd_Pause, true);
    host_loop_iterate(&loop);
    EXPECT_EQ(g_frames, 2);
    // Turbo holds while its key is held.
    input_hotkey_command(kCmd_Turbo, true);
    EXPECT_EQ(loop.turbo, 1);
    input_hotkey_command(kCmd_Turbo, false);
    EXPECT_EQ(loop.turbo, 0);
}

TEST(DesktopLoop, RunStopsAtTheFrameLimitAndReturnsZero)
{
    Clean c;
    setenv("ORVANE_RUN_FRAMES", "3", 1);
    HostLoopOps extra{};
    extra.run_frame = count_frame;
    desktop_loop_set_extra_ops(&extra);
    g_frames = 0;
    DesktopRunContext ctx{};
    ctx.guest_rate = 240.0;
    ctx.native_width = 256;
    ctx.native_height = 224;
    testing::internal::CaptureStderr();
    int code = desktop_run_main_loop(&ctx);
    std::string err = testing::internal::GetCapturedStderr();
    desktop_loop_set_extra_ops(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g_frames, 3);
    EXPECT_NE(err.find("] exit: RUN_FRAMES reached after 3 frames\n"), std::string::npos) << err;
}

} // namespace
