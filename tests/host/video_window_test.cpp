// Both back ends in a real window (Xvfb, or SDL's offscreen driver when no
// display exists): a 256x224 test pattern letterboxed by the aspect rule, with
// the right byte order and black bars, read back from the window.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "test_util.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

extern "C" {
#include "host/config/config.h"
#include "host/video/video_gl.h"
#include "host/video/video_output.h"
}

namespace {

// Shows a two-colour 256x224 pattern through the SDL and OpenGL back ends in a real window and
// reads it back to check position, colours and black bars. open() creates the window, initialises
// the back end on it and fills the host frame; a test then presents and takes its pixels from the
// renderer or from a saved screenshot. The tests share the global config and video settings, so
// the fixture resets both before and after each one. Further tests cover the OpenGL check,
// repeated shader switches, window scale steps and the filtering setting.
constexpr uint32_t kTop = 0x00FF8040;     // red FF, green 80, blue 40
constexpr uint32_t kBottom = 0x002040C0;
// Wider than 4:3, so the bars are at the sides: 480 x 4 / 3 = 640 leaves 80 pixels left and right.
constexpr int kWinW = 800, kWinH = 480;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
// gtest picks this up to print a failed comparison as (r,g,b) rather than as raw bytes.
std::ostream &operator<<(std::ostream &os, const Rgb &c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
// The top byte is ignored: 0x00FF8040 gives (255,128,64).
Rgb rgb_of(uint32_t px) { return {(int)(px >> 16 & 0xFF), (int)(px >> 8 & 0xFF), (int)(px & 0xFF)}; }
const Rgb kBlack{0, 0, 0};

class VideoWindow : public ::testing::Test {
protected:
    SDL_Window *window = nullptr;
    void SetUp() override
    {
        // Has to come before SDL_Init, which chooses the driver. A display or driver named in the
        // environment keeps its say.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
            SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        video_settings_defaults(video_settings());
        config_set_defaults();
    }
    void TearDown() override
    {
        // Takes things down in reverse order of use: the back end while its window still exists,
        // then the video code's pointers, the window, and SDL last. Tests that close their own
        // back end install null ops and clear window, so neither is destroyed twice.
        const VideoOutputOps *ops = video_ops();
        if (ops)
            ops->destroy();
        video_install_ops(nullptr);
        video_set_window(nullptr);
        if (window)
            SDL_DestroyWindow(window);
        video_settings_defaults(video_settings());
        config_set_defaults();
        SDL_Quit();
    }
    void open(const VideoOutputOps *ops, SDL_WindowFlags flags)
    {
        window = SDL_CreateWindow("orvane video test", kWinW, kWinH, flags);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        video_set_window(window);
        video_install_ops(ops);
        ASSERT_TRUE(ops->init(window));
        int w = 0, h = 0;
        ASSERT_TRUE(ops->output_size(&w, &h));
        ASSERT_EQ(w, kWinW);
        ASSERT_EQ(h, kWinH);
        video_update_output_size();
        // The fill below steps 256 pixels per row over 224 rows, so a frame of another size must
        // stop here.
        ASSERT_EQ(video_frame_width(), 256);
        ASSERT_EQ(video_frame_height(), 224);
        uint32_t *fb = video_host_frame();
        // The colours meet at row 112, half of 224, so a picture turned upside down swaps them and
        // fails the checks.
        for (int y = 0; y < 224; y++)
            for (int x = 0; x < 256; x++)
                fb[y * 256 + x] = y < 112 ? kTop : kBottom;
    }
    // Checks the picture inside rect and black outside it, with `at` reading
    // one window pixel (top-left origin).
    template <class At> void check_letterbox(const VideoRect &r, At at)
    {
        // A quarter and three quarters of the way down are far from the edge between the colours,
        // so filtering cannot disturb them. For the 4:3 rectangle these are (400,120) and
        // (400,360).
        int mid_x = r.x + r.w / 2;
        EXPECT_EQ(at(mid_x, r.y + r.h / 4), rgb_of(kTop));
        EXPECT_EQ(at(mid_x, r.y + r.h * 3 / 4), rgb_of(kBottom));
        // One or two pixels inside opposite corners, which catches a picture that is shifted or
        // too small.
        EXPECT_EQ(at(r.x + 1, r.y + 2), rgb_of(kTop));
        EXPECT_EQ(at(r.x + r.w - 2, r.y + r.h - 2), rgb_of(kBottom));
        // The nearest columns outside the picture are sampled, 79 and 720 for 4:3. Without side
        // bars they would lie outside the window.
        if (r.x > 0) {
            EXPECT_EQ(at(r.x - 1, kWinH / 2), kBlack);
            EXPECT_EQ(at(r.x + r.w, kWinH / 2), kBlack);
            EXPECT_EQ(at(2, 2), kBlack);
            EXPECT_EQ(at(kWinW - 3, kWinH - 3), kBlack);
        }
    }
};

TEST_F(VideoWindow, SdlRendererLetterboxesThePattern)
{
    struct Case {
        int output_method, aspect;
        VideoRect want;
    } cases[] = {
        {0, 0, {80, 0, 640, 480}},    // 4:3
        {0, 1, {125, 0, 549, 480}},   // 8:7
        {1, 0, {80, 0, 640, 480}},    // software renderer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("output method " + std::to_string(c.output_method) + " aspect " + std::to_string(c.aspect));
        // Both methods use video_sdl_ops and only the config tells them apart, so it is set before
        // open() initialises the back end.
        g_config.output_method = (uint8_t)c.output_method;
        g_config.display_aspect = (uint8_t)c.aspect;
        open(&video_sdl_ops, 0);
        // For 8:7 the width is 480 x 8 / 7 = 548.6, rounded to 549, and the left bar is (800 -
        // 549) / 2 = 125 with the fraction dropped.
        VideoRect r = video_dest_rect(256, 224, kWinW, kWinH);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.w, c.want.w);

        // The presentation pass, then the same drawing read back before it
        // is shown.
        video_present();
        void *px = nullptr;
        int pitch = 0;
        // What a renderer holds after a present is undefined, so the frame is handed over a second
        // time and drawn without being shown, which leaves it there to read.
        video_ops()->begin_frame(256, 224, &px, &pitch);
        ASSERT_NE(px, nullptr);
        // Copied row by row, because the pitch the back end returns may be more than 256 * 4
        // bytes.
        for (int y = 0; y < 224; y++)
            std::memcpy((uint8_t *)px + (size_t)y * pitch, video_host_frame() + y * 256, 256 * 4);
        video_sdl_draw();
        SDL_Surface *shot = SDL_RenderReadPixels(video_sdl_renderer(), nullptr);
        ASSERT_NE(shot, nullptr) << SDL_GetError();
        ASSERT_EQ(shot->w, kWinW);
        ASSERT_EQ(shot->h, kWinH);
        // SDL_ReadSurfacePixel converts from whatever format the renderer returned, so the
        // comparison does not depend on its byte order.
        check_letterbox(c.want, [&](int x, int y) {
            Uint8 r8, g8, b8, a8;
            SDL_ReadSurfacePixel(shot, x, y, &r8, &g8, &b8, &a8);
            return Rgb{r8, g8, b8};
        });
        SDL_DestroySurface(shot);
        SDL_RenderPresent(video_sdl_renderer());

        // The next case opens a fresh window and renderer, so this one closes its own, the back
        // end first. The null window keeps TearDown from destroying it again.
        video_ops()->destroy();
        video_install_ops(nullptr);
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

TEST_F(VideoWindow, OpenGlPresentsThePatternAndTheScreenshotDecodes)
{
    testutil::TempDir dir;
    auto old_cwd = std::filesystem::current_path();
    // The screenshot path is relative to the working directory, so the files land in the temporary
    // folder.
    std::filesystem::current_path(dir.path());

    g_config.output_method = 2;
    // Precedes open(), because SDL settles a window's pixel format when the window is created.
    ASSERT_TRUE(video_gl_request_context());
    open(&video_gl_ops, SDL_WINDOW_OPENGL);
    video_present();
    // Only leaves a request; the next present takes the picture and prints the message, so the
    // output is captured around that one.
    video_screenshot_request();
    testing::internal::CaptureStdout();
    video_present();
    std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(old_cwd);

    ASSERT_EQ(out.rfind("Screenshot saved: screenshots/screenshot_", 0), 0u) << out;
    // Cuts off the 18 characters of "Screenshot saved: " and the newline at the end, hence size -
    // 19; the relative path remains.
    std::string path = (dir.path() / out.substr(18, out.size() - 19)).string();
    int w = 0, h = 0, n = 0;
    unsigned char *img = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(img, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, kWinW);
    EXPECT_EQ(h, kWinH);
    check_letterbox(VideoRect{80, 0, 640, 480}, [&](int x, int y) {
        // stb_image returns the rows top-down as red, green, blue, alpha, so a file with its rows
        // or channels swapped fails the check.
        const unsigned char *p = img + ((size_t)y * w + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    });
    stbi_image_free(img);
}

// The OpenGL check (the one the renderer list makes) run while a caller's
// context is current, here the back end's own: the check's window and
// context come and go, and the caller's context and window are current
// again afterwards.
TEST_F(VideoWindow, TheOpenGlCheckLeavesTheCallersContextCurrent)
{
    g_config.output_method = 2;
    ASSERT_TRUE(video_gl_request_context());
    open(&video_gl_ops, SDL_WINDOW_OPENGL);
    const SDL_GLContext ours = SDL_GL_GetCurrentContext();
    // With no context here, the comparison after the check could hold with null on both sides.
    ASSERT_NE(ours, nullptr) << SDL_GetError();
    char why[256] = "";
    EXPECT_TRUE(video_gl_probe(why, sizeof why)) << why;
    EXPECT_EQ(SDL_GL_GetCurrentContext(), ours);
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), window);
}

// The Shader setting switched on and off 100 times through apply_vsync with
// a preset that keeps frame history: GL objects do not pile up, and the
// picture shows whether the preset is on or off.
TEST_F(VideoWindow, ShaderSwitchedOnAndOffKeepsGlObjectsAndThePicture)
{
    testutil::TempDir dir;
    auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    g_config.output_method = 2;
    ASSERT_TRUE(video_gl_request_context());
    open(&video_gl_ops, SDL_WINDOW_OPENGL);
    typedef GLboolean(APIENTRYP IsTextureFn)(GLuint);
    // Looked up after open(), since the address of a GL function may depend on the current
    // context.
    auto is_texture = reinterpret_cast<IsTextureFn>(SDL_GL_GetProcAddress("glIsTexture"));
    auto is_framebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glIsFramebuffer"));
    auto is_program = reinterpret_cast<PFNGLISPROGRAMPROC>(SDL_GL_GetProcAddress("glIsProgram"));
    // Counts the live textures, framebuffers and programs with names 1 to 4095. GL numbers each
    // kind separately, so one name can count three times; only the difference between two counts
    // means anything.
    auto objects = [&] {
        int n = 0;
        for (GLuint name = 1; name < 4096; name++)
            n += is_texture(name) + is_framebuffer(name) + is_program(name);
        return n;
    };
    // The picture's centre, through a screenshot of the frame just drawn.
    auto centre = [&]() -> Rgb {
        // The caller must leave half a second since the last screenshot, or the request is ignored
        // and no message is printed.
        video_screenshot_request();
        testing::internal::CaptureStdout();
        video_present();
        std::string out = testing::internal::GetCapturedStdout();
        if (out.rfind("Screenshot saved: ", 0) != 0) {
            ADD_FAILURE() << "no screenshot: " << out;
            // No pixel can be -1, so the caller's comparison fails as well.
            return Rgb{-1, -1, -1};
        }
        std::string path = out.substr(18, out.size() - 19);
        int w = 0, h = 0, n = 0;
        unsigned char *img = stbi_load(path.c_str(), &w, &h, &n, 4);
        std::filesystem::remove(path);
        if (!img)
            return Rgb{-1, -1, -1};
        // A quarter of the way down, at (400,120), because the middle row lies where the two
        // colours meet.
        const unsigned char *p = img + ((size_t)(h / 4) * w + w / 2) * 4;
        Rgb c{p[0], p[1], p[2]};
        stbi_image_free(img);
        return c;
    };
    std::string preset = std::string(ORVANE_SOURCE_DIR) + "/assets/shaders/history_blend.glsl";
    // Drawn once before counting, so objects made during the first frame are part of the baseline.
    video_present();
    int before = objects();
    // Even steps load the preset and odd steps clear it. The last step, 99, is odd, so the final
    // count is taken with the shader off, like the first.
    for (int i = 0; i < 100; i++) {
        config_set_shader(i % 2 == 0 ? preset.c_str() : "");
        video_ops()->apply_vsync();
        // Two presents for each switch, so a preset that keeps history also draws with an earlier
        // frame of its own.
        video_present();
        video_present();
        // Steps 0, 1, 98 and 99 see the preset on and off at both ends of the run; waiting 600 ms
        // in all 100 steps would add a minute.
        if (i < 2 || i >= 98) {
            SDL_Delay(600); // screenshots are at least half a second apart
            // The host frame never changes, so the same colour is expected with the preset on or
            // off.
            EXPECT_EQ(centre(), rgb_of(kTop)) << "switch " << i;
        }
    }
    EXPECT_EQ(objects(), before);
    config_set_shader("");
    video_ops()->apply_vsync();
    std::filesystem::current_path(old_cwd);
}

} // namespace

namespace {

TEST_F(VideoWindow, WindowScaleStepsStayBetweenOneAndTheLargestThatFits)
{
    window = SDL_CreateWindow("orvane scale test", 320, 240, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    video_set_window(window);
    DesktopConfig *s = &g_config;
    // The window is still 320x240, the size for scale 1. The step counts from the setting, 2 + 1 =
    // 3, and not from the window's size.
    s->window_scale = 2;
    // Base size: (256 x 5 + 2) / 4 = 320 by 240.
    video_window_scale_step(1);
    EXPECT_EQ(s->window_scale, 3);
    // A resize may be carried out later by the window system, so the test waits for it before
    // reading the size.
    SDL_SyncWindow(window);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);

    // Far more than fits, so the step stops at the largest scale the display allows. That differs
    // between machines, hence bounds rather than one value.
    video_window_scale_step(100);
    EXPECT_GE(s->window_scale, 3);
    EXPECT_LE(s->window_scale, 10);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(window), &usable)) {
        // The window may pass the usable area by up to a quarter of the base size, 80 pixels
        // across and 60 down.
        EXPECT_LE(320 * s->window_scale, usable.w + 320 / 4);
        EXPECT_LE(240 * s->window_scale, usable.h + 240 / 4);
    }

    // Far below zero from any scale reached above, so it has to stop at 1.
    video_window_scale_step(-100);
    EXPECT_EQ(s->window_scale, 1);
    SDL_SyncWindow(window);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    // A fullscreen window keeps its size and scale (where the display
    // server grants fullscreen at all).
    SDL_SetWindowFullscreen(window, true);
    SDL_SyncWindow(window);
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        video_window_scale_step(1);
        EXPECT_EQ(s->window_scale, 1);
    }
}

} // namespace

namespace {

// [Graphics] LinearFiltering as the reader loaded it decides how the SDL
// back end scales: nearest keeps the two colours of the pattern apart,
// linear mixes them along the edge between them.
TEST_F(VideoWindow, LinearFilteringFromTheSettingsScalesTheSdlPicture)
{
    testutil::TempDir dir;
    for (int linear = 0; linear < 2; linear++) {
        SCOPED_TRACE("LinearFiltering = " + std::to_string(linear));
        testutil::write_text(dir / "config.ini",
                             "[Graphics]\nOutputMethod = SDL\nLinearFiltering = " + std::to_string(linear) + "\n");
        // Loaded from a file rather than set in g_config, so a key the reader fails to store shows
        // up here too. It comes before open(), so the back end starts with the setting in place.
        config_read_file((dir / "config.ini").string().c_str());
        open(&video_sdl_ops, 0);
        video_present();
        void *px = nullptr;
        int pitch = 0;
        video_ops()->begin_frame(256, 224, &px, &pitch);
        ASSERT_NE(px, nullptr);
        for (int y = 0; y < 224; y++)
            std::memcpy((uint8_t *)px + (size_t)y * pitch, video_host_frame() + y * 256, 256 * 4);
        video_sdl_draw();
        SDL_Surface *shot = SDL_RenderReadPixels(video_sdl_renderer(), nullptr);
        ASSERT_NE(shot, nullptr) << SDL_GetError();
        // Counts the pixels of the centre column that have neither pattern colour. The picture
        // fills the full window height there, so no black bar adds to the count.
        int mixed = 0;
        for (int y = 0; y < kWinH; y++) {
            Uint8 r8, g8, b8, a8;
            SDL_ReadSurfacePixel(shot, kWinW / 2, y, &r8, &g8, &b8, &a8);
            Rgb c{r8, g8, b8};
            mixed += !(c == rgb_of(kTop)) && !(c == rgb_of(kBottom));
        }
        SDL_DestroySurface(shot);
        SDL_RenderPresent(video_sdl_renderer());
        // A frame row covers 480 / 224, about 2.14, window rows, so linear scaling leaves
        // in-between colours at the edge. How many depends on the renderer, so only their presence
        // is checked.
        if (linear)
            EXPECT_GT(mixed, 0);
        else
            EXPECT_EQ(mixed, 0);
        video_ops()->destroy();
        video_install_ops(nullptr);
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

} // namespace
