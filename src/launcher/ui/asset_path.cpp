// Paths of the launcher's assets: relative paths are taken from the
// executable's folder.
#include <algorithm>
#include <cctype>
#include <string>

#include <SDL3/SDL.h>

#include "launcher/ui/theme_fonts.h"

namespace {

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
    if (!base.empty() && !rel.empty() && base.back() != '/')
        base += '/';
    return base + rel;
}
