// Font atlas and style of the launcher, rebuilt from the theme at start and
// whenever the UI scale changes or new colour glyphs appear.
#include "launcher/ui/theme_fonts.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/ui/emoji.h"
#include "platform/posix/file_read.h"

namespace {

// The main font draws Latin, Greek and Cyrillic in full (with the IPA, the
// spacing and combining marks and the phonetic extensions), the currency
// signs, letterlike symbols and number forms: every key name a keyboard
// layout gives a key (the euro and won signs, an accented or Greek letter)
// is drawn, not shown as a missing glyph.
constexpr ImWchar kMainRanges[] = {0x0020, 0x052F, 0x1D00, 0x1FFF, 0x2010, 0x2027,
                                   0x20A0, 0x20CF, 0x2100, 0x218F, 0};
constexpr ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                     0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
constexpr ImWchar kEmojiOutlineRanges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};
// Merged last, the emoji outline font also stands in for what the fonts
// before it lack in the symbol blocks and in the supplemental punctuation
// (arrows, technical signs, notes, the word separator middle dot).
constexpr ImWchar kEmojiOutlineCover[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF,
                                          0x25A0, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF,
                                          0x2E00, 0x2E7F, 0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF,
                                          0x1F900, 0x1F9FF, 0};
// The blocks the Japanese range set lies in (Latin, CJK punctuation and
// kana, kana extensions, the unified ideographs, half- and full-width forms).
constexpr ImWchar kJapaneseBlocks[] = {0x0020, 0x00FF, 0x3000, 0x30FF, 0x31F0, 0x31FF,
                                       0x4E00, 0x9FAF, 0xFF00, 0xFFEF, 0xFFFD, 0xFFFD, 0};

// U+25A1 WHITE SQUARE, from the symbols font.
constexpr ImWchar kMissingGlyph = 0x25A1;

bool g_backend_line_written = false;

// Everything outside the given sorted ranges, as exclusion pairs: since
// Dear ImGui 1.92 a merged font answers for every glyph it has, so each
// font is held to its own ranges by excluding the rest.
std::vector<ImWchar> complement(const ImWchar *ranges)
{
    std::vector<ImWchar> out;
    ImWchar next = 1;
    for (const ImWchar *p = ranges; p[0] && p[1]; p += 2) {
        if (p[0] > next) {
            out.push_back(next);
            out.push_back((ImWchar)(p[0] - 1));
        }
        if ((ImWchar)(p[1] + 1) > next)
            next = (ImWchar)(p[1] + 1);
    }
    if (next <= IM_UNICODE_CODEPOINT_MAX) {
        out.push_back(next);
        out.push_back((ImWchar)IM_UNICODE_CODEPOINT_MAX);
    }
    out.push_back(0);
    return out;
}

// A regular file that opens (a FIFO or a device is never waited on).
bool file_readable(const char *path) { return path && *path && plat_file_opens(path); }

// The largest font file read (the largest CJK fonts are about 20 MB).
constexpr uint64_t kMaxFontBytes = uint64_t(64) << 20;

ImFontConfig common_config(float pixel_size, float density)
{
    ImFontConfig cfg;
    cfg.SizePixels = pixel_size;
    cfg.OversampleH = 2;
    cfg.OversampleV = 2;
    // With a renderer that takes texture updates, Dear ImGui bakes glyphs at
    // the framebuffer scale (the UI scale) itself; a density here would
    // multiply with it.
    bool dynamic = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasTextures) != 0;
    cfg.RasterizerDensity = dynamic ? 1.0f : density;
    cfg.Flags |= ImFontFlags_NoLoadError;
    return cfg;
}

// Adds a font from a file, held to its ranges; null when it cannot be used.
ImFont *add_font_file(const char *path, ImFontConfig cfg, const ImWchar *ranges, const ImWchar *cover)
{
    std::vector<ImWchar> exclude = complement(cover ? cover : ranges);
    cfg.GlyphExcludeRanges = exclude.data();  // copied by the atlas
    ImGuiIO &io = ImGui::GetIO();
    // A broken font file is a missing font, not a stop of the program.
    bool assert_before = io.ConfigErrorRecoveryEnableAssert, log_before = io.ConfigErrorRecoveryEnableDebugLog;
    io.ConfigErrorRecoveryEnableAssert = false;
    io.ConfigErrorRecoveryEnableDebugLog = false;
    // Read here, from a regular file of bounded size only (the atlas's own
    // reader would wait on a FIFO); the atlas owns the copy it is given. A
    // file of a hundred bytes or less is no font.
    ImFont *font = nullptr;
    std::string bytes;
    if (plat_read_regular_string(path, kMaxFontBytes, bytes, nullptr) && bytes.size() > 100) {
        void *data = IM_ALLOC(bytes.size());
        std::memcpy(data, bytes.data(), bytes.size());
        font = io.Fonts->AddFontFromMemoryTTF(data, int(bytes.size()), cfg.SizePixels, &cfg, ranges);
    }
    io.ConfigErrorRecoveryEnableAssert = assert_before;
    io.ConfigErrorRecoveryEnableDebugLog = log_before;
    return font;
}

ImFont *add_main_font(const char *path, float size, float density)
{
    ImFontConfig cfg = common_config(size, density);
    ImFont *font = nullptr;
    if (path && *path)
        font = add_font_file(path, cfg, kMainRanges, nullptr);
    if (!font) {
        std::vector<ImWchar> exclude = complement(kMainRanges);
        cfg.GlyphExcludeRanges = exclude.data();
        cfg.GlyphRanges = kMainRanges;
        font = ImGui::GetIO().Fonts->AddFontDefault(&cfg);
    }
    return font;
}

void imvec4(ImVec4 &out, const float c[4])
{
    out = ImVec4(c[0], c[1], c[2], c[3]);
}

// The colours the dark preset gives its own blue (or yellow): slider grabs,
// window and popup title bars, text selection, resize grips, separators
// being dragged, tabs and progress bars take the theme's instead.
void themed_accents(const LauncherTheme &t, ImVec4 *c)
{
    auto with_alpha = [](const float rgba[4], float a) { return ImVec4(rgba[0], rgba[1], rgba[2], rgba[3] * a); };
    imvec4(c[ImGuiCol_SliderGrab], t.accent_dark);
    imvec4(c[ImGuiCol_SliderGrabActive], t.accent);
    for (ImGuiCol i : {ImGuiCol_TitleBg, ImGuiCol_TitleBgCollapsed})
        imvec4(c[i], t.panel);
    imvec4(c[ImGuiCol_TitleBgActive], t.control_hover);
    c[ImGuiCol_TextSelectedBg] = with_alpha(t.accent, 0.35f);
    c[ImGuiCol_ResizeGrip] = with_alpha(t.accent, 0.2f);
    c[ImGuiCol_ResizeGripHovered] = with_alpha(t.accent, 0.67f);
    c[ImGuiCol_ResizeGripActive] = with_alpha(t.accent, 0.95f);
    c[ImGuiCol_SeparatorHovered] = with_alpha(t.accent, 0.78f);
    imvec4(c[ImGuiCol_SeparatorActive], t.accent);
    imvec4(c[ImGuiCol_Tab], t.control);
    imvec4(c[ImGuiCol_TabHovered], t.control_hover);
    imvec4(c[ImGuiCol_TabSelected], t.accent_dark);
    imvec4(c[ImGuiCol_TabSelectedOverline], t.accent);
    imvec4(c[ImGuiCol_TabDimmed], t.panel);
    imvec4(c[ImGuiCol_TabDimmedSelected], t.control);
    imvec4(c[ImGuiCol_TabDimmedSelectedOverline], t.border);
    for (ImGuiCol i : {ImGuiCol_PlotHistogram, ImGuiCol_PlotLinesHovered})
        imvec4(c[i], t.accent);
    imvec4(c[ImGuiCol_PlotHistogramHovered], t.highlight);
    imvec4(c[ImGuiCol_DragDropTarget], t.focus);
}

void apply_style(const LauncherTheme &t)
{
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(t.window_padding, t.window_padding);
    style.WindowRounding = style.ChildRounding = t.panel_rounding;
    style.ChildBorderSize = style.FrameBorderSize = 1.0f;
    style.FramePadding = style.ItemSpacing = ImVec2(t.gap, t.gap_small);
    style.FrameRounding = style.GrabRounding = t.frame_rounding;
    ImVec4 *c = style.Colors;
    imvec4(c[ImGuiCol_Text], t.text);
    imvec4(c[ImGuiCol_TextDisabled], t.text_muted);
    imvec4(c[ImGuiCol_WindowBg], t.bg);
    for (ImGuiCol i : {ImGuiCol_ChildBg, ImGuiCol_PopupBg, ImGuiCol_ScrollbarBg})
        imvec4(c[i], t.panel);
    for (ImGuiCol i : {ImGuiCol_Border, ImGuiCol_ScrollbarGrab, ImGuiCol_Separator})
        imvec4(c[i], t.border);
    for (ImGuiCol i : {ImGuiCol_FrameBg, ImGuiCol_Button})
        imvec4(c[i], t.control);
    for (ImGuiCol i : {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ButtonHovered, ImGuiCol_Header,
                       ImGuiCol_HeaderHovered, ImGuiCol_ScrollbarGrabHovered})
        imvec4(c[i], t.control_hover);
    for (ImGuiCol i : {ImGuiCol_CheckMark, ImGuiCol_ButtonActive, ImGuiCol_HeaderActive})
        imvec4(c[i], t.accent);
    imvec4(c[ImGuiCol_TextLink], t.highlight);
    imvec4(c[ImGuiCol_NavCursor], t.focus);
    themed_accents(t, c);
    ImGui::GetStyle() = style;
}

} // namespace

const ImWchar *pvs_theme_main_ranges()
{
    return kMainRanges;
}

const ImWchar *pvs_theme_symbol_ranges()
{
    return kSymbolRanges;
}

const ImWchar *pvs_theme_emoji_outline_ranges()
{
    return kEmojiOutlineRanges;
}

bool pvs_theme_backend_line_written()
{
    return g_backend_line_written;
}

namespace {

void merge_font(const char *path, float pixel_size, float density, const ImWchar *ranges, const ImWchar *cover)
{
    if (!file_readable(path) || !ranges)
        return;
    ImFontConfig cfg = common_config(pixel_size, density);
    cfg.MergeMode = true;
    cfg.PixelSnapH = true;
    add_font_file(path, cfg, cover ? cover : ranges, cover);
}

} // namespace

void pvs_theme_merge_font(const char *path, float pixel_size, float density, const ImWchar *ranges)
{
    merge_font(path, pixel_size, density, ranges, nullptr);
}

void pvs_theme_apply(const LauncherTheme *theme, float ui_scale, const char *main_font, const char *japanese_font,
                     const char *symbols_font, const char *emoji_font)
{
    LauncherTheme t = theme ? *theme : pvs_theme_default();
    float density = ui_scale > 0.0f ? ui_scale : 1.0f;
    float size = t.font_size;
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    ImFont *font = add_main_font(main_font, size, density);
    if (file_readable(japanese_font)) {
        ImFontConfig cfg = common_config(size, density);
        cfg.MergeMode = true;
        add_font_file(japanese_font, cfg, atlas->GetGlyphRangesJapanese(), kJapaneseBlocks);
    }
    pvs_theme_merge_font(symbols_font, size, density, kSymbolRanges);
    merge_font(emoji_font, size, density, kEmojiOutlineRanges, kEmojiOutlineCover);
    // A character no font has shows as the missing-glyph box (a white
    // square), never as "?", which marks a key name the game does not know.
    if (font)
        font->FallbackChar = kMissingGlyph;
    pvs_emoji_rebuild_glyphs(atlas, font, size);
    // The colour glyphs reach the atlas through their own font loader when
    // Dear ImGui asks for them; the renderer back end uploads the atlas.
    pvs_emoji_clear_glyphs_changed();
    if (!g_backend_line_written) {
        g_backend_line_written = true;
        std::fprintf(stderr, "[pvs] color emoji backend: %s; flags: %s\n", pvs_emoji_backend_name(),
                     pvs_emoji_flag_sheet_loaded() ? "bundled sheet" : "provider");
    }
    apply_style(t);
}
