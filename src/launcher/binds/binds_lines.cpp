// Text helpers shared by the binding-file readers and writers.
#include "launcher/binds/binds_lines.h"

#include <SDL3/SDL.h>

#include <cctype>

namespace pvsbinds {

std::string trim_space(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace((unsigned char)s[a]))
        a++;
    while (b > a && std::isspace((unsigned char)s[b - 1]))
        b--;
    return s.substr(a, b - a);
}

std::string cut(std::string s, size_t max)
{
    if (s.size() > max)
        s.resize(max);
    return s;
}

std::string printable(const std::string &s)
{
    std::string out;
    for (char c : s)
        if ((unsigned char)c >= 0x20 && c != 0x7f)
            out += c;
    return out;
}

std::string scancode_name(int code)
{
    if (code <= 0 || code >= SDL_SCANCODE_COUNT)
        return "None";
    const char *n = SDL_GetScancodeName((SDL_Scancode)code);
    return (n && *n) ? n : "None";
}

} // namespace pvsbinds
