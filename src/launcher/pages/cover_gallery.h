// The cover pictures of the chosen disc: the pictures of the artwork
// folder's sub-folder named after the disc's serial, one at a time with
// previous and next arrows, a counter and a large view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_window.h"

// Pixels all kept pictures may hold together.
constexpr uint64_t kPvsCoverPixelBudget = 33554432;

struct PvsCoverGallery {
    std::string key;                       // serial the cache was built for
    std::vector<std::string> files;        // scan result, in order
    std::vector<LauncherTexture> textures; // loaded pictures within the budget
    size_t index = 0;
    bool large_open = false;
};

// The process's one gallery cache.
PvsCoverGallery &pvs_page_cover_gallery_cache();
void pvs_page_cover_gallery_reset(PvsCoverGallery *cache);
// Loads the files in order, keeping each picture that still fits the pixel
// budget; loader and freer default to the OpenGL texture ones.
using PvsCoverLoadFn = LauncherTexture (*)(const char *path);
using PvsCoverFreeFn = void (*)(LauncherTexture *texture);
void pvs_page_cover_gallery_load(PvsCoverGallery &cache, PvsCoverLoadFn load = nullptr,
                                 PvsCoverFreeFn release = nullptr);
// The artwork folder: the host's, else "artwork" beside the executable.
std::string pvs_page_cover_artwork_folder(const LauncherModel *m);
// Rebuilds the cache when the disc serial changed (true when it did).
bool pvs_page_cover_gallery_refresh(const LauncherModel *m, PvsCoverGallery &cache);
// Previous and next with wrap-around.
void pvs_page_cover_step(PvsCoverGallery &cache, int delta);

void pvs_page_cover_gallery(LauncherModel *m, float box_height, float box_width);
bool pvs_page_cover_fit(const LauncherTexture &texture, float box_width, float box_height, const char *id);
