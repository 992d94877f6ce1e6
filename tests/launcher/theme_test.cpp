// Theme choice by platform key, the style built from it, and asset paths.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/ui/theme.h"
#include "launcher/ui/theme_fonts.h"
#include "test_util.h"
#include "ui_harness.h"


namespace {

// The enumerators index kColumns, so both lists must keep the same order, and a new family needs a
// row at the same position. kDefault is 0 and is the row expected for a null, empty or unknown
// key.
enum Family { kDefault, kPs, kGba, kNds, kN64, kNes, kGbc, kGb, kGe };

// bg red and accent red of each family's column, which tell them apart.
struct Column {
    float bg_r, accent_r;
    int scanlines;
};
// The background red alone does not tell every family apart: kDefault and kPs share 0.039, and
// kNds and kGe share 0.035. The accent reds are all distinct, so the pair names one row. Scanlines
// are on in three rows: kDefault, kNes and kGe.
constexpr Column kColumns[] = {{0.039f, 0.604f, 1}, {0.039f, 0.18f, 0},  {0.047f, 0.463f, 0},
                               {0.035f, 0.078f, 0}, {0.075f, 0.878f, 0}, {0.051f, 0.898f, 1},
                               {0.055f, 0.859f, 0}, {0.043f, 0.545f, 0}, {0.035f, 0.09f, 1}};

// The rows fix how keys are matched. Case does not matter ("PSX", "ps2"), a key cut short ("n6",
// "g", "p") gives the default, and a family's letters further inside a key do not count ("xps").
// "gbc" and "gbx" share their first two letters but must give different families, so the longer
// name has to win over plain "gb".
TEST(LauncherTheme, PlatformKeyPicksTheFamily)
{
    struct Case {
        const char *key;
        Family family;
    } cases[] = {{nullptr, kDefault}, {"snes", kDefault}, {"PSX", kPs},    {"ps2", kPs},       {"psp", kPs},
                 {"GBA", kGba},       {"nds", kNds},      {"N64", kN64},   {"n6", kDefault},   {"nes", kNes},
                 {"gbc", kGbc},       {"gbx", kGb},       {"GB", kGb},     {"gen", kGe},       {"Genesis", kGe},
                 {"", kDefault},      {"g", kDefault},    {"p", kDefault}, {"xps", kDefault}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        LauncherTheme t = pvs_theme_for_platform(c.key);
        EXPECT_FLOAT_EQ(t.bg[0], kColumns[c.family].bg_r);
        EXPECT_FLOAT_EQ(t.accent[0], kColumns[c.family].accent_r);
        EXPECT_EQ(t.scanlines, kColumns[c.family].scanlines);
    }
}

// This test depends on the memory layout of LauncherTheme: thirteen colours of four floats at the
// very start, then ok and the shared values, then scanlines. Moving a field across these borders
// changes what is compared.
TEST(LauncherTheme, OnlyThePaletteAndScanlinesDifferBetweenFamilies)
{
    LauncherTheme def = pvs_theme_default();
    // These values are compared exactly, without a tolerance, because they must be the very float
    // constants the theme is built with.
    EXPECT_EQ(def.font_size, 18.0f);
    EXPECT_EQ(def.gap, 16.0f);
    EXPECT_EQ(def.gap_tiny, 4.0f);
    EXPECT_EQ(def.gap_small, 8.0f);
    EXPECT_EQ(def.window_padding, 24.0f);
    EXPECT_EQ(def.frame_rounding, 6.0f);
    EXPECT_EQ(def.panel_rounding, 14.0f);
    EXPECT_EQ(def.focus_thickness, 2.5f);
    EXPECT_EQ(def.scanline_color[3], 0.18f);
    EXPECT_EQ(def.ok[1], 0.89f);
    EXPECT_EQ(def.warn[0], 0.961f);
    EXPECT_EQ(def.focus[2], 0.902f);
    // One key for each of the eight families other than the default.
    for (const char *key : {"psx", "gba", "nds", "n64", "nes", "gbc", "gb", "genesis"}) {
        SCOPED_TRACE(key);
        LauncherTheme t = pvs_theme_for_platform(key);
        // Everything after the thirteen palette colours is the default's,
        // except the scanline switch.
        size_t tail = offsetof(LauncherTheme, ok);
        // The compared bytes run from ok up to, but not including, scanlines. A field placed after
        // scanlines would not be covered by this check.
        EXPECT_EQ(std::memcmp((const char *)&t + tail, (const char *)&def + tail,
                              offsetof(LauncherTheme, scanlines) - tail),
                  0);
        // The theme is read as a flat float array. i takes 0, 4, up to 48, so i + 3 hits floats 3,
        // 7, up to 51: the alpha of each of the thirteen colours, which must be opaque.
        for (int i = 0; i < 13 * 4; i += 4)
            EXPECT_EQ(((const float *)&t)[i + 3], 1.0f);
    }
    // The nds and gb families draw dark text on their accent.
    EXPECT_FLOAT_EQ(pvs_theme_for_platform("nds").on_accent[0], 0.02f);
    EXPECT_FLOAT_EQ(pvs_theme_for_platform("gb").on_accent[2], 0.031f);
}

// Applying a theme must give the same style whatever was there before and whatever scale is
// passed. The expected sizes are the unscaled theme values, also for scale 2 and for the unusable
// scales 0 and -3.
TEST(LauncherTheme, StyleIsRebuiltFromTheThemeNotScaled)
{
    uitest::ImGuiContextScope scope(1.0f);
    LauncherTheme t = pvs_theme_for_platform("n64");
    for (float scale : {1.0f, 2.0f, 0.0f, -3.0f}) {
        SCOPED_TRACE(scale);
        // From the second pass on, the window padding of 24 left by the previous pass becomes 72
        // here, so reading 24 again below shows that the sizes were set afresh.
        ImGui::GetStyle().ScaleAllSizes(3.0f);  // a stale scaled style is replaced
        // Only the main font is given. The three null paths leave out the merged fonts, so
        // Sources[0] below can only belong to the main font.
        pvs_theme_apply(&t, scale, uitest::font_path("LatoLatin-Regular.ttf").c_str(), nullptr, nullptr, nullptr);
        const ImGuiStyle &s = ImGui::GetStyle();
        EXPECT_EQ(s.WindowPadding.x, 24.0f);
        EXPECT_EQ(s.WindowRounding, 14.0f);
        EXPECT_EQ(s.ChildRounding, 14.0f);
        EXPECT_EQ(s.FramePadding.x, 16.0f);
        EXPECT_EQ(s.FramePadding.y, 8.0f);
        EXPECT_EQ(s.ItemSpacing.y, 8.0f);
        EXPECT_EQ(s.FrameRounding, 6.0f);
        EXPECT_EQ(s.GrabRounding, 6.0f);
        EXPECT_EQ(s.FrameBorderSize, 1.0f);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_WindowBg].x, t.bg[0]);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_CheckMark].x, t.accent[0]);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_TextLink].z, t.highlight[2]);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_ScrollbarGrabHovered].y, t.control_hover[1]);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_NavCursor].y, t.focus[1]);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_PopupBg].x, t.panel[0]);
        ImFontAtlas *atlas = ImGui::GetIO().Fonts;
        // An assert, because the next lines index the first font and source. A count of one in
        // each of the four passes also shows that applying again replaces the font and does not
        // add another.
        ASSERT_EQ(atlas->Fonts.Size, 1);
        // The font keeps the theme's size of 18 at scale 2 as well, so the scale is not built into
        // the loaded font.
        EXPECT_EQ(atlas->Fonts[0]->LegacySize, 18.0f);
        EXPECT_EQ(atlas->Sources[0].OversampleH, 2);
        EXPECT_EQ(atlas->Sources[0].OversampleV, 2);
    }
}

// A colour slot the theme forgets to set would keep the blue of Dear ImGui's dark preset and stand
// out in each family. The loop goes over every slot, so one added by a library update is covered
// without touching the test.
TEST(LauncherTheme, NoStyleColourKeepsTheDarkPresetsBlue)
{
    uitest::ImGuiContextScope scope(1.0f);
    ImGuiStyle dark;
    // Given a pointer, StyleColorsDark fills that style and leaves the context's own alone, so
    // dark stays a plain reference to compare with.
    ImGui::StyleColorsDark(&dark);
    // The cast is needed because the braced list must have one element type; a bare nullptr beside
    // string literals would not deduce.
    for (const char *key : {(const char *)nullptr, "psx", "n64", "gb"}) {
        SCOPED_TRACE(key ? key : "(default)");
        LauncherTheme t = pvs_theme_for_platform(key);
        pvs_theme_apply(&t, 1.0f, nullptr, nullptr, nullptr, nullptr);
        const ImGuiStyle &s = ImGui::GetStyle();
        for (int i = 0; i < ImGuiCol_COUNT; i++) {
            const ImVec4 &d = dark.Colors[i];
            // For example, the preset's (0.26, 0.59, 0.98) passes, since 0.98 is above 0.51 and
            // above 0.74. White and the greys fail, because their blue is no larger than their
            // red.
            bool blue = d.z > d.x + 0.25f && d.z > d.y + 0.15f;  // the preset's blue family
            if (!blue)
                continue;
            SCOPED_TRACE(ImGui::GetStyleColorName(i));
            const ImVec4 &c = s.Colors[i];
            // Only an exact match of red, green and blue counts as left over. Alpha is not
            // compared, so a slot with the preset's blue at another opacity still fails.
            EXPECT_FALSE(c.x == d.x && c.y == d.y && c.z == d.z);
        }
        // Named slots are checked against their theme colour too. PlotHistogram is yellow in the
        // dark preset, so the loop above skips it and only this check covers it.
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_SliderGrabActive].x, t.accent[0]);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_TitleBgActive].x, t.control_hover[0]);
        EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_PlotHistogram].y, t.accent[1]);
    }
}

// Three ways the main font can be unusable, an empty path, an absent file and a file that is no
// font, must all end with one working font at the theme's size.
TEST(LauncherTheme, MissingOrBrokenMainFontFallsBackToTheBuiltInFont)
{
    uitest::ImGuiContextScope scope(1.0f);
    LauncherTheme t = pvs_theme_default();
    // The path has to lead to a file that exists, or this row only repeats the missing-file case.
    std::string broken = uitest::font_path("../../CMakeCache.txt");  // not a font
    for (const char *path : {"", "/nonexistent/font.ttf", broken.c_str()}) {
        SCOPED_TRACE(path);
        // The optional fonts are unusable here as well, one absent, one null and one empty, and
        // none of them may stop the fallback or add a font.
        pvs_theme_apply(&t, 1.0f, path, "/nonexistent/jp.ttf", nullptr, "");
        ImFontAtlas *atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->Fonts.Size, 1);
        EXPECT_STREQ(atlas->Sources[0].Name, "ProggyClean.ttf");
        // The size is the theme's 18, not the 13 pixels the built-in font is usually drawn at.
        EXPECT_EQ(atlas->Sources[0].SizePixels, 18.0f);
    }
}

// All fonts are merged into one ImFont, and SourceIdx of a glyph tells which file it came from.
// The expected numbers follow the order in which the sources are added, so a change of that order
// changes this table.
TEST(LauncherTheme, MergedFontsAnswerOnlyForTheirRanges)
{
    uitest::ImGuiContextScope scope(1.0f);
    LauncherTheme t = pvs_theme_default();
    PvsFontPaths fonts = pvs_theme_font_paths();
    pvs_theme_apply(&t, 1.0f, fonts.main.c_str(), fonts.japanese.c_str(), fonts.symbols.c_str(),
                    fonts.emoji.c_str());
    ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
    // Sources: 0 main, 1 Japanese, 2 symbols, 3 emoji outlines. The Japanese
    // font holds kana and the common kanji of Dear ImGui's Japanese ranges
    // only: U+4E02 is not among them (Noto Sans CJK has it), nor is Hangul.
    struct Case {
        // U+1F600 does not fit in 16 bits, so this table compiles only with ImWchar set to 32
        // bits; otherwise the braces reject the narrowing.
        ImWchar c;
        int source;  // -1: no font has it here
    } cases[] = {{'A', 0},    {0x00E9, 0},  {0x2026, 0},  {0x0141, 0}, {0x3042, 1}, {0x30AB, 1},
                 {0x65E5, 1}, {0x4E02, -1}, {0xAC00, -1}, {0x2605, 2}, {0x2714, 2}, {0x1F600, 3}};
    scope.frame([&] {
        ImFontBaked *baked = font->GetFontBaked(18.0f);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.c);
            // FindGlyph would return the fallback glyph for a missing character and hide the gap.
            // This variant returns null instead.
            ImFontGlyph *g = baked->FindGlyphNoFallback(c.c);
            if (c.source < 0) {
                EXPECT_EQ(g, nullptr);
            } else {
                // A failed assert returns from the lambda, so the pointer is not read when null
                // and the remaining rows are not tried.
                ASSERT_NE(g, nullptr);
                EXPECT_EQ((int)g->SourceIdx, c.source);
            }
        }
    });
}

// Key names SDL gives the keys of keyboard layouts whose letter keys are
// Latin (SDL names the keys of other layouts as on a US keyboard): each is
// drawn by one of the launcher's fonts, not shown as the missing-glyph mark.
// The layouts are xkeyboard-config's; the name is the shifted character
// where that is a capital or above U+007F, else the unshifted one.
TEST(LauncherTheme, TheKeyNamesOfKeyboardLayoutsAreDrawn)
{
    uitest::ImGuiContextScope scope(1.0f);
    LauncherTheme t = pvs_theme_default();
    PvsFontPaths fonts = pvs_theme_font_paths();
    pvs_theme_apply(&t, 1.0f, fonts.main.c_str(), fonts.japanese.c_str(), fonts.symbols.c_str(),
                    fonts.emoji.c_str());
    ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
    // The layout text only labels a failure; the lookup uses the code point alone.
    struct Case {
        const char *layout;
        ImWchar c;
    } cases[] = {{"lt: the key left of Z", 0x20AC},
                 {"the won sign (Korean keyboards of other systems)", 0x20A9},
                 {"vn: the dong sign", 0x20AB},
                 {"jp(OADG109A): the yen sign", 0x00A5},
                 {"cz: e with caron", 0x011B},
                 {"ro: s with comma below", 0x0218},
                 {"pl(qwertz): l with stroke", 0x0141},
                 {"az: schwa", 0x018F},
                 {"vn: u with horn", 0x01AF},
                 {"de(neo): capital sharp s", 0x1E9E},
                 {"ng(yoruba): e with dot below", 0x1EB8},
                 {"cm(mmuock): sigma", 0x03A3},
                 {"vn: combining hook above", 0x0309},
                 {"cm(azerty): combining acute-macron", 0x1DC7},
                 {"in(iipa): r with tail", 0x027D},
                 {"us(haw): turned comma", 0x02BB},
                 {"lt: double low-9 quotation mark", 0x201E},
                 {"kz(latin): numero sign", 0x2116},
                 {"ca(multi-2gr): five eighths", 0x215D},
                 {"ca(multi-2gr): upwards arrow", 0x2191},
                 {"us(symbolic): right floor", 0x230B},
                 {"ca(multi-2gr): eighth note", 0x266A},
                 {"tr(otk): word separator middle dot", 0x2E31}};
    scope.frame([&] {
        ImFontBaked *baked = font->GetFontBaked(18.0f);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.layout);
            // Any of the merged fonts may supply the glyph; unlike the test above, its source is
            // not checked.
            EXPECT_NE(baked->FindGlyphNoFallback(c.c), nullptr);
        }
        // The letters of ara(buckwalter)'s keys no font here has: shown as
        // the missing-glyph box (a white square), not as "?", the mark of a
        // key name the game does not know.
        EXPECT_EQ(baked->FindGlyphNoFallback(0x0627), nullptr);
        // FindGlyph falls back when no font has U+0627, and the code point of the glyph it returns
        // shows which fallback was chosen. That works only while one of the fonts has U+25A1
        // itself.
        ImFontGlyph *shown = baked->FindGlyph(0x0627);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Codepoint, 0x25A1u);
    });
}

// Each call here has one reason to do nothing: no window, no record, a ratio of one, or a width of
// zero. The display size must then stay as it was set.
TEST(LauncherDisplayScale, LeftToThePlatformBackendWithoutAWindowOrAtRatioOne)
{
    uitest::ImGuiContextScope scope;
    struct Record {
        SDL_Window *window;
        int logical_width, logical_height;
        float ui_scale, units_per_logical;
    };
    ImGuiIO &io = ImGui::GetIO();
    // Values unlike 800 by 600 or any multiple of it, so an unwanted write would show.
    io.DisplaySize = ImVec2(123, 45);
    // The ratio of 2 would call for a change, so the null window is the only reason for leaving
    // the size alone.
    Record none{nullptr, 800, 600, 2.0f, 2.0f};
    pvs_widget_sync_display_scale(&none);
    // The template argument is spelled out because a bare nullptr gives the compiler no type to
    // deduce.
    pvs_widget_sync_display_scale<Record>(nullptr);
    EXPECT_EQ(io.DisplaySize.x, 123.0f);
    // The address is only a non-null value and is no real window. The function has to return on
    // the ratio or the width before it uses the pointer.
    pvs_widget_sync_display_scale_values(reinterpret_cast<SDL_Window *>(&none), 800, 600, 2.0f, 1.0f);
    pvs_widget_sync_display_scale_values(reinterpret_cast<SDL_Window *>(&none), 0, 600, 2.0f, 2.0f);
    EXPECT_EQ(io.DisplaySize.x, 123.0f);
}

// Drive-letter and slash paths both count as absolute on every platform, and backslashes come back
// as forward slashes whether the path is absolute or joined.
TEST(LauncherAssetPath, AbsoluteKeptRelativeJoinedToTheProgramFolder)
{
    // A null result is turned into an empty string first, since building a std::string from null
    // is undefined.
    std::string base = SDL_GetBasePath() ? SDL_GetBasePath() : "";
    ASSERT_FALSE(base.empty());
    // back() needs a non-empty string, which the assert above ensures. The slash lets the expected
    // paths below be formed by plain concatenation.
    if (base.back() != '/')
        base += '/';
    EXPECT_EQ(pvs_theme_asset_path("D:/games/x.png"), "D:/games/x.png");
    EXPECT_EQ(pvs_theme_asset_path("/opt/x.png"), "/opt/x.png");
    EXPECT_EQ(pvs_theme_asset_path("d:\\games\\x.png"), "d:/games/x.png");
    EXPECT_EQ(pvs_theme_asset_path("assets/img/flags.png"), base + "assets/img/flags.png");
    EXPECT_EQ(pvs_theme_asset_path("assets\\img\\flags.png"), base + "assets/img/flags.png");
    // Null and empty are treated alike: the result is the program folder itself, with its closing
    // slash.
    EXPECT_EQ(pvs_theme_asset_path(nullptr), base);
    EXPECT_EQ(pvs_theme_asset_path(""), base);
    EXPECT_EQ(pvs_theme_asset_path("1:/x"), base + "1:/x");  // not a drive letter
}

// The family name (name 1 of the Windows platform, US English) of an
// OpenType file, read from its name table; empty when it has none.
std::string font_family(const std::string &path)
{
    std::string d = testutil::read_text(path);
    // OpenType numbers are big-endian: bytes 04 09 read as 0x409. The unsigned casts stop bytes of
    // 0x80 and above from being sign-extended, and a read past the end gives 0.
    auto u16 = [&](size_t at) { return at + 2 <= d.size() ? size_t((unsigned char)d[at] << 8 | (unsigned char)d[at + 1]) : 0; };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    // The table count sits at byte 4 of the 12-byte header, and 16-byte table records follow. A
    // record starts with its tag and holds the table's file offset at +8, so record 2 has its tag
    // at 44 and its offset at 52.
    size_t tables = u16(4), name = 0;
    for (size_t i = 0; i < tables; i++)
        if (d.compare(12 + 16 * i, 4, "name") == 0)
            name = u32(12 + 16 * i + 8);
    if (!name)
        return "";
    // Both values come from the name table's header; the string area is given relative to the
    // start of that table, not of the file.
    size_t count = u16(name + 2), strings = name + u16(name + 4);
    for (size_t r = name + 6; r < name + 6 + 12 * count; r += 12) {
        // Platform, language and name number must all match. The encoding at r + 2 is not looked
        // at.
        if (u16(r) != 3 || u16(r + 4) != 0x409 || u16(r + 6) != 1)
            continue;
        std::string family;
        // The record's length at +8 is in bytes and the text is UTF-16, so "Lato" has length 8 and
        // takes four steps. The offset at +10 counts from the string area.
        for (size_t at = strings + u16(r + 10), end = at + u16(r + 8); at + 1 < end; at += 2)
            family += char(u16(at));  // the families here are ASCII
        return family;
    }
    return "";
}

// The family is read from inside each file, so a different font saved under an expected file name
// is caught.
TEST(LauncherAssetPath, EachFontBesideTheProgramsIsTheFontItsNameSays)
{
    struct Case {
        const char *file, *family;
    } cases[] = {{"LatoLatin-Regular.ttf", "Lato"},
                 {"NotoSansJP-Subset.ttf", "Noto Sans CJK JP"},
                 {"NotoSansSymbols2-Regular.ttf", "Noto Sans Symbols2"},
                 {"Symbola_hint.ttf", "Symbola"},
                 {"NotoColorEmoji.ttf", "Noto Color Emoji"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(font_family(uitest::font_path(c.file)), c.family);
    }
    // Debian carries no OpenMoji: no other font stands under its name.
    EXPECT_FALSE(std::filesystem::exists(uitest::font_path("OpenMoji-black-glyf.ttf")));
}

// The first candidate that exists wins, and when none does the first path is returned, so the
// caller gets a path in either case.
TEST(LauncherAssetPath, EmojiOutlinesFromOpenMojiElseItsStandIn)
{
    EXPECT_EQ(pvs_theme_font_paths().emoji, uitest::font_path("Symbola_hint.ttf"));
    testutil::TempDir dir;
    // The strings must outlive the array below, which only holds pointers into them.
    std::string first = (dir / "OpenMoji-black-glyf.ttf").string(), second = (dir / "Symbola_hint.ttf").string();
    const char *const candidates[] = {first.c_str(), second.c_str(), nullptr};
    EXPECT_EQ(pvs_theme_asset_path_first(candidates), first);  // neither exists: the first one's path
    // One byte of text is enough, because the choice looks at whether the file exists and not at
    // what it holds.
    testutil::write_text(dir / "Symbola_hint.ttf", "x");
    EXPECT_EQ(pvs_theme_asset_path_first(candidates), second);
    testutil::write_text(dir / "OpenMoji-black-glyf.ttf", "x");
    // The order of the list decides: the first entry wins although its file was created later.
    EXPECT_EQ(pvs_theme_asset_path_first(candidates), first);
}

} // namespace
