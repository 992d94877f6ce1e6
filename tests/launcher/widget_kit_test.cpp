// The widget kit: texts, binding names, layout rules and drawing measured
// in a headless Dear ImGui frame with the launcher fonts.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "launcher/ui/widget_kit.h"
#include "ui_harness.h"

namespace {

// The buffer is filled with x first, so the end of the returned text can come only from the
// terminator the call writes. A size above 96 would overstate the buffer.
std::string binding(int code, size_t size = 96)
{
    char buf[96];
    std::memset(buf, 'x', sizeof buf);
    pvs_widget_binding_text(code, buf, size);
    return buf;
}

TEST(WidgetKitText, BindingTexts)
{
    // Codes from 1 are buttons, numbered one above their index. From 100 on each axis has two
    // codes, the even one for minus and the odd one for plus. From 1000 on the rest is a set of
    // button bits: 1003 has bits 0 and 1, which are a and b, and bits 4 and 9 are select and l1,
    // codes 5 and 10 in the single form. 1000 itself has no bit set and is unbound.
    struct Case {
        int code;
        const char *text;
    } cases[] = {{0, "(unbound)"},   {-5, "(unbound)"},  {1, "a"},       {2, "b"},        {5, "select"},
                 {8, "l3"},          {9, "r3"},          {10, "l1"},     {11, "r1"},      {7, "start"},
                 {101, "leftx+"},    {100, "leftx-"},    {103, "lefty+"}, {1000, "(unbound)"},
                 {1003, "a + b"},    {1000 + (1 << 4) + (1 << 9), "select + l1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(binding(c.code), c.text);
    }
    EXPECT_EQ(binding(1003, 4), "a +");  // cut to the caller's buffer
    // A null buffer or a size of 0 must leave memory untouched, which the unchanged x below shows
    // for the second case.
    pvs_widget_binding_text(1003, nullptr, 10);
    char one = 'x';
    pvs_widget_binding_text(1003, &one, 0);
    EXPECT_EQ(one, 'x');
    // A code that names no single button gets a general word instead of a null pointer.
    EXPECT_STREQ(pvs_widget_gamepad_button_label(1000), "button");
}

TEST(WidgetKitText, IdentifierRule)
{
    EXPECT_TRUE(pvs_widget_is_identifier("front_cover-2.alt"));
    // 64 characters is the longest accepted name; the list below has one of 65.
    EXPECT_TRUE(pvs_widget_is_identifier(std::string(64, 'k').c_str()));
    EXPECT_TRUE(pvs_widget_is_identifier("SLUS-00594"));
    // A leading dot is refused although dots inside a name pass, and the last entry shows that
    // letters outside ASCII are refused as well.
    for (const std::string &bad : {std::string(), std::string(".hidden"), std::string(65, 'k'), std::string("a b"),
                                   std::string("../up"), std::string("a/b"), std::string("\xC3\xA9")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(pvs_widget_is_identifier(bad.c_str()));
    }
    EXPECT_FALSE(pvs_widget_is_identifier(nullptr));
}

TEST(WidgetKitText, Utf8EncodeAndSmallHelpers)
{
    // The code points sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800,
    // 0xFFFF and 0x10000.
    struct Case {
        uint32_t cp;
        const char *bytes;
    } cases[] = {{0x41, "A"},
                 {0x7F, "\x7F"},
                 {0x80, "\xC2\x80"},
                 {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"},
                 {0x2026, "\xE2\x80\xA6"},
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x10000, "\xF0\x90\x80\x80"},
                 {0xF0000, "\xF3\xB0\x80\x80"}};
    for (const Case &c : cases) {
        char out[4];
        // The text is built from the returned byte count, because a four-byte character fills the
        // array and leaves no room for a terminator.
        int n = pvs_widget_utf8_encode(c.cp, out);
        EXPECT_EQ(std::string(out, (size_t)n), c.bytes) << std::hex << c.cp;
    }
    // Only ASCII letters change: the two bytes of the accented capital come through as they were,
    // so a multi-byte character cannot be damaged.
    EXPECT_EQ(pvs_widget_lowercase("AbC-\xC3\x89Z"), "abc-\xC3\x89z");
    EXPECT_STREQ(pvs_widget_label(nullptr), "");
    const char *t = "x";
    // Compares addresses, not texts: a label that is not null comes back as the same pointer.
    EXPECT_EQ(pvs_widget_label(t), t);
    EXPECT_STREQ(pvs_widget_row_tooltip_for("VSync"),
                 "Synchronize presentation with the display to reduce tearing. This does not increase game "
                 "simulation speed.");
    EXPECT_EQ(pvs_widget_row_tooltip_for("Fullscreen"), nullptr);
}

// Checks the shape of the bytes: a lead byte followed by the right number of continuation bytes.
// Overlong forms and surrogates would pass, which is enough to notice a character cut in two.
bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        // The high bits of the lead byte give the length. A stray continuation byte matches none
        // of the patterns and gets 0, and so does 0xF8 or above.
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        // The length is compared with the rest of the text before the inner loop reads ahead.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST(WidgetKitText, LeftEllipsisKeepsTheEndAndWholeCharacters)
{
    uitest::ImGuiContextScope scope;
    scope.frame([] {
        char buf[320];
        const char *path = "/home/player/games/some folder/Orvane (USA).sfc";
        EXPECT_STREQ(pvs_widget_ellipsize_left(path, 10000.0f, buf, sizeof buf), path);
        // The ellipsis is the least the function returns, even where it does not fit either.
        EXPECT_STREQ(pvs_widget_ellipsize_left(path, 0.0f, buf, sizeof buf), "\xE2\x80\xA6");
        float half = ImGui::CalcTextSize(path).x / 2.0f;
        std::string fitted = pvs_widget_ellipsize_left(path, half, buf, sizeof buf);
        EXPECT_EQ(fitted.rfind("\xE2\x80\xA6", 0), 0u);
        EXPECT_LE(ImGui::CalcTextSize(fitted.c_str()).x, half);
        // The ellipsis takes three bytes in UTF-8, so the kept part of the path starts at index 3.
        std::string tail = fitted.substr(3);
        EXPECT_EQ(std::string(path).substr(std::strlen(path) - tail.size()), tail);
        // A longer tail would not fit: the first fitting candidate is taken.
        std::string longer = "\xE2\x80\xA6" + std::string(path).substr(std::strlen(path) - tail.size() - 1);
        EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, half);
        // Multi-byte names lose whole characters only.
        std::string accents;
        for (int i = 0; i < 40; i++)
            accents += "\xC3\xA9";
        // The fine steps move the cut through the 80 bytes of the name. A cut inside a two-byte
        // letter would leave a continuation byte right after the ellipsis, which valid_utf8
        // refuses.
        for (float w = 10.0f; w < 200.0f; w += 0.25f) {
            std::string out = pvs_widget_ellipsize_left(accents.c_str(), w, buf, sizeof buf);
            ASSERT_TRUE(valid_utf8(out)) << w;
        }
    });
}

// Vertices added to the current window's draw list by one call.
template <class F>
std::vector<ImDrawVert> vertices_of(F &&draw)
{
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // An index is kept and not a pointer, because drawing may grow the buffer and move it. The
    // vertices are copied out for the same reason, so two results can be compared later.
    int before = dl->VtxBuffer.Size;
    draw();
    return std::vector<ImDrawVert>(dl->VtxBuffer.Data + before, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
}

TEST(WidgetKitLayout, SectionHeaderPlacesEachLetterAndABar)
{
    uitest::ImGuiContextScope scope;
    scope.frame([] {
        ImVec2 p = ImGui::GetCursorScreenPos();
        float fs = ImGui::GetFontSize();
        auto verts = vertices_of([] { pvs_widget_section_header("SAVES"); });
        // The bounds start inside out, so the first vertex of the bar sets both corners.
        ImVec2 bar_min(1e9f, 1e9f), bar_max(-1e9f, -1e9f);
        int letter_verts = 0;
        for (const ImDrawVert &v : verts) {
            // The bar is 3 units wide and the letters begin further right, so a limit of 6
            // separates the two with room for the fringe.
            if (v.pos.x < p.x + 6.0f) {
                bar_min = ImMin(bar_min, v.pos);
                bar_max = ImMax(bar_max, v.pos);
            } else {
                letter_verts++;
            }
        }
        // The bar, with its half-unit antialiasing fringe.
        EXPECT_NEAR(bar_min.x, p.x, 0.6f);
        EXPECT_NEAR(bar_max.x, p.x + 3.0f, 0.6f);
        EXPECT_NEAR(bar_min.y, p.y + 0.12f * fs, 0.6f);
        EXPECT_NEAR(bar_max.y, p.y + 0.9f * fs, 0.6f);
        // Each letter is one quad of four vertices.
        EXPECT_EQ(letter_verts, 5 * 4);  // five separately placed letters
        // The text starts 10 units in, and each letter, the last one included, is followed by 2.2
        // units of spacing.
        float reach = 10.0f;
        for (const char *l : {"S", "A", "V", "E", "S"})
            reach += ImGui::CalcTextSize(l).x + 2.2f;
        EXPECT_NEAR(ImGui::GetItemRectSize().x, reach, 0.01f);
        EXPECT_EQ(ImGui::GetItemRectSize().y, fs);
    });
}

TEST(WidgetKitLayout, ImagesFitTheirBoxes)
{
    uitest::ImGuiContextScope scope;
    scope.frame([] {
        struct Tex {
            uint32_t id;
            int width, height;
        };
        // The scale is the smaller of 240 / 3 = 80 and 20 / 4 = 5, which gives 15 x 20.
        pvs_widget_image_contain(Tex{7, 3, 4}, 240.0f, 20.0f);
        EXPECT_EQ(ImGui::GetItemRectSize().x, 15.0f);
        EXPECT_EQ(ImGui::GetItemRectSize().y, 20.0f);
        pvs_widget_image_contain(Tex{0, 3, 4}, 240.0f, 20.0f);  // absent: the box as a spacer
        EXPECT_EQ(ImGui::GetItemRectSize().x, 240.0f);
        float left = ImGui::GetCursorScreenPos().x;
        // The height comes before the width here. Without a picture the placeholder is 0.72 times
        // as wide as it is high: 300 gives 216, and (400 - 216) / 2 = 92 is the left margin.
        pvs_widget_draw_image_fit(Tex{0, 0, 0}, 300.0f, 400.0f);
        EXPECT_EQ(ImGui::GetItemRectSize().x, 216.0f);
        EXPECT_EQ(ImGui::GetItemRectSize().y, 300.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, left + 92.0f);  // centred in 400
        left = ImGui::GetCursorScreenPos().x;
        // At the full height of 100 this picture would be 200 wide, so the width of 120 decides
        // and the height becomes 60.
        pvs_widget_draw_image_fit(Tex{5, 200, 100}, 100.0f, 120.0f);  // too wide: width-bound
        EXPECT_EQ(ImGui::GetItemRectSize().x, 120.0f);
        EXPECT_EQ(ImGui::GetItemRectSize().y, 60.0f);
        // The height of 100 gives a width of 50, which leaves (120 - 50) / 2 = 35 on the left.
        pvs_widget_draw_image_fit(Tex{5, 100, 200}, 100.0f, 120.0f);  // height-bound, centred
        EXPECT_EQ(ImGui::GetItemRectSize().x, 50.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, left + 35.0f);
    });
}

TEST(WidgetKitLayout, GlowLayersGrowOutwardAndFade)
{
    uitest::ImGuiContextScope scope;
    scope.frame([] {
        ImDrawList *dl = ImGui::GetWindowDrawList();
        // The antialiasing fringe would add transparent vertices outside the shape and spoil both
        // the measured edges and the list of alphas.
        dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
        auto verts = vertices_of([&] {
            pvs_widget_glow_rect(dl, ImVec2(100, 100), ImVec2(200, 150), 0.0f, ImVec4(1, 0, 0, 1), 5.0f, 3);
        });
        ASSERT_FALSE(verts.empty());
        // Outermost first, grown by 6 with alpha 0.5 / 3; innermost grown by
        // 2 with alpha 0.5.
        float min_x = 1e9f, max_x = -1e9f;
        std::vector<unsigned> alphas;
        for (const ImDrawVert &v : verts) {
            min_x = std::min(min_x, v.pos.x);
            max_x = std::max(max_x, v.pos.x);
            unsigned a = (v.col >> IM_COL32_A_SHIFT) & 0xFF;
            // A new entry is made just where the alpha changes, so the list has one value per
            // layer in drawing order: about 42, 85 and 127.
            if (alphas.empty() || alphas.back() != a)
                alphas.push_back(a);
        }
        EXPECT_FLOAT_EQ(min_x, 94.0f);
        EXPECT_FLOAT_EQ(max_x, 206.0f);
        ASSERT_EQ(alphas.size(), 3u);
        EXPECT_NEAR(alphas[0], 255.0 * 0.5 / 3.0, 1.0);
        EXPECT_NEAR(alphas[1], 255.0 * 1.0 / 3.0, 1.0);
        EXPECT_NEAR(alphas[2], 255.0 * 0.5, 1.0);
    });
}

TEST(WidgetKitLayout, RowWidthRuleAndCombos)
{
    uitest::ImGuiContextScope scope;
    scope.frame([] {
        const LauncherTheme *t = pvs_theme_current();
        float avail = ImGui::GetContentRegionAvail().x;
        float label_w = ImGui::CalcTextSize("Volume").x;
        float fh = ImGui::GetFrameHeight();
        struct Case {
            float content;
            bool frame;
            float want;
        } cases[] = {
            {10.0f, false, 150.0f},                       // never below 150
            {200.0f, false, 232.0f},                      // 2 x 16 + 200
            {200.0f, true, 232.0f + fh},                  // with the combo's button
            {5000.0f, false, avail - label_w - t->gap},   // no room: what there is
        };
        // The wanted width is the content plus padding, raised to 150 if smaller and cut to what
        // the label and the gap leave of the row.
        for (const Case &c : cases)
            EXPECT_FLOAT_EQ(pvs_widget_row_value_width("Volume", t, c.content, c.frame), c.want) << c.content;
        // With 100 units left the cut would go below the minimum, and there the minimum wins.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - 100.0f);  // less than 150 left
        EXPECT_EQ(pvs_widget_row_value_width("Volume", t, 5000.0f, false), 150.0f);
        // An item has to follow the moved cursor; it also ends the line, so the measurements below
        // start at the left edge again.
        ImGui::Dummy(ImVec2(1, 1));
        float widest = 12.0f;
        // The helper only raises the value: the wide text replaces 12, and the narrower x
        // afterwards changes nothing.
        pvs_widget_max_text_width("Wide label text", &widest);
        EXPECT_EQ(widest, ImGui::CalcTextSize("Wide label text").x);
        pvs_widget_max_text_width("x", &widest);
        EXPECT_EQ(widest, ImGui::CalcTextSize("Wide label text").x);
        // A value in no item shows an empty text, like an item with an empty label.
        const PvsComboItem items[] = {{0, "Off"}, {1, ""}};
        auto count = [&](int current) {
            return vertices_of([&] {
                       // The same combo label is used several times in one frame, so the value
                       // tested is pushed to keep the ids of different values apart.
                       ImGui::PushID(current);
                       EXPECT_EQ(pvs_widget_item_combo("Mode", t, "##mode", items, 2, current), current);
                       ImGui::PopID();
                   })
                .size();
        };
        EXPECT_EQ(count(99), count(1));
        // The other parts of the control draw the same vertices, which leaves the three letters of
        // Off as the difference.
        EXPECT_EQ(count(0), count(1) + 3 * 4);  // "Off"
        // The control ends at the right edge of the row.
        float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        pvs_widget_item_combo("Mode", t, "##mode2", items, 2, 0);
        EXPECT_NEAR(ImGui::GetItemRectMax().x, right, 0.5f);
    });
}

TEST(WidgetKitLayout, VerdictMarkAndDownloadButtonTakeTheirSquare)
{
    uitest::ImGuiContextScope scope;
    scope.frame([] {
        float fs = ImGui::GetFontSize();
        LauncherTheme t = pvs_theme_default();
        auto check = vertices_of([&] { pvs_widget_verdict_mark(3, &t); });  // lowest bit: a check
        EXPECT_EQ(ImGui::GetItemRectSize().x, fs);
        auto cross = vertices_of([&] { pvs_widget_verdict_mark(2, &t); });  // a cross
        ASSERT_FALSE(check.empty());
        ASSERT_FALSE(cross.empty());
        ImU32 ok = ImGui::GetColorU32(ImVec4(t.ok[0], t.ok[1], t.ok[2], 1.0f));
        ImU32 warn = ImGui::GetColorU32(ImVec4(t.warn[0], t.warn[1], t.warn[2], 1.0f));
        // The alpha bits are set on both sides, because vertices on the antialiased edge may be
        // transparent while keeping the colour.
        EXPECT_EQ(check[0].col | IM_COL32_A_MASK, ok);
        EXPECT_EQ(cross[0].col | IM_COL32_A_MASK, warn);
        // No mouse button is pressed in this frame, so both states of the button return false;
        // what counts is the 32 units it takes.
        EXPECT_FALSE(pvs_widget_download_button("##dl", 32.0f, false, &t, "Download"));
        EXPECT_EQ(ImGui::GetItemRectSize().x, 32.0f);
        EXPECT_FALSE(pvs_widget_download_button("##dl2", 32.0f, true, &t, "Download"));
        EXPECT_EQ(ImGui::GetItemRectSize().y, 32.0f);
        float y = ImGui::GetCursorPosY();
        // An item 10 high in a row of 40 moves down by (40 - 10) / 2 = 15.
        pvs_widget_center_vertically(40.0f, 10.0f);
        EXPECT_EQ(ImGui::GetCursorPosY(), y + 15.0f);
        ImGui::Dummy(ImVec2(10.0f, 10.0f));  // the centred item
    });
}

} // namespace
