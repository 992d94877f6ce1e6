// The disc's cover pictures, loaded once per serial and drawn one at a time.
#include "launcher/pages/cover_gallery.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "launcher/launcher_frame.h"
#include "launcher/pages/pages.h"
#include "launcher/ui/theme_fonts.h"
#include "launcher/ui/widget_kit.h"

namespace fs = std::filesystem;

namespace {

// Draws a disc's cover pictures with arrows and an enlarged popup, and keeps their textures
// between frames. On each draw pvs_page_cover_gallery first lets refresh compare the disc serial
// with the cached key; only a change frees the old textures, scans the folder and loads again. The
// steps share one PvsCoverGallery, whose index points into textures, not files, because failed or
// oversized pictures are dropped. When no picture was kept, the launcher's own boxart texture
// stands in, if there is one.
const LauncherTexture *boxart()
{
    const PvsLauncherTextures *t = pvs_launcher_textures();
    return t && t->boxart.id ? &t->boxart : nullptr;
}

void greyed(const char *text)
{
    ImGui::TextDisabled("%s", pvs_widget_label(text));
}

// The modal with the current picture as large as the window allows.
void large_view(PvsCoverGallery &g, const LauncherTexture &picture)
{
    if (!g.large_open)
        return;
    bool open = true;
    if (!ImGui::BeginPopupModal("Cover gallery", &open, ImGuiWindowFlags_NoSavedSettings)) {
        if (!open)
            g.large_open = false;
        return;
    }
    ImVec2 avail = ImGui::GetContentRegionAvail();
    float h = std::max(1.0f, avail.y - 2.0f * ImGui::GetFrameHeightWithSpacing());
    pvs_page_cover_fit(picture, avail.x, h, "##large_cover");
    if (ImGui::Button(pvs_page_label("Close"))) {
        g.large_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (!open)
        g.large_open = false;
}

void open_large_view(PvsCoverGallery &g)
{
    // OpenPopup and BeginPopupModal find each other by this title under the same ImGui ID stack,
    // so keep both strings equal and call both from the same window.
    g.large_open = true;
    ImGui::OpenPopup("Cover gallery");
}

} // namespace

PvsCoverGallery &pvs_page_cover_gallery_cache()
{
    static PvsCoverGallery cache;
    return cache;
}

void pvs_page_cover_gallery_reset(PvsCoverGallery *cache)
{
    if (!cache)
        return;
    for (LauncherTexture &t : cache->textures)
        pvs_texture_free(&t);
    cache->textures.clear();
    cache->files.clear();
    cache->index = 0;
    cache->key.clear();
    cache->large_open = false;
}

// Appends to textures and counts only what this call loads, so the caller must empty the list
// first, as refresh does.
void pvs_page_cover_gallery_load(PvsCoverGallery &cache, PvsCoverLoadFn load, PvsCoverFreeFn release)
{
    if (!load)
        load = pvs_texture_load;
    if (!release)
        release = pvs_texture_free;
    uint64_t total = 0;
    for (const std::string &path : cache.files) {
        LauncherTexture t = load(path.c_str());
        if (t.id == 0)
            continue;
        uint64_t pixels = uint64_t(t.width > 0 ? t.width : 0) * uint64_t(t.height > 0 ? t.height : 0);
        // An oversized picture is dropped but the loop goes on, so a later, smaller one may fit:
        // 5000x5000 takes 25,000,000, 4000x3000 would reach 37,000,000 and is released, 2000x2000
        // then brings the total to 29,000,000.
        if (total + pixels <= kPvsCoverPixelBudget) {
            cache.textures.push_back(t);
            total += pixels;
        } else {
            release(&t);
        }
    }
}

std::string pvs_page_cover_artwork_folder(const LauncherModel *m)
{
    if (m && m->artwork_dir && m->artwork_dir[0])
        return m->artwork_dir;
    std::string base = fs::path(pvs_theme_asset_path("")).lexically_normal().string();
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    return (fs::path(base) / "artwork").string();
}

bool pvs_page_cover_gallery_refresh(const LauncherModel *m, PvsCoverGallery &cache)
{
    std::string serial = m ? m->disc_identity.serial : "";
    if (serial == cache.key)
        return false;
    pvs_page_cover_gallery_reset(&cache);
    // Set before the scan, so a serial without pictures is not scanned again on each draw.
    cache.key = serial;
    std::string folder = pvs_page_cover_artwork_folder(m);
    cache.files = pvs_page_cover_scan_folder(folder.c_str(), serial.c_str());
    pvs_page_cover_gallery_load(cache);
    return true;
}

void pvs_page_cover_step(PvsCoverGallery &cache, int delta)
{
    size_t n = cache.textures.size();
    if (n == 0)
        return;
    // Only the sign of delta counts. Adding n before taking 1 keeps the unsigned sum from wrapping
    // below zero: with 3 pictures, index 0 goes back to (0 + 3 - 1) % 3 = 2.
    cache.index = delta < 0 ? (cache.index + n - 1) % n : (cache.index + 1) % n;
}

bool pvs_page_cover_fit(const LauncherTexture &texture, float box_width, float box_height, const char *id)
{
    if (texture.width <= 0 || texture.height <= 0 || box_width <= 0.0f || box_height <= 0.0f)
        return false;
    // The smaller ratio keeps the whole picture inside the box: 600x800 in 300x200 gives min(0.5,
    // 0.25), so 150x200, moved right by 75.
    float scale = std::min(box_width / float(texture.width), box_height / float(texture.height));
    ImVec2 size(float(texture.width) * scale, float(texture.height) * scale);
    ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPosX(cursor.x + (box_width - size.x) / 2.0f);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddImage(ImTextureRef((ImTextureID)texture.id), p, ImVec2(p.x + size.x, p.y + size.y));
    // AddImage takes no layout space, so this button both reserves the area and reports the click.
    return ImGui::InvisibleButton(id, size);
}

void pvs_page_cover_gallery(LauncherModel *m, float box_height, float box_width)
{
    PvsCoverGallery &g = pvs_page_cover_gallery_cache();
    pvs_page_cover_gallery_refresh(m, g);
    const LauncherTexture *art = boxart();
    if (g.textures.empty() && !art) {
        pvs_widget_draw_image_fit_id(0, 0, 0, box_height, box_width);
        greyed("No readable cover images in this folder.");
        return;
    }
    size_t n = g.textures.empty() ? 1 : g.textures.size();
    if (g.index >= n)
        g.index = 0;
    const LauncherTexture &picture = g.textures.empty() ? *art : g.textures[g.index];
    float o = n < 2 ? 0.0f : ImGui::GetFrameHeight() + 4.0f;
    ImVec2 start = ImGui::GetCursorPos();
    ImVec2 start_screen = ImGui::GetCursorScreenPos();
    ImGui::SetCursorPos(ImVec2(start.x + o, start.y));
    if (pvs_page_cover_fit(picture, std::max(1.0f, box_width - 2.0f * o), box_height, "##enlarge_cover"))
        open_large_view(g);
    if (ImGui::IsItemHovered())
        pvs_widget_tooltip(pvs_widget_label("Click to enlarge"));
    // The arrows move the cursor, so the place below the picture is noted first.
    ImVec2 after = ImGui::GetCursorPos();
    if (n >= 2) {
        ImGui::SetCursorScreenPos(ImVec2(start_screen.x, start_screen.y + box_height / 2.0f));
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left))
            pvs_page_cover_step(g, -1);
        ImGui::SetCursorScreenPos(
            ImVec2(start_screen.x + box_width - ImGui::GetFrameHeight(), start_screen.y + box_height / 2.0f));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right))
            pvs_page_cover_step(g, 1);
    }
    ImGui::SetCursorPos(ImVec2(start.x, after.y));
    if (n >= 2)
        ImGui::TextDisabled("%u / %u", unsigned(g.index + 1), unsigned(n));
    // The size applies to the next window begun, so it is set only when large_view will try to
    // begin one.
    if (g.large_open) {
        ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowSize(ImVec2(display.x * 0.8f, display.y * 0.85f), ImGuiCond_Appearing);
    }
    // Looks the picture up again because an arrow may have changed index in this frame.
    large_view(g, g.textures.empty() ? *art : g.textures[g.index]);
}
