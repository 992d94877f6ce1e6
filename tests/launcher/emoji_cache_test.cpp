// The colour glyph cache, substitution and its reversal, and the text-field
// callback, over a counting stand-in renderer.
#include <imgui.h>
#include <imgui_internal.h>

#include "emoji_fixture.h"
#include "ui_harness.h"

namespace {

using emojitest::EmojiTest;
using emojitest::FakeRenderer;
using emojitest::utf8;

const std::string kGrin = utf8({0x1F600});
// Three people joined by U+200D form one cluster, so 18 bytes of text become a single glyph of 4
// bytes.
const std::string kFamily = utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
std::string glyph(uint32_t n)
{
    return utf8({0xF0000 + n});
}

// The buffer starts full of 0x7F, so a missing terminator would show as filler in the result. With
// size 0 there is nothing to read back.
std::string substitute(const std::string &text, size_t size = 1024)
{
    std::string out(size, '\x7F');
    pvs_emoji_substitute(text.c_str(), out.data(), size);
    return out.substr(0, size ? std::strlen(out.c_str()) : 0);
}

std::string expand(const std::string &text, size_t size = 1024)
{
    std::string out(size, '\x7F');
    pvs_emoji_expand(text.c_str(), out.data(), size);
    return out.c_str();
}

TEST_F(EmojiTest, NothingIsSubstitutedBeforeTheFirstFontBuild)
{
    use_fake();
    EXPECT_EQ(substitute("a" + kGrin), "a" + kGrin);
    EXPECT_EQ(pvs_emoji_glyph_for_cluster(kGrin.data(), (int)kGrin.size()), 0u);
    EXPECT_EQ(pvs_emoji_cache_count(), 0);
    EXPECT_EQ(FakeRenderer::calls, 0);
}

TEST_F(EmojiTest, ClustersBecomePrivateGlyphsAndBack)
{
    use_fake();
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 18.0f);
    std::string text = "a" + kGrin + " " + kFamily + " b" + kGrin;
    std::string swapped = substitute(text);
    // Slots go by first appearance, and the second grin reuses slot 0.
    EXPECT_EQ(swapped, "a" + glyph(0) + " " + glyph(1) + " b" + glyph(0));
    EXPECT_EQ(FakeRenderer::calls, 2);  // each cluster once
    EXPECT_EQ(pvs_emoji_cache_count(), 2);
    EXPECT_EQ(pvs_emoji_cache_bytes(), 2u * 18 * 18 * 4);
    EXPECT_TRUE(pvs_emoji_glyphs_changed());
    EXPECT_EQ(expand(swapped), text);
    // A private code point beyond the cache stays as it is.
    EXPECT_EQ(expand("x" + glyph(2) + glyph(0)), "x" + glyph(2) + kGrin);
    EXPECT_EQ(substitute(""), "");
    char out[8] = "zzz";
    pvs_emoji_substitute(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
    pvs_emoji_substitute("abc", out, 0);  // nothing written
    pvs_emoji_substitute("abc", nullptr, 8);
}

TEST_F(EmojiTest, AFailedClusterIsKeptAndNotTriedAgain)
{
    use_fake();
    FakeRenderer::fail = kFamily;
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 18.0f);
    // The failed family still takes slot 0, so the grin gets slot 1 and the count is 2. That kept
    // entry is what prevents another attempt.
    EXPECT_EQ(substitute(kFamily + kGrin), kFamily + glyph(1));
    EXPECT_EQ(substitute(kFamily + kFamily), kFamily + kFamily);
    EXPECT_EQ(FakeRenderer::calls, 2);
    EXPECT_EQ(pvs_emoji_cache_count(), 2);
}

TEST_F(EmojiTest, SubstitutionNeverWritesHalfAGlyph)
{
    use_fake();
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 18.0f);
    EXPECT_EQ(substitute(kGrin, 4), "");  // 4 bytes of glyph do not fit in 3
    EXPECT_EQ(substitute("ab" + kGrin, 4), "ab");
    EXPECT_EQ(substitute(kGrin, 5), glyph(0));
    EXPECT_EQ(substitute("abcdef", 4), "abc");
    EXPECT_EQ(expand(glyph(0), 4), "");  // the cluster does not fit
    // One letter, four bytes of emoji and the terminator fill the 6 bytes exactly.
    EXPECT_EQ(expand("a" + glyph(0), 6), "a" + kGrin);
}

TEST_F(EmojiTest, TheCacheStopsAt1024Entries)
{
    use_fake();
    // Pictures of 1 x 2 pixels take 8 bytes, so 1024 of them stay far below the byte limit and
    // only the entry limit can stop the loop.
    FakeRenderer::width = 1;
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 2.0f);
    int made = 0;
    // The first range has 848 code points and 300 more are taken from 0x1F900 on, 1148 in all,
    // enough to pass the limit.
    for (uint32_t cp = 0x1F300; cp <= 0x1F64F + 300 && made < 1100; cp++) {
        std::string c = utf8({cp > 0x1F64F ? cp - 0x1F650 + 0x1F900 : cp});
        if (pvs_emoji_glyph_for_cluster(c.data(), (int)c.size()))
            made++;
    }
    EXPECT_EQ(made, 1024);
    EXPECT_EQ(pvs_emoji_cache_count(), 1024);
    // Clusters beyond the limit are turned away before the renderer is called.
    EXPECT_EQ(FakeRenderer::calls, 1024);
}

TEST_F(EmojiTest, TheCacheStopsAt8MiBAndReRendersInOrderAtANewSize)
{
    use_fake();
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 1024.0f);  // 4 MiB per glyph
    std::string a = utf8({0x1F600}), b = utf8({0x1F601}), c = utf8({0x1F602});
    EXPECT_NE(pvs_emoji_glyph_for_cluster(a.data(), 4), 0u);
    EXPECT_NE(pvs_emoji_glyph_for_cluster(b.data(), 4), 0u);
    // Two pictures of 1024 x 1024 x 4 bytes fill the limit exactly, which is still allowed; the
    // third is refused and leaves no entry.
    EXPECT_EQ(pvs_emoji_cache_bytes(), (size_t)PVS_EMOJI_MAX_BYTES);
    EXPECT_EQ(pvs_emoji_glyph_for_cluster(c.data(), 4), 0u);
    EXPECT_EQ(pvs_emoji_cache_count(), 2);
    // Smaller: both again, in order.
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 18.4f);
    // The size 18.4 gives pictures 18 pixels high.
    EXPECT_EQ(pvs_emoji_cache_bytes(), 2u * 18 * 18 * 4);
    // The slot is unchanged, so text substituted before the rebuild still means the same emoji.
    EXPECT_EQ(pvs_emoji_glyph_for_cluster(b.data(), 4), 0xF0001u);
    // A size the renderer refuses leaves every entry not ready; back at a
    // size that fits, both come back.
    FakeRenderer::width = 1024;
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 2048.0f);  // refused by the renderer's size
    EXPECT_EQ(pvs_emoji_glyph_for_cluster(a.data(), 4), 0u);
    pvs_emoji_rebuild_glyphs(nullptr, nullptr, 1024.0f);
    EXPECT_EQ(pvs_emoji_glyph_for_cluster(a.data(), 4), 0xF0000u);
    EXPECT_EQ(pvs_emoji_glyph_for_cluster(b.data(), 4), 0xF0001u);
    EXPECT_EQ(pvs_emoji_cache_bytes(), (size_t)PVS_EMOJI_MAX_BYTES);
}

TEST_F(EmojiTest, ReadyGlyphsAreColouredGlyphsOfTheMainFont)
{
    use_fake();
    FakeRenderer::width = 20;
    uitest::ImGuiContextScope scope;  // builds the fonts: glyph size 18
    // This has to follow the scope, since no cluster is substituted before a font build.
    std::string text = substitute("x" + kGrin);
    EXPECT_EQ(text, "x" + glyph(0));
    scope.frame([&] {
        ImFontBaked *baked = ImGui::GetFont()->GetFontBaked(18.0f);
        ImFontGlyph *g = baked->FindGlyphNoFallback((ImWchar)0xF0000);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->Colored);
        EXPECT_EQ(g->AdvanceX, 21.0f);  // width + 1
        EXPECT_EQ(g->X1 - g->X0, 20.0f);
        EXPECT_EQ(g->Y1 - g->Y0, 18.0f);
        EXPECT_EQ(g->Y0, 0.0f);  // (font size - height) / 2
        // At twice the size the glyph scales with the text.
        ImFontGlyph *big = ImGui::GetFont()->GetFontBaked(36.0f)->FindGlyphNoFallback((ImWchar)0xF0000);
        ASSERT_NE(big, nullptr);
        // The advance of 21 at size 18 doubles at size 36.
        EXPECT_EQ(big->AdvanceX, 42.0f);
        EXPECT_EQ(baked->FindGlyphNoFallback((ImWchar)0xF0001), nullptr);
    });
}

TEST_F(EmojiTest, TextFieldCallbackKeepsTheFieldSubstituted)
{
    use_fake();
    uitest::ImGuiContextScope scope;
    char buf[64] = "";
    auto field = [&] {
        ImGui::InputText("##chat", buf, sizeof buf, ImGuiInputTextFlags_CallbackEdit, pvs_emoji_input_callback);
    };
    // The focus request takes effect on the next frame, so the field is drawn once more before any
    // characters are queued.
    scope.frame([&] {
        ImGui::SetKeyboardFocusHere();
        field();
    });
    scope.frame(field);
    ImGui::GetIO().AddInputCharactersUTF8(("hi " + kGrin + "!").c_str());
    scope.frame(field);
    scope.frame(field);
    EXPECT_EQ(std::string(buf), "hi " + glyph(0) + "!");
    ImGuiInputTextState *state = ImGui::GetInputTextState(ImGui::GetActiveID());
    ASSERT_NE(state, nullptr);
    // The emoji and its glyph both take 4 bytes, so the cursor ends at byte 8, after the
    // exclamation mark.
    EXPECT_EQ(state->GetCursorPos(), (int)std::strlen(buf));
    // Typing on keeps the glyph as it is.
    ImGui::GetIO().AddInputCharactersUTF8("a");
    scope.frame(field);
    EXPECT_EQ(std::string(buf), "hi " + glyph(0) + "!a");
    // Other events and no data are ignored.
    ImGuiInputTextCallbackData data;
    // The callback acts on edit events, so this one returns 0.
    data.EventFlag = ImGuiInputTextFlags_CallbackAlways;
    data.Buf = buf;
    EXPECT_EQ(pvs_emoji_input_callback(&data), 0);
    EXPECT_EQ(pvs_emoji_input_callback(nullptr), 0);
}

} // namespace
