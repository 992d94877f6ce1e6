// S-DSP shadow: the window statistics and trust logic on synthetic level
// streams, and the filter's hand-back to the integer mix.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "chips/apu/dsp/dsp_shadow.h"

namespace {

constexpr int kWindowSamples = DSP_SHADOW_WINDOW * DSP_SHADOW_DECIMATION;

struct ShadowDeleter {
    void operator()(DspShadow *s) const { dsp_shadow_destroy(s); }
};
using ShadowPtr = std::unique_ptr<DspShadow, ShadowDeleter>;

// Feeds one window of samples whose levels are fixed (signs alternate, so
// the envelope followers settle at the level). Returns the verdict of the
// window's last sample.
int feed_window(DspShadow *s, float canon, float shadow)
{
    int verdict = 0;
    for (int i = 0; i < kWindowSamples; i++) {
        float sign = (i & 1) ? -1.0f : 1.0f;
        verdict = dsp_shadow_compare(s, sign * canon, sign * canon, sign * shadow, sign * shadow);
        if (i < kWindowSamples - 1) {
            EXPECT_EQ(verdict, 0) << "one verdict per window";
        }
    }
    return verdict;
}

TEST(DspShadow, SilenceNeverChangesTrust)
{
    for (int trusted : {0, 1}) {
        ShadowPtr s(dsp_shadow_create(1, 1.0f, 1));
        s->trusted = uint8_t(trusted);
        for (int w = 0; w < 4; w++)
            EXPECT_EQ(feed_window(s.get(), 0.001f, 0.0f), 0);
        EXPECT_EQ(s->trusted, trusted);
        EXPECT_EQ(s->good_windows, 0u);
        EXPECT_EQ(s->bad_windows, 0u);
        EXPECT_EQ(s->fill, 0u) << "the window starts over with or without a verdict";
    }
}

TEST(DspShadow, ConstantLevelCountsAsFullCorrelation)
{
    ShadowPtr s(dsp_shadow_create(1, 1.0f, 2));
    // The followers rise at the start of the first window and are flat in
    // the part that is correlated: no correlation counts there.
    EXPECT_EQ(feed_window(s.get(), 0.25f, 0.25f), 2);
    EXPECT_FLOAT_EQ(s->last_correlation, 0.0f);
    EXPECT_TRUE(s->mismatch);
    for (int w = 0; w < 2; w++) {
        EXPECT_EQ(feed_window(s.get(), 0.25f, 0.25f), 1);
        EXPECT_FLOAT_EQ(s->last_correlation, 1.0f);
        EXPECT_NEAR(s->last_level_ratio, 1.0f, 1e-4);
        EXPECT_FALSE(s->mismatch);
    }
    EXPECT_TRUE(s->trusted) << "two good windows were required";
}

TEST(DspShadow, LoudShadowIsCalibratedOnceThreeRatiosAgree)
{
    ShadowPtr s(dsp_shadow_create(1, 1.0f, 1));
    EXPECT_EQ(feed_window(s.get(), 0.1f, 0.25f), 2) << "no correlation yet: not a calibration window";
    for (int w = 0; w < 3; w++) {
        EXPECT_EQ(feed_window(s.get(), 0.1f, 0.25f), 0) << "calibration windows give no verdict";
        EXPECT_EQ(s->calibrated, w == 2);
        EXPECT_FALSE(s->trusted);
    }
    EXPECT_NEAR(s->last_level_ratio, 2.5f, 1e-3);
    EXPECT_NEAR(s->gain, 0.4f, 1e-3);
    EXPECT_EQ(s->calibration_count, 3u);
}

TEST(DspShadow, RequiredGoodWindowsAreKeptInRange)
{
    ShadowPtr none(dsp_shadow_create(1, 1.0f, 0));
    ShadowPtr many(dsp_shadow_create(1, 1.0f, 100));
    EXPECT_EQ(none->required_good, 1u);
    EXPECT_EQ(many->required_good, 16u);
}

// Three bad windows while trusted: one DEGRADED line, and the filter hands
// back the integer mix from the sample that ended the third window.
TEST(DspShadow, ThreeBadWindowsPrintOneLineAndRestoreTheIntegerMix)
{
    DspState dsp;
    std::memset(&dsp, 0, sizeof dsp); // no voice sounds: the shadow mix is silent
    dsp.main_vol_l = dsp.main_vol_r = 127;
    ShadowPtr s(dsp_shadow_create(1, 1.0f, 4));
    s->trusted = 1;

    testing::internal::CaptureStderr();
    int first_canonical = -1;
    for (int i = 0; i < 3 * kWindowSamples + 10; i++) {
        int32_t canon = (i & 1) ? -8000 : 8000;
        int32_t l = 0, r = 0;
        dsp_shadow_filter(s.get(), &dsp, canon, canon, &l, &r);
        if (l == canon && first_canonical < 0)
            first_canonical = i;
        if (first_canonical >= 0) {
            EXPECT_EQ(l, canon);
        } else {
            EXPECT_EQ(l, 0) << "the trusted shadow stands in";
        }
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first_canonical, 3 * kWindowSamples - 1);
    EXPECT_EQ(err,
              "[audio] SNES S-DSP shadow DEGRADED: shadow/canon correlation 1.00, level ratio 0.00 "
              "(driver variant or unsupported feature)\n");
    EXPECT_FALSE(s->trusted);
    EXPECT_EQ(s->required_good, 8u);
    EXPECT_EQ(s->degrade_count, 1u);
}

TEST(DspShadow, TrustedShadowForgivesBadWindowsBetweenGoodOnes)
{
    ShadowPtr s(dsp_shadow_create(1, 1.0f, 1));
    feed_window(s.get(), 0.25f, 0.25f);
    feed_window(s.get(), 0.25f, 0.25f);
    EXPECT_TRUE(s->trusted);
    // bad, bad, good, bad: the good window takes one bad one back
    const float shadows[] = {0.0f, 0.0f, 0.25f, 0.0f};
    for (float sh : shadows)
        feed_window(s.get(), 0.25f, sh);
    EXPECT_TRUE(s->trusted);
    EXPECT_EQ(s->bad_windows, 2u);
    feed_window(s.get(), 0.25f, 0.0f);
    EXPECT_FALSE(s->trusted);
}

TEST(DspShadow, DisabledShadowLeavesTheMixAlone)
{
    DspState dsp;
    std::memset(&dsp, 0, sizeof dsp);
    ShadowPtr s(dsp_shadow_create(0, 1.0f, 1));
    s->trusted = 1;
    int32_t l = 0, r = 0;
    dsp_shadow_filter(s.get(), &dsp, 1234, -1234, &l, &r);
    EXPECT_EQ(l, 1234);
    EXPECT_EQ(r, -1234);
    EXPECT_EQ(s->decimation, 0u) << "nothing was compared";
}

// The re-synthesis follows its cubic form: at fraction 0 a voice plays half
// its newest-but-two tap, scaled by envelope, voice and main volume.
TEST(DspShadow, MixFollowsTheCubicForm)
{
    DspState dsp;
    std::memset(&dsp, 0, sizeof dsp);
    dsp.main_vol_l = 64;
    dsp.main_vol_r = -128;
    DspVoice &v = dsp.voices[2];
    v.counter = 0x3000;        // i = 3, t = 0
    v.buf[5] = 1000;           // b = entry i + 2
    v.level = 1024;            // one half
    v.vol_l = 64;
    v.vol_r = 32;
    ShadowPtr s(dsp_shadow_create(1, 2.0f, 1));
    float l = 0, r = 0;
    dsp_shadow_mix(s.get(), &dsp, &l, &r);
    // sample = 0.25 x 2b = 500; contribution 250; left 250 x 0.5 x 2, right 125 x -1 x 2
    EXPECT_FLOAT_EQ(l, 250.0f);
    EXPECT_FLOAT_EQ(r, -250.0f);

    v.non = 1;
    dsp.noise = -300;
    dsp_shadow_mix(s.get(), &dsp, &l, &r);
    EXPECT_FLOAT_EQ(l, -150.0f) << "noise voices play the noise value";
}

// Between taps: the re-synthesis against its interpolation rule worked out
// per tap. Expanding sample = 0.25 x ((2a - 5b + 3d) t^2 + (d - a) t + 2b +
// (3b - a - 2d) t^3) gives the weights of a, b and d below (they sum to one
// half for any t, which the starting gain of 2 undoes). Envelope 2,048 and
// volumes 64, 64 and gain 2 make the left output the sample itself.
struct CubicCase {
    uint16_t counter;         // i = counter >> 12, t = bits 4-11 / 256
    int16_t a, b, d;          // taps i + 1, i + 2, i + 3
};

double cubic_reference(double t, double a, double b, double d)
{
    double wa = 0.25 * (2 * t * t - t - t * t * t);
    double wb = 0.25 * (2 - 5 * t * t + 3 * t * t * t);
    double wd = 0.25 * (t + 3 * t * t - 2 * t * t * t);
    return wa * a + wb * b + wd * d;
}

TEST(DspShadow, MixFollowsTheCubicRuleBetweenTaps)
{
    const CubicCase cases[] = {
        {0x5400, 1000, 2000, 4000},    // t = 0.25
        {0x5800, 1000, 2000, 4000},    // t = 0.5
        {0x5C00, 1000, 2000, 4000},    // t = 0.75
        {0x5FF0, 1000, 2000, 4000},    // t = 255/256
        {0x0800, -3000, 500, 12000},   // i = 0, t = 0.5
        {0xF400, 7000, -7000, 7000},   // i = 15: taps 16, 17, 18
        {0x2A50, 32767, -32768, 100},  // t = 0xA5 / 256
        {0x3100, 0, 0, 16000},         // only d: its weight alone
        {0x3100, 16000, 0, 0},         // only a
    };
    for (const CubicCase &c : cases) {
        DspState dsp;
        std::memset(&dsp, 0, sizeof dsp);
        dsp.main_vol_l = 64;
        dsp.main_vol_r = 64;
        DspVoice &v = dsp.voices[5];
        v.counter = c.counter;
        unsigned i = c.counter >> 12;
        v.buf[i + 1] = c.a;
        v.buf[i + 2] = c.b;
        v.buf[i + 3] = c.d;
        v.level = 2048;
        v.vol_l = 64;
        v.vol_r = -32;
        ShadowPtr s(dsp_shadow_create(1, 2.0f, 1));
        float l = 0, r = 0;
        dsp_shadow_mix(s.get(), &dsp, &l, &r);
        double t = ((c.counter >> 4) & 255) / 256.0;
        double want = cubic_reference(t, c.a, c.b, c.d);
        EXPECT_NEAR(l, want, 0.05) << std::hex << c.counter;
        EXPECT_NEAR(r, -want / 2, 0.05) << std::hex << c.counter;
    }
    // the reference at two points worked by hand: t = 0.5 weighs the taps
    // -2/64, 18/64 and 16/64 (98,000 / 64 over 1000, 2000, 4000); t = 0.25
    // weighs them -9/256, 111/256 and 26/256 (317,000 / 256)
    EXPECT_DOUBLE_EQ(cubic_reference(0.5, 1000, 2000, 4000), 1531.25);
    EXPECT_DOUBLE_EQ(cubic_reference(0.25, 1000, 2000, 4000), 1238.28125);
}

} // namespace
