// The process-wide colour glyph cache: one entry per emoji cluster ever
// asked for (failed ones included, so they are not tried again), a map from
// cluster text to entry, and the font loader that hands the ready bitmaps
// to Dear ImGui as coloured glyphs of the main font.
#include "launcher/ui/emoji.h"
#include "launcher/ui/emoji_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace {

struct EmojiGlyph {
    std::string cluster;
    uint32_t code_point = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // straight RGBA
    uint8_t ready = 0;
    int32_t atlas_slot = -1;
};

// Cluster text -> entry index, 64-bit FNV-1a, chained buckets that double
// once there are more entries than buckets.
class ClusterMap {
public:
    ClusterMap() : buckets_(8) {}
    int find(std::string_view key, const std::vector<EmojiGlyph> &entries) const
    {
        for (int index : buckets_[hash(key) % buckets_.size()])
            if (entries[index].cluster == key)
                return index;
        return -1;
    }
    void insert(std::string_view key, int index, const std::vector<EmojiGlyph> &entries)
    {
        buckets_[hash(key) % buckets_.size()].push_back(index);
        count_++;
        if (count_ > buckets_.size())
            grow(entries);
    }
    void clear()
    {
        buckets_.assign(8, {});
        count_ = 0;
    }
    static uint64_t hash(std::string_view key)
    {
        uint64_t h = 14695981039346656037ull;
        for (unsigned char c : key) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return h;
    }

private:
    void grow(const std::vector<EmojiGlyph> &entries)
    {
        std::vector<std::vector<int>> next(buckets_.size() * 2);
        for (const auto &bucket : buckets_)
            for (int index : bucket)
                next[hash(entries[index].cluster) % next.size()].push_back(index);
        buckets_.swap(next);
    }
    std::vector<std::vector<int>> buckets_;
    size_t count_ = 0;
};

struct GlyphCache {
    std::vector<EmojiGlyph> entries;
    ClusterMap map;
    int pixel_size = 0;  // 0 until the fonts are first built
    size_t total_bytes = 0;
    ImFont *font = nullptr;
    float font_size = 0.0f;
    bool changed = false;
};

GlyphCache &cache()
{
    static GlyphCache c;
    return c;
}

// Renders one entry at the cache's pixel size; true when a bitmap came.
bool render_entry(GlyphCache &c, EmojiGlyph &e)
{
    e.pixels.clear();
    e.width = e.height = 0;
    e.ready = 0;
    EmojiBitmap bitmap{};
    if (!pvs_emoji_render_cluster(e.cluster.data(), (int)e.cluster.size(), c.pixel_size, &bitmap))
        return false;
    bool fits = bitmap.pixels && bitmap.width >= 1 && bitmap.height >= 1 && bitmap.width <= 1024 &&
                bitmap.height <= 1024;
    if (fits) {
        size_t bytes = (size_t)bitmap.width * bitmap.height * 4;
        e.pixels.assign(bitmap.pixels, bitmap.pixels + bytes);
        e.width = bitmap.width;
        e.height = bitmap.height;
        e.ready = 1;
        c.total_bytes += bytes;
    }
    pvs_emoji_bitmap_free(&bitmap);
    return fits;
}

const EmojiGlyph *ready_entry(ImWchar code_point)
{
    GlyphCache &c = cache();
    if (code_point < (ImWchar)PVS_EMOJI_FIRST_GLYPH)
        return nullptr;
    size_t index = code_point - PVS_EMOJI_FIRST_GLYPH;
    if (index >= c.entries.size() || !c.entries[index].ready)
        return nullptr;
    return &c.entries[index];
}

bool loader_contains(ImFontAtlas *, ImFontConfig *, ImWchar code_point)
{
    return ready_entry(code_point) != nullptr;
}

// Places one ready bitmap in the atlas: advance width + 1, centred in the
// line, scaled with the size the text is drawn at.
bool loader_load_glyph(ImFontAtlas *atlas, ImFontConfig *src, ImFontBaked *baked, void *, ImWchar code_point,
                       ImFontGlyph *out_glyph, float *out_advance_x)
{
    const EmojiGlyph *e = ready_entry(code_point);
    GlyphCache &c = cache();
    if (!e || c.font_size <= 0.0f)
        return false;
    float scale = baked->Size / c.font_size;
    float advance = (float)(e->width + 1) * scale;
    if (out_advance_x) {
        *out_advance_x = advance;
        return true;
    }
    ImFontAtlasRectId pack_id = ImFontAtlasPackAddRect(atlas, e->width, e->height);
    if (pack_id == ImFontAtlasRectId_Invalid)
        return false;
    ImTextureRect *r = ImFontAtlasPackGetRect(atlas, pack_id);
    if (!r || r->w < e->width || r->h < e->height)
        return false;
    float top = (c.font_size - (float)e->height) / 2.0f * scale;
    out_glyph->Codepoint = code_point;
    out_glyph->AdvanceX = advance;
    out_glyph->X0 = 0.0f;
    out_glyph->Y0 = top;
    out_glyph->X1 = (float)e->width * scale;
    out_glyph->Y1 = top + (float)e->height * scale;
    out_glyph->Visible = true;
    out_glyph->Colored = true;
    out_glyph->PackId = pack_id;
    ImFontAtlasBakedSetFontGlyphBitmap(atlas, baked, src, out_glyph, r, e->pixels.data(), ImTextureFormat_RGBA32,
                                       e->width * 4);
    return true;
}

const ImFontLoader *emoji_loader()
{
    static ImFontLoader loader;
    static bool ready = false;
    if (!ready) {
        loader.Name = "orvane colour emoji";
        loader.FontSrcContainsGlyph = loader_contains;
        loader.FontBakedLoadGlyph = loader_load_glyph;
        ready = true;
    }
    return &loader;
}

// Re-renders every entry at the new size, in list order, until the byte
// limit is reached; later entries stay not ready.
void rerender_all(GlyphCache &c)
{
    c.total_bytes = 0;
    for (EmojiGlyph &e : c.entries) {
        e.pixels.clear();
        e.ready = 0;
        e.width = e.height = 0;
        if (c.total_bytes >= PVS_EMOJI_MAX_BYTES)
            continue;
        render_entry(c, e);
    }
}

} // namespace

extern "C" uint32_t pvs_emoji_glyph_for_cluster(const char *bytes, int length)
{
    GlyphCache &c = cache();
    if (c.pixel_size < 1 || !bytes || length <= 0)
        return 0;
    std::string_view key(bytes, (size_t)length);
    int index = c.map.find(key, c.entries);
    if (index >= 0)
        return c.entries[index].ready ? c.entries[index].code_point : 0;
    if (c.entries.size() >= PVS_EMOJI_MAX_GLYPHS || c.total_bytes >= PVS_EMOJI_MAX_BYTES)
        return 0;
    EmojiGlyph e;
    e.cluster.assign(bytes, (size_t)length);
    e.code_point = PVS_EMOJI_FIRST_GLYPH + (uint32_t)c.entries.size();
    c.entries.push_back(std::move(e));
    index = (int)c.entries.size() - 1;
    c.map.insert(key, index, c.entries);
    EmojiGlyph &added = c.entries[index];
    if (render_entry(c, added))
        c.changed = true;
    return added.ready ? added.code_point : 0;
}

extern "C" void pvs_emoji_rebuild_glyphs(ImFontAtlas *atlas, ImFont *font, float pixel_size)
{
    GlyphCache &c = cache();
    c.font = font;
    c.font_size = pixel_size;
    int p = (int)std::lround(pixel_size);
    if (p != c.pixel_size) {
        c.pixel_size = p;
        rerender_all(c);
    }
    if (!font || !atlas) {
        for (EmojiGlyph &e : c.entries)
            e.atlas_slot = -1;
        return;
    }
    for (size_t i = 0; i < c.entries.size(); i++)
        c.entries[i].atlas_slot = c.entries[i].ready ? (int32_t)i : -1;
    // Merged after every font of the main font, so the private-use code
    // points reach this source.
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.DstFont = font;
    cfg.SizePixels = pixel_size;
    cfg.FontLoader = emoji_loader();
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s", "colour emoji");
    atlas->AddFont(&cfg);
}

extern "C" int pvs_emoji_glyphs_changed(void)
{
    return cache().changed ? 1 : 0;
}

extern "C" void pvs_emoji_clear_glyphs_changed(void)
{
    cache().changed = false;
}

extern "C" int pvs_emoji_cache_count(void)
{
    return (int)cache().entries.size();
}

extern "C" size_t pvs_emoji_cache_bytes(void)
{
    return cache().total_bytes;
}

extern "C" void pvs_emoji_cache_reset(void)
{
    GlyphCache &c = cache();
    c.entries.clear();
    c.map.clear();
    c.pixel_size = 0;
    c.total_bytes = 0;
    c.font = nullptr;
    c.font_size = 0.0f;
    c.changed = false;
}

// Cluster text of a cached code point (null when it is not one of ours);
// shared with the text substitution.
const std::string *pvs_emoji_cluster_of(uint32_t code_point)
{
    GlyphCache &c = cache();
    if (code_point < PVS_EMOJI_FIRST_GLYPH || code_point - PVS_EMOJI_FIRST_GLYPH >= c.entries.size())
        return nullptr;
    return &c.entries[code_point - PVS_EMOJI_FIRST_GLYPH].cluster;
}
