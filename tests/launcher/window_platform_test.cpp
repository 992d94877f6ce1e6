// Fitting the window to the display, the forced scale and the launcher's
// textures (with a real OpenGL context on the offscreen video driver).
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_window.h"
#include "test_util.h"

namespace {

TEST(WindowFit, ShrinksToTheForcedUsableArea)
{
    // The window keeps its ratio of 1100 to 880 inside the area less 64 each way: 720 - 64 = 656
    // high gives 820 wide. 1100x700 would give 795 x 636, and the width is raised to 820; 700x800
    // has its height raised to 600. At 800x600 neither minimum fits, so 670 x 536 stays. 1164x944
    // is the smallest area that leaves the window whole.
    struct Case {
        const char *area;
        int w, h;
    } cases[] = {
        {"1280x720", 820, 656}, {"1366x768", 880, 704}, {"800x600", 670, 536}, {"1920x1080", 1100, 880},
        {"1100x700", 820, 636}, {"700x800", 636, 600}, {"1164x944", 1100, 880},
    };
    for (const Case &c : cases) {
        testutil::ScopedEnv area("WRQ_FORCE_USABLE_BOUNDS", c.area);
        int w = 1100, h = 880;
        pvs_window_fit_bounds(&w, &h);
        EXPECT_EQ(w, c.w) << c.area;
        EXPECT_EQ(h, c.h) << c.area;
    }
    testutil::ScopedEnv area("WRQ_FORCE_USABLE_BOUNDS", "1280x720");
    // A width of 0 is no usable size, so both values stay as they are, although 880 is too high
    // for this area.
    int w = 0, h = 880;
    pvs_window_fit_bounds(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 880);
}

TEST(WindowFit, ForcedValuesAreCheckedStrictly)
{
    // The accepted scales lie above 1 and go up to 4. Values outside are not clamped but give 0,
    // the same as text that is no number.
    struct Case {
        const char *value;
        float scale;
    } scales[] = {{"1", 0}, {"4", 4}, {"4.5", 0}, {"2.5", 2.5f}, {"x", 0}, {"", 0}, {"0.5", 0}};
    for (const Case &c : scales)
        EXPECT_EQ(pvs_forced_scale(c.value), c.scale) << c.value;
    int w = 0, h = 0;
    EXPECT_TRUE(pvs_forced_usable_bounds("1280x720", &w, &h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    for (const char *bad : {"1280", "0x720", "1280x-1", "", "x720"})
        EXPECT_FALSE(pvs_forced_usable_bounds(bad, &w, &h)) << bad;
}

// An uncompressed true-colour TGA with its first row at the top.
std::vector<uint8_t> tga(int w, int h, int bpp, const std::vector<uint8_t> &bgra_or_bgr)
{
    // The header is 18 bytes, and the fields left at 0 mean no identifier, no colour map and an
    // origin of 0.
    std::vector<uint8_t> f(18, 0);
    f[2] = 2;
    // Sizes are stored low byte first in 16 bits, so a side can be at most 65535.
    f[12] = uint8_t(w & 0xFF);
    f[13] = uint8_t(w >> 8);
    f[14] = uint8_t(h & 0xFF);
    f[15] = uint8_t(h >> 8);
    f[16] = uint8_t(bpp);
    // 0x20 puts the first row at the top; the low bits give the depth of the alpha channel, 8 for
    // 32-bit pictures.
    f[17] = uint8_t(0x20 | (bpp == 32 ? 8 : 0));
    f.reserve(18 + bgra_or_bgr.size());
    for (uint8_t b : bgra_or_bgr)
        f.push_back(b);
    return f;
}

class LauncherTextures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL chooses its video driver in SDL_Init, so the hint has to come first. In the same way
        // the OpenGL attributes must be set before the window is created.
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("t", 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
    }
    // This runs even when an assertion in SetUp has failed, so the window or the context may be
    // null. The context goes before its window, and both before SDL_Quit.
    void TearDown() override
    {
        if (context_)
            SDL_GL_DestroyContext(context_);
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    }
    // The RGBA pixels of a texture, read back from OpenGL.
    std::vector<uint8_t> pixels(const LauncherTexture &t)
    {
        // Four bytes a pixel: the alpha of pixel n is at 4n + 3, so the four pixels of a 2 x 2
        // picture have theirs at 3, 7, 11 and 15.
        std::vector<uint8_t> px(size_t(t.width) * size_t(t.height) * 4);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }
    testutil::TempDir dir;
    SDL_Window *window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST_F(LauncherTextures, PadPictureKeysOutTheTopLeftColourUnlessItHasAlpha)
{
    // Top-left magenta, then near-magenta (within 24), then 25 away, then blue.
    std::vector<uint8_t> bgr = {255, 0, 255, 240, 10, 250, 230, 0, 255, 200, 0, 0};
    testutil::write_file(dir / "pad24.tga", tga(2, 2, 24, bgr).data(), tga(2, 2, 24, bgr).size());
    LauncherTexture t = pvs_texture_load_pad((dir / "pad24.tga").c_str());
    ASSERT_NE(t.id, 0u);
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.height, 2);
    std::vector<uint8_t> px = pixels(t);
    EXPECT_EQ(px[3], 0);
    EXPECT_EQ(px[7], 0);
    EXPECT_EQ(px[11], 255);
    EXPECT_EQ(px[15], 255);
    // The file stores blue, green, red, and the texture red, green, blue: the 200 written first
    // for this pixel comes back third.
    EXPECT_EQ(px[12], 0);
    EXPECT_EQ(px[14], 200);
    pvs_texture_free(&t);
    EXPECT_EQ(t.id, 0u);

    // The first pixel is magenta again, but the picture has its own alpha, so the 200 stays and
    // nothing is keyed out.
    std::vector<uint8_t> bgra = {255, 0, 255, 200, 255, 0, 255, 100, 0, 0, 0, 0, 1, 2, 3, 255};
    auto file = tga(2, 2, 32, bgra);
    testutil::write_file(dir / "pad32.tga", file.data(), file.size());
    t = pvs_texture_load_pad((dir / "pad32.tga").c_str());
    ASSERT_NE(t.id, 0u);
    px = pixels(t);
    EXPECT_EQ(px[3], 200);
    EXPECT_EQ(px[7], 100);
    EXPECT_EQ(px[11], 0);
    EXPECT_EQ(px[15], 255);
    pvs_texture_free(&t);
}

TEST_F(LauncherTextures, ToleranceZeroKeysOnlyTheExactColour)
{
    std::vector<uint8_t> bgr = {10, 20, 30, 10, 20, 31, 10, 20, 30, 0, 0, 0};
    auto file = tga(2, 2, 24, bgr);
    testutil::write_file(dir / "k.tga", file.data(), file.size());
    // A negative tolerance acts as 0. The second pixel differs from the top-left one by 1 in red
    // and stays opaque, while the third is equal and vanishes.
    LauncherTexture t = pvs_texture_load_colour_keyed((dir / "k.tga").c_str(), -5);
    ASSERT_NE(t.id, 0u);
    std::vector<uint8_t> px = pixels(t);
    EXPECT_EQ(px[3], 0);
    EXPECT_EQ(px[7], 255);
    EXPECT_EQ(px[11], 0);
    EXPECT_EQ(px[15], 255);
    pvs_texture_free(&t);
    // The plain loader keys nothing, so the top-left pixel is opaque here.
    t = pvs_texture_load((dir / "k.tga").c_str());
    px = pixels(t);
    EXPECT_EQ(px[3], 255);
    pvs_texture_free(&t);
}

TEST_F(LauncherTextures, OversizedAndMissingImagesGiveTheEmptyTexture)
{
    // Only the header: 5000 x 4000 is over 16,777,216 pixels.
    auto big = tga(5000, 4000, 24, {});
    // With 20,000,000 pixels announced and none stored, the file is just 18 bytes long.
    testutil::write_file(dir / "big.tga", big.data(), big.size());
    LauncherTexture t = pvs_texture_load((dir / "big.tga").c_str());
    EXPECT_EQ(t.id, 0u);
    // Within the pixel count but wider than any OpenGL texture may be.
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    ASSERT_GT(max_size, 0);
    // The width of max_size + 1 has to fit the 16-bit field of the header; otherwise this part is
    // skipped.
    if (max_size < 65535) {
        auto wide = tga(max_size + 1, 1, 24, std::vector<uint8_t>(size_t(max_size + 1) * 3, 7));
        testutil::write_file(dir / "wide.tga", wide.data(), wide.size());
        EXPECT_EQ(pvs_texture_load((dir / "wide.tga").c_str()).id, 0u);
    }
    EXPECT_EQ(pvs_texture_load((dir / "missing.tga").c_str()).id, 0u);
    EXPECT_EQ(pvs_texture_load("").id, 0u);
    LauncherTexture none{0, 0, 0};
    // Freeing the empty texture is allowed, so callers need not check whether a load succeeded.
    pvs_texture_free(&none);
    int w = 0, h = 0;
    EXPECT_EQ(pvs_image_load_rgba((dir / "missing.tga").c_str(), &w, &h), nullptr);
}

} // namespace
