// The desktop main's hand-over: back-end choice, loop state set by commands,
// and a whole run of the loop with its frame limit.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>

extern "C" {
#include "host/loop/desktop_loop.h"
#include "host/video/video_output.h"
}

namespace {

struct Clean {
    Clean() { video_settings_defaults(video_settings()); }
    ~Clean()
    {
        video_install_ops(nullptr);
        video_settings_defaults(video_settings());
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        unsetenv("ORVANE_RUN_FRAMES");
    }
};

TEST(DesktopLoop, BackendChoiceFollowsOutputMethodAndShaders)
{
    Clean c;
    const char *drivers[] = {"software"};
    video_renderer_list_from(drivers, 1);
    struct Case {
        int output_method;
        const char *shader;
        int shaders_supported;
        uint64_t flags;
        const VideoOutputOps *ops;
        const char *name;
    } cases[] = {
        {2, "", 0, SDL_WINDOW_OPENGL, &video_gl_ops, "opengl"},
        {0, "", 0, 0, &video_sdl_ops, "sdl"},
        {1, "", 0, 0, &video_sdl_ops, "sdl-software"},
        {0, "crt.glslp", 1, SDL_WINDOW_OPENGL, &video_gl_ops, "opengl"},
        {0, "crt.glslp", 0, 0, &video_sdl_ops, "sdl"},
    };
    for (const Case &k : cases) {
        VideoSettings *s = video_settings();
        s->renderer[0] = 0;
        std::snprintf(s->shader, sizeof s->shader, "%s", k.shader);
        s->shaders_supported = k.shaders_supported;
        EXPECT_EQ(video_choose_backend(k.output_method, 1), k.flags) << k.output_method;
        EXPECT_EQ(video_ops(), k.ops) << k.output_method;
        EXPECT_STREQ(video_backend_name(), k.name);
    }
}

TEST(DesktopLoop, RenderFlagsAndScaleReachTheSettings)
{
    Clean c;
    video_set_render_flags(9);
    EXPECT_TRUE(video_settings()->new_renderer);
    EXPECT_TRUE(video_settings()->no_sprite_limits);
    video_set_render_flags(0);
    EXPECT_FALSE(video_settings()->new_renderer);
    video_set_window_scale(3);
    EXPECT_EQ(video_settings()->window_scale, 3);
    EXPECT_EQ(video_host_frame_pixels(), video_host_frame());
}

double fixed_now(void *) { return 0.0; }
void no_sleep(void *, uint32_t) {}

TEST(DesktopLoop, CommandsChangeTheRunningLoop)
{
    Clean c;
    HostLoopOps ops{};
    HostClock clock{fixed_now, no_sleep, nullptr};
    HostLoop loop;
    host_loop_start(&loop, &ops, &clock, 60.0);
    EXPECT_EQ(desktop_loop_toggle_pause(), 1);
    EXPECT_EQ(loop.paused, 1);
    EXPECT_EQ(desktop_loop_toggle_pause(), 0);
    EXPECT_EQ(loop.paused, 0);
    desktop_loop_set_turbo(1);
    EXPECT_EQ(loop.turbo, 1);
    desktop_loop_set_turbo(0);
    EXPECT_EQ(loop.turbo, 0);
    desktop_loop_request_overlay(kOverlayRequest_Rewind);
    EXPECT_EQ(loop.overlay_request, kOverlayRequest_Rewind);
    EXPECT_EQ(desktop_loop_take_overlay_request(), kOverlayRequest_Rewind);
    EXPECT_EQ(desktop_loop_take_overlay_request(), 0);
    desktop_set_overlay_active(1);
    EXPECT_EQ(desktop_overlay_active(), 1);
    desktop_set_overlay_active(0);
    host_loop_request_resync();
    EXPECT_EQ(loop.resync_requested, 1);
}

int g_frames;
void count_frame(uint32_t) { g_frames++; }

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
