// Paths of the launcher's assets: relative paths are taken from the
// executable's folder; the font files the launcher builds its atlas from.
#include <algorithm>
#include <cctype>
#include <string>

#include <SDL3/SDL.h>

#include "launcher/ui/theme_fonts.h"
#include "platform/posix/file_read.h"

namespace {

// Turns asset names into paths that can be opened from any working directory. pvs_theme_asset_path
// converts backslashes before is_absolute looks at the text, so that test only has to know '/'.
// pvs_theme_asset_path_first runs a null-terminated list through it, and pvs_theme_font_paths
// fills its record from both.
std::string forward_slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool is_absolute(const std::string &s)
{
    if (s.empty())
        return false;
    if (s[0] == '/')
        return true;
    // "C:/x" is absolute, while "C:x" is joined to the base folder. The cast matters because
    // isalpha is undefined for negative char values.
    return s.size() >= 3 && std::isalpha((unsigned char)s[0]) && s[1] == ':' && s[2] == '/';
}

} // namespace

std::string pvs_theme_asset_path(const char *relative)
{
    std::string rel = forward_slashes(relative ? relative : "");
    if (is_absolute(rel))
        return rel;
    const char *base_c = SDL_GetBasePath();
    std::string base = forward_slashes(base_c ? base_c : "");
    // An empty name returns the base folder as it is, with no slash added.
    if (!base.empty() && !rel.empty() && base.back() != '/')
        base += '/';
    return base + rel;
}

std::string pvs_theme_asset_path_first(const char *const *relatives)
{
    if (!relatives || !relatives[0])
        return pvs_theme_asset_path(nullptr);
    for (const char *const *r = relatives; *r; r++) {
        std::string path = pvs_theme_asset_path(*r);
        if (plat_file_opens(path.c_str()))
            return path;
    }
    // When no candidate opens, the first one's path comes back, so a result does not prove that
    // the file exists.
    return pvs_theme_asset_path(relatives[0]);
}

PvsFontPaths pvs_theme_font_paths()
{
    static const char *const kEmojiOutline[] = {"assets/fonts/OpenMoji-black-glyf.ttf", "assets/fonts/Symbola_hint.ttf",
                                                nullptr};
    PvsFontPaths f;
    f.main = pvs_theme_asset_path("assets/fonts/LatoLatin-Regular.ttf");
    f.japanese = pvs_theme_asset_path("assets/fonts/NotoSansJP-Subset.ttf");
    f.symbols = pvs_theme_asset_path("assets/fonts/NotoSansSymbols2-Regular.ttf");
    f.emoji = pvs_theme_asset_path_first(kEmojiOutline);
    return f;
}
