// Frame blending: per-byte averages, the stored previous frame and resets.
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include "host/pacer/frame_blend.h"
}

namespace {

struct Blend {
    FrameBlendState *s = video_frame_blend_create();
    ~Blend() { video_frame_blend_destroy(s); }
};

TEST(FrameBlend, AverageIsPerByteRoundedDown)
{
    struct Case {
        uint32_t a, b, want;
    } cases[] = {
        {0x00FF0000, 0x00000000, 0x007F0000},
        {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
        {0x00010101, 0x00000000, 0x00000000},
        {0x00FF00FF, 0x0000FF00, 0x007F7F7F},
        {0xFF000000, 0x01000000, 0x80000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(frame_blend_average(c.a, c.b), c.want);
        EXPECT_EQ(frame_blend_average(c.b, c.a), c.want);
    }
}

TEST(FrameBlend, FirstFrameUnblendedThenAveragedWithTheUnblendedPrevious)
{
    Blend b;
    std::vector<uint32_t> f(4 * 2, 0x00FF0000);
    EXPECT_FALSE(video_frame_blend_apply(b.s, f.data(), 4, 2, 16));
    EXPECT_EQ(f[0], 0x00FF0000u);

    std::vector<uint32_t> g(8, 0x00000000);
    EXPECT_TRUE(video_frame_blend_apply(b.s, g.data(), 4, 2, 16));
    EXPECT_EQ(g[5], 0x007F0000u);

    // The stored frame is the new, unblended one (black), not the average.
    std::vector<uint32_t> h(8, 0x00000000);
    EXPECT_TRUE(video_frame_blend_apply(b.s, h.data(), 4, 2, 16));
    EXPECT_EQ(h[0], 0x00000000u);
}

TEST(FrameBlend, RepeatShowsTheSameAverageAgain)
{
    Blend b;
    std::vector<uint32_t> f(8, 0x00FF0000);
    video_frame_blend_apply(b.s, f.data(), 4, 2, 16);
    // Nothing to average with yet: the repeat of the first frame stays as is.
    std::vector<uint32_t> again(8, 0x00FF0000);
    EXPECT_FALSE(video_frame_blend_repeat(b.s, again.data(), 4, 2, 16));
    EXPECT_EQ(again[0], 0x00FF0000u);

    std::vector<uint32_t> g(8, 0x000000FF);
    EXPECT_TRUE(video_frame_blend_apply(b.s, g.data(), 4, 2, 16));
    EXPECT_EQ(g[0], 0x007F007Fu);
    // Presenting the second frame again shows the same blended picture, and
    // does so every time (the stored frames do not move).
    for (int i = 0; i < 3; i++) {
        std::vector<uint32_t> r(8, 0x000000FF);
        EXPECT_TRUE(video_frame_blend_repeat(b.s, r.data(), 4, 2, 16));
        EXPECT_EQ(r[7], 0x007F007Fu);
    }
    // The next new frame blends with the second one, not with the first.
    std::vector<uint32_t> h(8, 0x00000000);
    EXPECT_TRUE(video_frame_blend_apply(b.s, h.data(), 4, 2, 16));
    EXPECT_EQ(h[0], 0x0000007Fu);
}

TEST(FrameBlend, PitchWiderThanTheRowIsRespected)
{
    Blend b;
    // Rows of 3 pixels, 5 pixels apart: the gap must stay untouched.
    std::vector<uint32_t> f(10, 0x00FF0000);
    video_frame_blend_apply(b.s, f.data(), 3, 2, 20);
    std::vector<uint32_t> g(10, 0x00000000);
    g[3] = g[4] = g[8] = g[9] = 0x12345678;
    EXPECT_TRUE(video_frame_blend_apply(b.s, g.data(), 3, 2, 20));
    EXPECT_EQ(g[0], 0x007F0000u);
    EXPECT_EQ(g[7], 0x007F0000u);
    EXPECT_EQ(g[3], 0x12345678u);
    EXPECT_EQ(g[9], 0x12345678u);
}

TEST(FrameBlend, SizeChangeAndResetForgetThePreviousFrame)
{
    Blend b;
    std::vector<uint32_t> f(600 * 2, 0x00FF0000);
    video_frame_blend_apply(b.s, f.data(), 256, 2, 1024);
    // Widescreen: a wider frame starts over.
    EXPECT_FALSE(video_frame_blend_apply(b.s, f.data(), 300, 2, 1200));
    EXPECT_FALSE(video_frame_blend_repeat(b.s, f.data(), 256, 2, 1024));
    EXPECT_FALSE(video_frame_blend_apply(b.s, f.data(), 256, 2, 1024));
    EXPECT_TRUE(video_frame_blend_apply(b.s, f.data(), 256, 2, 1024));
    video_frame_blend_reset(b.s);
    EXPECT_FALSE(video_frame_blend_repeat(b.s, f.data(), 256, 2, 1024));
    EXPECT_FALSE(video_frame_blend_apply(b.s, f.data(), 256, 2, 1024));
    video_frame_blend_reset(nullptr);
}

TEST(FrameBlend, RejectsBadArguments)
{
    Blend b;
    uint32_t px[4] = {};
    struct Case {
        FrameBlendState *s;
        uint32_t *p;
        int w, h, pitch;
    } cases[] = {
        {nullptr, px, 2, 2, 8}, {b.s, nullptr, 2, 2, 8}, {b.s, px, 0, 2, 8},
        {b.s, px, 2, -1, 8},    {b.s, px, 2, 2, 7},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(video_frame_blend_apply(c.s, c.p, c.w, c.h, c.pitch));
        EXPECT_FALSE(video_frame_blend_repeat(c.s, c.p, c.w, c.h, c.pitch));
    }
}

} // namespace
