// Rendering one emoji cluster: flags from the sheet, everything else
// through the colour font renderer, probed once per process.
#include "launcher/ui/emoji.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/ui/theme_fonts.h"
#include "platform/emoji/color_emoji.h"

namespace {

// Draws one emoji cluster into an RGBA bitmap, taking a flag from the flag sheet when its cell is
// present and calling a renderer function otherwise. One process-wide state record holds the
// injected renderer, the font handle and the result of a trial render that tells whether the
// renderer works. The font is opened by the first render that needs it. Both setters discard the
// trial result, so the next call that needs it runs the trial again.
constexpr const char *kBundledFont = "assets/fonts/NotoColorEmoji.ttf";
constexpr const char *kSystemFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

struct RendererState {
    bool probe_done = false;
    bool available = false;
    PvsEmojiRenderer injected = nullptr;
    std::string injected_name;
    // Set by the first open attempt even if it fails, so a missing font costs one search and not
    // one per cluster.
    bool font_tried = false;
    PlatColorEmoji *font = nullptr;
    // Kept apart from the path itself: an empty path that was set still switches off the bundled
    // and system search.
    bool path_set = false;
    std::string path;
};

RendererState &state()
{
    static RendererState s;
    return s;
}

void close_font(RendererState &s)
{
    plat_color_emoji_close(s.font);
    s.font = nullptr;
    s.font_tried = false;
}

PlatColorEmoji *open_font()
{
    RendererState &s = state();
    if (s.font_tried)
        return s.font;
    s.font_tried = true;
    if (s.path_set) {
        s.font = plat_color_emoji_open(s.path.c_str());
        return s.font;
    }
    std::string bundled = pvs_theme_asset_path(kBundledFont);
    std::error_code ec;
    if (std::filesystem::is_regular_file(bundled, ec))
        s.font = plat_color_emoji_open(bundled.c_str());
    // Reached both when the bundled file is absent and when it is there but does not open.
    if (!s.font)
        s.font = plat_color_emoji_open(kSystemFont);
    return s.font;
}

int render_system(const char *bytes, int length, int pixel_size, EmojiBitmap *out)
{
    RendererState &s = state();
    if (s.injected)
        return s.injected(bytes, length, pixel_size, out);
    return pvs_emoji_render_freetype(bytes, length, pixel_size, out);
}

} // namespace

extern "C" void pvs_emoji_bitmap_free(EmojiBitmap *bitmap)
{
    if (!bitmap)
        return;
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
    bitmap->width = 0;
    bitmap->height = 0;
}

extern "C" int pvs_emoji_render_freetype(const char *bytes, int length, int pixel_size, EmojiBitmap *out)
{
    if (!bytes || length <= 0 || pixel_size < 1 || !out)
        return 0;
    PlatColorEmoji *font = open_font();
    if (!font)
        return 0;
    int32_t w = 0, h = 0;
    uint8_t *rgba = nullptr;
    if (!plat_color_emoji_render(font, bytes, length, pixel_size, &w, &h, &rgba))
        return 0;
    // The renderer allocates with malloc, as the bitmap record expects.
    out->width = w;
    out->height = h;
    out->pixels = rgba;
    return 1;
}

extern "C" void pvs_emoji_probe(void)
{
    RendererState &s = state();
    if (s.probe_done)
        return;
    // Set before the trial render, so a renderer that asks for availability while it is being
    // tried gets an answer instead of starting the trial again.
    s.probe_done = true;
    EmojiBitmap b{};
    static const char kGrinning[] = "\xF0\x9F\x98\x80";
    s.available = render_system(kGrinning, 4, 16, &b) != 0;
    pvs_emoji_bitmap_free(&b);
}

extern "C" int pvs_emoji_available(void)
{
    pvs_emoji_probe();
    return state().available ? 1 : 0;
}

// The pointer belongs to the state record or is a literal; an injected name stays valid only until
// the next pvs_emoji_set_renderer.
extern "C" const char *pvs_emoji_backend_name(void)
{
    pvs_emoji_probe();
    RendererState &s = state();
    if (!s.available)
        return "none";
    // "directwrite" names the system colour-emoji renderer (the one the
    // launcher's rules know); here that is FreeType over Noto Color Emoji.
    return s.injected ? s.injected_name.c_str() : "directwrite";
}

extern "C" int pvs_emoji_render_cluster(const char *bytes, int length, int pixel_size, EmojiBitmap *out)
{
    if (!bytes || length <= 0 || pixel_size < 1 || pixel_size > 1024 || !out)
        return 0;
    int first = 0, second = 0;
    // Flags come before the availability test, so they draw even with no usable font. A pair
    // without a cell goes on to the renderer like other clusters.
    if (pvs_emoji_parse_flag_pair(bytes, length, &first, &second) && pvs_emoji_flag_cell_present(first, second))
        return pvs_emoji_render_flag(first, second, pixel_size, out);
    if (!pvs_emoji_available())
        return 0;
    return render_system(bytes, length, pixel_size, out);
}

extern "C" void pvs_emoji_set_renderer(PvsEmojiRenderer renderer, const char *backend_name)
{
    RendererState &s = state();
    s.injected = renderer;
    s.injected_name = backend_name ? backend_name : "";
    s.probe_done = false;
    s.available = false;
}

// Closing the font also clears font_tried, so the next render opens the new path. Null brings back
// the bundled-then-system search.
extern "C" void pvs_emoji_set_font_path(const char *path)
{
    RendererState &s = state();
    close_font(s);
    s.path_set = path != nullptr;
    s.path = path ? path : "";
    s.probe_done = false;
    s.available = false;
}
