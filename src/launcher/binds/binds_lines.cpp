// Text helpers shared by the binding-file readers and writers.
#include "launcher/binds/binds_lines.h"

#include <SDL3/SDL.h>

namespace pvsbinds {

std::string trim_space(const std::string &s) { return ini_lines::trimmed(s, ini_lines::Trim::Space); }

std::string one_line(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c != '\n' && c != '\r' && c != '\0')
            out += c;
    return out;
}

// The cast matters for names outside ASCII: where char is signed, bytes from 0x80 up are negative
// and would be dropped as control characters.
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
    // The mouse button codes 513..517 lie past SDL's table, so they give "None" too.
    if (code <= 0 || code >= SDL_SCANCODE_COUNT)
        return "None";
    const char *n = SDL_GetScancodeName((SDL_Scancode)code);
    return (n && *n) ? n : "None";
}

} // namespace pvsbinds
