// The presentation pass against a recording back end, output-size rules and
// the screenshot writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "test_util.h"

extern "C" {
#include "host/config/config.h"
#include "host/pacer/frame_blend.h"
#include "host/video/video_output.h"

extern "C" {
#include "chips/ppu/ppu.h"
}
}

namespace {

// Runs the presentation pass against a table of recording callbacks, so a test can see which
// pixels reached the back end without opening a window. The callbacks take no context argument and
// reach the fixture's recorder through g_fake, which has to be set first. In a present, fake_begin
// lends out a buffer filled with a marker, the video code writes into it, and fake_present packs
// the rows into shown for the test to read. The tests at the end need no back end: they check
// screenshot names and the exact bytes of the BMP and PPM writers.
struct FakeBackend {
    int out_w = 1000, out_h = 700;
    int out_ok = 1;
    int pitch_pixels = 0;      // 0: row pitch = width
    int give_pixels = 1;
    // Lent out by pointer between begin and present; the next fake_begin may move it, so a pointer
    // is good for one frame only.
    std::vector<uint32_t> buf;
    int w = 0, h = 0, pitch = 0;
    int begins = 0, presents = 0;
    std::vector<uint32_t> shown;   // rows packed, as presented
};
FakeBackend *g_fake;

int fake_init(SDL_Window *) { return 1; }
void fake_destroy() {}
int fake_output_size(int *w, int *h)
{
    *w = g_fake->out_w;
    *h = g_fake->out_h;
    return g_fake->out_ok;
}
void fake_begin(int w, int h, void **px, int *pitch)
{
    g_fake->begins++;
    g_fake->w = w;
    g_fake->h = h;
    // Counted in pixels here but reported in bytes: with pitch_pixels 300 and w 256 the reported
    // pitch is 1200.
    int pp = g_fake->pitch_pixels ? g_fake->pitch_pixels : w;
    g_fake->pitch = pp * 4;
    // The marker also covers the gap past each row, so a write beyond w pixels leaves a trace.
    g_fake->buf.assign((size_t)pp * h, 0xDEADBEEF);
    *px = g_fake->give_pixels ? g_fake->buf.data() : nullptr;
    *pitch = g_fake->give_pixels ? g_fake->pitch : 0;
}
void fake_present()
{
    g_fake->presents++;
    g_fake->shown.clear();
    if (!g_fake->give_pixels)
        return;
    // Keeps w pixels of each row and drops the gap, so shown[y * w + x] is the pixel at (x, y)
    // whatever the pitch was.
    int pp = g_fake->pitch / 4;
    for (int y = 0; y < g_fake->h; y++)
        g_fake->shown.insert(g_fake->shown.end(), g_fake->buf.begin() + (size_t)y * pp,
                             g_fake->buf.begin() + (size_t)y * pp + g_fake->w);
}
void fake_vsync() {}
// The entries are positional and must follow the member order of VideoOutputOps.
const VideoOutputOps kFakeOps = {fake_init, fake_destroy, fake_output_size, fake_begin, fake_present, fake_vsync};

// Seconds on the fake clock; a test moves time by assigning to it, so the rate limit is tested
// without sleeping.
double g_now_value;
double fake_now() { return g_now_value; }

class Present : public ::testing::Test {
protected:
    FakeBackend fake;
    void SetUp() override
    {
        // Comes before the table is installed, because the recording callbacks dereference it
        // without a check.
        g_fake = &fake;
        video_settings_defaults(video_settings());
        video_install_ops(&kFakeOps);
        video_set_clock(fake_now);
        // The factor is kept by the video code, not the fixture, so one test's 0.25 must not carry
        // over into the next.
        video_set_blend_factor(1.0);
    }
    void TearDown() override
    {
        video_install_ops(nullptr);
        video_set_clock(nullptr);
        g_config.frame_blend = false;
        video_frame_blend_shutdown();
        config_set_defaults();
        video_settings_defaults(video_settings());
        // Cleared last, once the table whose callbacks use it is no longer installed.
        g_fake = nullptr;
    }
    // Fills the host frame buffer rows of the current frame size.
    void fill(uint32_t (*px)(int x, int y))
    {
        uint32_t *fb = video_host_frame();
        // The frame pitch is in bytes and can exceed the width: a 200-pixel frame still has
        // 1024-byte rows, so the step is 256 pixels.
        int pitch = video_frame_pitch() / 4;
        for (int y = 0; y < video_frame_height(); y++)
            for (int x = 0; x < video_frame_width(); x++)
                fb[(size_t)y * pitch + x] = px(x, y);
    }
};

int g_hook_w, g_hook_h;
void size_hook(int, int, int *w, int *h)
{
    *w = g_hook_w;
    *h = g_hook_h;
}

// Feeds proposed sizes to the video code and checks what the frame becomes. A size that breaks a
// rule is not clamped but replaced whole by 256x224, so 256x241 gives 224 lines and not 240. The
// cases run one after another on the same settings, so each also shows that the size before it
// left nothing behind.
TEST_F(Present, OutputSizeRules)
{
    VideoSettings *s = video_settings();
    s->output_size_hook = size_hook;
    struct Case {
        int widescreen, hook_w, hook_h;
        // want_cols is the extra width on one side: (300 - 256) / 2 = 22 and (800 - 256) / 2 =
        // 272. The pitch is four bytes per pixel, with 256 pixels as the least.
        int want_w, want_h, want_pitch, want_cols;
    } cases[] = {
        {0, 256, 224, 256, 224, 1024, 0},
        {0, 1100, 224, 256, 224, 1024, 0},   // beyond any limit
        {0, 300, 224, 256, 224, 1024, 0},    // wider than the 256-pixel rows
        {0, 200, 200, 200, 200, 1024, 0},    // narrower keeps the 256-pixel pitch
        {1, 300, 224, 300, 224, 1200, 22},
        {1, 800, 240, 800, 240, 3200, 272},
        {1, 801, 224, 256, 224, 1024, 0},
        {1, 256, 241, 256, 224, 1024, 0},
        {0, 0, 0, 256, 224, 1024, 0},
    };
    for (const Case &c : cases) {
        s->widescreen = c.widescreen;
        g_hook_w = c.hook_w;
        g_hook_h = c.hook_h;
        video_update_output_size();
        EXPECT_EQ(video_frame_width(), c.want_w) << c.hook_w;
        EXPECT_EQ(video_frame_height(), c.want_h) << c.hook_h;
        EXPECT_EQ(video_frame_pitch(), c.want_pitch) << c.hook_w;
        EXPECT_EQ(video_wide_columns(), c.want_cols) << c.hook_w;
    }
    g_config.no_sprite_limits = true;
    video_update_output_size();
    // Compares bit 3 alone, so the state of the other flags does not matter here.
    EXPECT_EQ(video_render_flags() & 8u, 8u);
}

// A new pitch or new render flags keep the title's widescreen hints; only a
// new margin clears them.
TEST_F(Present, OnlyANewMarginClearsTheWidescreenHints)
{
    // The update works on the global PPU, so the test puts its own there and restores the saved
    // pointer before freeing it.
    PpuState *saved = g_ppu;
    PpuState *ppu = ppu_create();
    ASSERT_NE(ppu, nullptr);
    g_ppu = ppu;
    VideoSettings *s = video_settings();
    s->output_size_hook = size_hook;
    s->widescreen = 1;
    g_hook_w = 384;
    g_hook_h = 224;
    video_update_output_size();
    // (384 - 256) / 2 = 64 columns.
    EXPECT_EQ(ppu->margin_left, 64);
    // The value is only a mark that shows whether an update wiped the hints.
    ppu->wide.blank_mask = 0x05;
    g_config.new_renderer = !g_config.new_renderer; // the renderer toggle
    // The width is still 384, so the margin stays at 64 and the mark has to survive; the check of
    // bit 0 shows that the update did reach the PPU's flags.
    video_update_output_size();
    EXPECT_EQ(ppu->render_flags & 1u, 1u);
    EXPECT_EQ(ppu->wide.blank_mask, 0x05);
    g_hook_w = 448;
    // A width of 448 moves the margin to (448 - 256) / 2 = 96, which is what clears the mark.
    video_update_output_size();
    EXPECT_EQ(ppu->margin_left, 96);
    EXPECT_EQ(ppu->wide.blank_mask, 0);
    g_ppu = saved;
    ppu_destroy(ppu);
}

TEST_F(Present, CopiesTheFrameIntoTheBackEndRowsByItsPitch)
{
    fake.pitch_pixels = 300;   // the back end's rows are wider than the frame
    video_update_output_size();
    // Each pixel holds its own position, the row from bit 12 up and the column below, so one
    // copied from the wrong place is recognisable: row 100, column 7 is 0x64007.
    fill([](int x, int y) { return (uint32_t)(y << 12 | x); });
    video_present();
    ASSERT_EQ(fake.presents, 1);
    ASSERT_EQ(fake.shown.size(), 256u * 224u);
    EXPECT_EQ(fake.shown[0], 0u);
    EXPECT_EQ(fake.shown[255], 255u);
    EXPECT_EQ(fake.shown[256 * 100 + 7], (100u << 12) | 7u);
    // The gap past each row is not written.
    EXPECT_EQ(fake.buf[256], 0xDEADBEEFu);

    int w = 0, h = 0;
    const uint32_t *shot = video_screenshot_copy(&w, &h);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(w, 256);
    // The copy is packed to the frame width: its last pixel is at 256 * 223 + 255, not at a place
    // set by the back end's 300-pixel rows.
    EXPECT_EQ(shot[256 * 223 + 255], (223u << 12) | 255u);
}

TEST_F(Present, NoPixelsStillPresents)
{
    // The back end now answers with a null pointer and pitch 0. Nothing may be written, yet begin
    // and present must still come as a pair.
    fake.give_pixels = 0;
    video_present();
    EXPECT_EQ(fake.begins, 1);
    EXPECT_EQ(fake.presents, 1);
}

int g_compose_calls;
double g_compose_alpha;
// Paints the whole target in one colour, so finding that colour afterwards proves that the hook's
// picture was used. The pitch arrives in bytes.
int compose_hook(uint32_t *target, int pitch, const uint32_t *, int w, int h, double alpha)
{
    g_compose_calls++;
    g_compose_alpha = alpha;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            target[(size_t)y * (pitch / 4) + x] = 0x00123456;
    return 1;
}

TEST_F(Present, TitleComposeHookGetsTheBlendFactor)
{
    video_settings()->compose_hook = compose_hook;
    g_compose_calls = 0;
    video_set_blend_factor(0.25);
    video_present();
    EXPECT_EQ(g_compose_calls, 1);
    EXPECT_DOUBLE_EQ(g_compose_alpha, 0.25);
    EXPECT_EQ(fake.shown[1000], 0x00123456u);

    std::vector<uint32_t> thumb(256 * 224);
    int w = 0, h = 0;
    EXPECT_TRUE(video_frame_capture(thumb.data(), (int64_t)thumb.size(), &w, &h));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 224);
    // A capture runs the hook with 1.0 even though 0.25 is still set for presenting, so it does
    // not depend on the blend factor.
    EXPECT_DOUBLE_EQ(g_compose_alpha, 1.0);
    // The capacity is in pixels: a frame needs 256 * 224 = 57344, so 100 is refused.
    EXPECT_FALSE(video_frame_capture(thumb.data(), 100, &w, &h));
    video_settings()->compose_hook = nullptr;
    // There is room enough this time; the capture fails because no compose hook is set.
    EXPECT_FALSE(video_frame_capture(thumb.data(), (int64_t)thumb.size(), &w, &h));
}

TEST_F(Present, FrameBlendingAveragesNewFramesAndRepeatsTheSamePicture)
{
    g_config.frame_blend = true;
    video_frame_blend_enable();
    ASSERT_NE(video_frame_blend_state(), nullptr);
    video_update_output_size();

    video_set_simulated_frame(1);
    fill([](int, int) { return 0x00FF0000u; });
    video_present();
    EXPECT_EQ(fake.shown[0], 0x00FF0000u);   // the first frame is shown unblended

    video_set_simulated_frame(2);
    fill([](int, int) { return 0x00000000u; });
    video_present();
    // Red is averaged as (0xFF + 0x00) / 2 = 127.5 and rounded down to 0x7F.
    EXPECT_EQ(fake.shown[0], 0x007F0000u);
    // The simulated frame number has not changed, so the last result is repeated. Blending the
    // black frame in again would darken the red further.
    video_present();                          // frame 2 presented again
    EXPECT_EQ(fake.shown[0], 0x007F0000u);

    // Enabling again forgets the history: the next frame is unblended.
    video_frame_blend_enable();
    video_set_simulated_frame(3);
    fill([](int, int) { return 0x000000FFu; });
    video_present();
    EXPECT_EQ(fake.shown[0], 0x000000FFu);
}

TEST_F(Present, ScreenshotRequestsAreRateLimited)
{
    g_config.output_method = 2;
    g_now_value = 100.0;
    video_screenshot_request();
    // Asking also takes the request: the first call returns true and the second finds nothing
    // left.
    EXPECT_TRUE(video_gl_screenshot_pending());
    EXPECT_FALSE(video_gl_screenshot_pending());
    g_now_value = 100.3;
    video_screenshot_request();               // within 0.5 s: ignored
    EXPECT_FALSE(video_gl_screenshot_pending());
    // This is 0.6 s after the accepted request but only 0.3 s after the ignored one, so an ignored
    // request must not restart the wait.
    g_now_value = 100.6;
    video_screenshot_request();
    EXPECT_TRUE(video_gl_screenshot_pending());

    g_config.output_method = 0;
    // Far beyond the half second, so the refusal comes from the output method and not from the
    // rate limit.
    g_now_value = 200.0;
    testing::internal::CaptureStdout();
    video_screenshot_request();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
    EXPECT_FALSE(video_gl_screenshot_pending());
}

// Only names are asked for and no picture is written, so each call has to reserve the name it
// returns for the next one to avoid it.
TEST(Screenshot, NamesInTheSameSecondDoNotCollide)
{
    testutil::TempDir dir;
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // Months count from 0 in std::tm, so 11 becomes 12 in the file name.
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    char a[1024], b[1024], c[1024];
    ASSERT_TRUE(video_screenshot_name(a, sizeof a, dir.path().c_str(), &t));
    ASSERT_TRUE(video_screenshot_name(b, sizeof b, dir.path().c_str(), &t));
    ASSERT_TRUE(video_screenshot_name(c, sizeof c, dir.path().c_str(), &t));
    EXPECT_EQ(std::filesystem::path(a).filename(), "screenshot_20261214_090507.bmp");
    EXPECT_EQ(std::filesystem::path(b).filename(), "screenshot_20261214_090507_2.bmp");
    EXPECT_EQ(std::filesystem::path(c).filename(), "screenshot_20261214_090507_3.bmp");
    EXPECT_FALSE(video_screenshot_name(a, sizeof a, (dir.path() / "missing").c_str(), &t));
}

static uint32_t le32(const std::vector<uint8_t> &d, size_t at)
{
    // The top byte is widened to unsigned before its shift, since 128 or more shifted by 24 would
    // not fit in an int.
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}

TEST(Screenshot, BmpHeaderAndBottomUpRows)
{
    testutil::TempDir dir;
    // Two rows of two pixels, top-down in memory: top row blue, bottom red.
    const uint8_t px[] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0};
    auto path = dir / "s.bmp";
    ASSERT_TRUE(video_write_bmp(path.c_str(), px, 2, 2, 1));
    auto d = testutil::read_file(path);
    // 54 bytes of headers (14 for the file, 40 for the picture) and 2 x 2 pixels of 4 bytes, 70 in
    // all.
    ASSERT_EQ(d.size(), 54u + 16u);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(le32(d, 2), 70u);
    EXPECT_EQ(le32(d, 10), 54u);
    EXPECT_EQ(le32(d, 14), 40u);
    EXPECT_EQ(le32(d, 18), 2u);
    // A positive height tells BMP readers that the rows are stored bottom-up, which the last
    // checks rely on.
    EXPECT_EQ(le32(d, 22), 2u);
    EXPECT_EQ(d[26] | d[27] << 8, 1);
    EXPECT_EQ(d[28] | d[29] << 8, 32);
    EXPECT_EQ(le32(d, 34), 16u);
    // The first stored row is the bottom one (red).
    EXPECT_EQ(d[54 + 2], 255);
    // Pixels are stored blue, green, red, so byte 2 was the red of the bottom row. One 8-byte row
    // further on is the blue of the top row.
    EXPECT_EQ(d[54 + 8], 255);
    EXPECT_FALSE(video_write_bmp((dir / "no" / "s.bmp").c_str(), px, 2, 2, 1));
}

TEST(Screenshot, PpmIsRgbTopDown)
{
    testutil::TempDir dir;
    // A pitch of 12 bytes makes rows of three pixels, of which two belong to the picture; copying
    // the gap would put FF bytes into the file.
    const uint32_t px[] = {0x00112233, 0x00445566, 0xFFFFFFFF, /* pitch gap */ 0x00AABBCC, 0x00010203, 0};
    auto path = dir / "s.ppm";
    ASSERT_TRUE(video_screenshot_ppm(path.c_str(), px, 12, 2, 2, 5, 0));
    auto d = testutil::read_file(path);
    std::string head = "P6\n2 2\n255\n";
    ASSERT_EQ(d.size(), head.size() + 12);
    EXPECT_EQ(std::string(d.begin(), d.begin() + head.size()), head);
    // The top byte of each pixel is dropped and the rest written as red, green, blue: 0x00112233
    // becomes 11 22 33.
    const uint8_t want[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
    EXPECT_EQ(std::memcmp(d.data() + head.size(), want, 12), 0);
    EXPECT_FALSE(video_screenshot_ppm((dir / "no" / "x.ppm").c_str(), px, 12, 2, 2, 5, 0));
}

} // namespace
