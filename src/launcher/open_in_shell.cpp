// The one way the launcher hands an address to the desktop: web addresses
// (http and https) and folders that exist, through SDL's URL opener. Anything
// else is refused, so a text from a mod or a lobby can never start a program.
#include "launcher/launcher_input.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

PvsShellRecorder g_recorder = nullptr;

bool starts_no_case(const std::string &s, const char *prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool web_address(const std::string &s)
{
    if (!starts_no_case(s, "http://") && !starts_no_case(s, "https://"))
        return false;
    size_t host = s.find("://") + 3;
    if (host >= s.size())
        return false;
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

// "file://" and the folder's absolute path, every byte outside the
// unreserved set and '/' percent-encoded.
std::string folder_address(const std::filesystem::path &folder)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : folder.string()) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

extern "C" void pvs_open_in_shell_record(PvsShellRecorder recorder)
{
    g_recorder = recorder;
}

extern "C" bool pvs_open_in_shell(const char *target)
{
    std::string t = target ? target : "";
    std::string address;
    if (web_address(t)) {
        address = t;
    } else {
        std::error_code ec;
        std::filesystem::path p(t);
        if (!t.empty() && std::filesystem::is_directory(p, ec))
            address = folder_address(std::filesystem::absolute(p, ec).lexically_normal());
    }
    if (address.empty()) {
        std::fprintf(stderr, "[launcher] not opened (not a web address or folder): %s\n", t.c_str());
        return false;
    }
    if (g_recorder) {
        g_recorder(address.c_str());
        return true;
    }
    if (!SDL_OpenURL(address.c_str())) {
        std::fprintf(stderr, "[launcher] could not open %s: %s\n", address.c_str(), SDL_GetError());
        return false;
    }
    return true;
}
