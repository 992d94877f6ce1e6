// Shared set-up of the colour emoji tests: an empty glyph cache, no flag
// sheet and the real renderer before and after each test, and a counting
// stand-in renderer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "launcher/ui/emoji.h"
#include "launcher/ui/widget_kit.h"

namespace emojitest {

inline std::string utf8(std::initializer_list<uint32_t> cps)
{
    std::string s;
    for (uint32_t c : cps) {
        char b[4];
        s.append(b, (size_t)pvs_widget_utf8_encode(c, b));
    }
    return s;
}

// The stand-in renderer: a solid bitmap of the asked height and the given
// width (the height when 0); clusters listed in `fail` give no bitmap.
struct FakeRenderer {
    static inline int calls = 0;
    static inline int width = 0;
    static inline std::string fail;
    static int render(const char *bytes, int length, int pixel_size, EmojiBitmap *out)
    {
        calls++;
        if (!fail.empty() && std::string(bytes, (size_t)length) == fail)
            return 0;
        int w = width > 0 ? width : pixel_size;
        out->width = w;
        out->height = pixel_size;
        out->pixels = static_cast<uint8_t *>(std::malloc((size_t)w * pixel_size * 4));
        std::memset(out->pixels, 0xC0, (size_t)w * pixel_size * 4);
        return 1;
    }
};

class EmojiTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        pvs_emoji_cache_reset();
        pvs_emoji_unload_flag_sheet();
        pvs_emoji_set_renderer(nullptr, nullptr);
        pvs_emoji_set_font_path(nullptr);
        FakeRenderer::calls = 0;
        FakeRenderer::width = 0;
        FakeRenderer::fail.clear();
    }
    // The stand-in, already probed: calls counts the renders after that.
    static void use_fake()
    {
        pvs_emoji_set_renderer(&FakeRenderer::render, "fake");
        pvs_emoji_probe();
        FakeRenderer::calls = 0;
    }
};

} // namespace emojitest
