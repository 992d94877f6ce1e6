// The widget kit, Latin text and colour emoji drawn in a real window at UI
// scale 1 and 2, compared with the stored pictures.
#include <imgui.h>

#include <cstring>
#include <string>

#include "emoji_fixture.h"
#include "golden_check.h"
#include "launcher/ui/theme_fonts.h"
#include "test_util.h"
#include "ui_harness.h"

namespace {

using emojitest::utf8;

// Logical units: the drawn picture is this size times the UI scale, so 1120 by 800 pixels at scale
// 2.
constexpr int kWidth = 560, kHeight = 400;

// Positions ImGui reports while the gallery is drawn. Each frame overwrites them, so after several
// frames they describe the last one. Being logical, they can be compared directly between scales,
// while pixel work has to multiply them first.
struct Measures {
    ImVec2 combo_min, combo_max;  // logical
    ImVec2 emoji_min, emoji_max;
    float frame_height = 0;
};

// Must run inside a frame, with a window to draw into. ImGui's item rectangle calls refer to the
// item submitted last, so each pair of reads has to stay directly behind the item it measures; a
// widget put in between would be measured instead.
void draw_gallery(Measures &m)
{
    const LauncherTheme *t = pvs_theme_current();
    pvs_widget_section_header("GALLERY");
    ImGui::TextUnformatted("Orvane launcher \xE2\x80\x94 caf\xC3\xA9, d\xC3\xA9j\xC3\xA0 vu\xE2\x80\xA6 \xE2\x98\x85");
    // Three kinds of emoji: a single code point, three people joined by U+200D into one family,
    // and the regional letters J and P, which together form one flag with a red disc. The face and
    // the flag supply the yellow and red pixels counted later.
    std::string line = utf8({0x1F600}) + " " + utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}) + " " +
                       utf8({0x1F1EF, 0x1F1F5});
    char swapped[256];
    pvs_emoji_substitute(line.c_str(), swapped, sizeof swapped);
    ImGui::TextUnformatted(swapped);
    m.emoji_min = ImGui::GetItemRectMin();
    m.emoji_max = ImGui::GetItemRectMax();
    if (ImGui::BeginTable("##checks", 3, ImGuiTableFlags_SizingFixedFit)) {
        pvs_widget_table_row("ROM", "Verified", t, true, 1);
        pvs_widget_table_row("Patch", "Missing", t, true, 0);
        char bind[96];
        pvs_widget_binding_text(1003, bind, sizeof bind);
        pvs_widget_table_row("Chord", bind, t, false, 0);
        ImGui::EndTable();
    }
    // A negative width is measured back from the right edge of the content area, so the combo's
    // right edge depends on the window's width as well as on its own content.
    ImGui::PushItemWidth(-1);
    // The values do not follow the list order: "Off" is 2 and "On" is 1, so a position in the list
    // cannot stand in for a value.
    static const PvsComboItem modes[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
    pvs_widget_item_combo("VSync", t, "##vsync", modes, 3, 3);
    m.combo_min = ImGui::GetItemRectMin();
    m.combo_max = ImGui::GetItemRectMax();
    m.frame_height = ImGui::GetFrameHeight();
    ImGui::PopItemWidth();
    struct Tex {
        uint32_t id;
        int width, height;
    };
    // Draw list calls take absolute screen coordinates and do not move the layout cursor. The 80
    // by 40 panel therefore has to be offset by hand, and its left edge at 150 leaves the 110 wide
    // image area free.
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x + 150, p.y + 20), ImVec2(p.x + 230, p.y + 60),
                                              pvs_widget_color_alpha(t->panel, 1.0f), 6.0f);
    // Same rectangle and rounding as the fill above; both calls must change together or the glow
    // leaves its panel.
    pvs_widget_glow_rect(ImGui::GetWindowDrawList(), ImVec2(p.x + 150, p.y + 20), ImVec2(p.x + 230, p.y + 60), 6.0f,
                         ImVec4(t->accent[0], t->accent[1], t->accent[2], 1.0f), 5.0f, 4);
    pvs_widget_draw_image_fit(Tex{0, 0, 0}, 110.0f, 120.0f);
    // Starts the buttons at 260 from the window's left edge, to the right of the glowing panel.
    ImGui::SameLine(260.0f);
    pvs_widget_download_button("##download", 32.0f, true, t, "Download");
    ImGui::SameLine();
    // ImGui derives an item's identity from its label, so this button needs another one than its
    // neighbour.
    pvs_widget_download_button("##download_off", 32.0f, false, t, "");
}

// Yellow (the face) and red (the flag's disc) pixels inside a logical rect.
void count_colours(const uitest::Picture &pic, float scale, ImVec2 min, ImVec2 max, int &yellow, int &red)
{
    yellow = red = 0;
    // Converts the logical rect to pixels: a left edge at 8 starts at column 16 at scale 2. Only
    // the right and bottom are limited to the picture, so min must not be negative.
    for (int y = (int)(min.y * scale); y < (int)(max.y * scale) && y < pic.height; y++)
        for (int x = (int)(min.x * scale); x < (int)(max.x * scale) && x < pic.width; x++) {
            const uint8_t *p = &pic.rgba[((size_t)y * pic.width + x) * 4];
            // The two tests cannot both match: yellow needs green above 160, red needs it below
            // 70.
            if (p[0] > 200 && p[1] > 160 && p[2] < 90)
                yellow++;
            if (p[0] > 170 && p[1] < 70 && p[2] < 90)
                red++;
        }
}

class Gallery : public emojitest::EmojiTest {};

// An ASSERT here leaves only this helper. The caller carries on with builds still 0, which its own
// expectations then report.
void run_gallery(const char *scale_text, const char *golden, Measures &m, int &builds)
{
    // Declared before the window, so the setting is in place when the window is made and outlasts
    // it.
    testutil::ScopedEnv force("WRQ_FORCE_SCALE", scale_text);
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    uitest::Picture pic;
    // The first frames let the scale and the new glyphs reach the fonts; only the last picture is
    // checked.
    for (int i = 0; i < 3; i++)
        pic = win.frame([&] { draw_gallery(m); });
    builds = win.font_builds();
    float scale = win.ui_scale();
    EXPECT_EQ(pic.width, (int)(kWidth * scale));
    int yellow = 0, red = 0;
    count_colours(pic, scale, m.emoji_min, m.emoji_max, yellow, red);
    // The minimum grows with the area: 40 yellow pixels at scale 1, 160 at scale 2.
    EXPECT_GT(yellow, 40 * scale * scale) << "no colour face";
    EXPECT_GT(red, 15 * scale * scale) << "no colour flag";
    EXPECT_EQ(uitest::check_golden(golden, pic), "");
}

TEST_F(Gallery, WidgetsTextAndColourEmojiAtScaleOneAndTwo)
{
    Measures one, two;
    int builds_one = 0, builds_two = 0;
    run_gallery(nullptr, "gallery_scale1", one, builds_one);
    // Makes the second run meet its emoji as new again; otherwise its build count could not be
    // compared with the first.
    pvs_emoji_cache_reset();
    run_gallery("2", "gallery_scale2", two, builds_two);
    // Once for the scale, once for the new colour glyphs.
    EXPECT_EQ(builds_one, 2);
    EXPECT_EQ(builds_two, 2);
    // The layout is in logical units: the same at both scales.
    EXPECT_EQ(one.combo_min.x, two.combo_min.x);
    EXPECT_EQ(one.combo_max.x, two.combo_max.x);
    EXPECT_EQ(one.combo_min.y, two.combo_min.y);
    EXPECT_EQ(one.frame_height, two.frame_height);
    EXPECT_EQ(one.emoji_max.x, two.emoji_max.x);
}

TEST_F(Gallery, MovingToAnotherScaleRebuildsTheFontsOnceAndKeepsTheMetrics)
{
    uitest::UiWindow win(kWidth, kHeight);
    ASSERT_TRUE(win.ok()) << win.error();
    Measures before, after;
    for (int i = 0; i < 3; i++)
        win.frame([&] { draw_gallery(before); });
    // Taken after three frames, when the builds for the glyphs are over, so that the difference
    // below comes from the scale change alone.
    int builds = win.font_builds();
    // A copy, because GetStyle returns a reference to the live style, which would only be compared
    // with itself later.
    ImGuiStyle style_before = ImGui::GetStyle();
    win.set_scale(2.0f);
    uitest::Picture pic;
    for (int i = 0; i < 3; i++)
        pic = win.frame([&] { draw_gallery(after); });
    EXPECT_EQ(win.font_builds(), builds + 1);
    // The logical size stays 560 and the framebuffer scale carries the factor, which gives the
    // 1120 pixels checked at the end.
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, (float)kWidth);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 2.0f);
    const ImGuiStyle &style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, style_before.WindowPadding.x);
    EXPECT_EQ(style.FramePadding.y, style_before.FramePadding.y);
    EXPECT_EQ(style.ItemSpacing.x, style_before.ItemSpacing.x);
    EXPECT_EQ(style.FrameRounding, style_before.FrameRounding);
    EXPECT_EQ(style.WindowRounding, style_before.WindowRounding);
    EXPECT_EQ(std::memcmp(style.Colors, style_before.Colors, sizeof style.Colors), 0);
    EXPECT_EQ(before.combo_max.x, after.combo_max.x);
    EXPECT_EQ(before.frame_height, after.frame_height);
    EXPECT_EQ(pic.width, kWidth * 2);
}

} // namespace
