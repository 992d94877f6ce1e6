// Text helpers of the widget kit: the label hook, binding texts, the left
// ellipsis, the identifier rule and small conversions.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL3/SDL.h>

#include "launcher/ui/widget_kit.h"

namespace {

// Copies text into a caller's buffer, cut to fit and terminated.
void copy_out(const std::string &text, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    // One byte is held back for the terminator, so a 4-byte buffer takes at most 3 bytes of text.
    // The count is in bytes, not characters.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Byte count of the UTF-8 character starting with lead (1 for a stray
// continuation byte or an invalid lead).
size_t char_length(unsigned char lead)
{
    // The ranges are tested from the top down, so each later test needs little more than its lower
    // bound. 0xE2 gives 3; 0xF8 and above also fall through to the next test and give 1.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    // The result is at least 1, so a loop that advances by it cannot stand still.
    return 1;
}

} // namespace

// Writes 1 to 4 bytes and returns their count without adding a terminator, so out needs room for
// four. U+2026 takes the three-byte branch: 0x2026 >> 12 is 2, giving E2, the middle six bits are
// 0, giving 80, and the low six are 0x26, giving A6.
extern "C" int pvs_widget_utf8_encode(uint32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xE0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | ((c >> 18) & 0x07));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}

const char *pvs_widget_label(const char *text)
{
    // A non-null text is handed back as the same pointer, not a copy, so it lives only as long as
    // the caller's string.
    return text ? text : "";
}

const char *pvs_widget_gamepad_button_label(int button)
{
    const char *name = SDL_GetGamepadStringForButton((SDL_GamepadButton)button);
    // SDL has no name for an unknown button. The general word stands in, so a binding text still
    // gets something to show.
    if (!name || !*name)
        return "button";
    // Names are matched exactly; a button outside this table keeps SDL's own name. The returned
    // pointers are not the caller's to free.
    static const struct {
        const char *sdl, *ours;
    } renames[] = {{"back", "select"},
                   {"leftstick", "l3"},
                   {"rightstick", "r3"},
                   {"leftshoulder", "l1"},
                   {"rightshoulder", "r1"}};
    for (const auto &r : renames)
        if (std::strcmp(name, r.sdl) == 0)
            return r.ours;
    return name;
}

// The range of code picks the kind of binding: below 1 nothing, 1 to 99 one button, 100 to 999 an
// axis with its direction, and from 1000 a set of buttons. Single buttons are stored plus one, so
// code 1 is SDL button 0.
void pvs_widget_binding_text(int code, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    std::string text;
    if (code < 1) {
        text = "(unbound)";
    } else if (code <= 99) {
        text = pvs_widget_gamepad_button_label(code - 1);
    } else if (code <= 999) {
        // Each axis owns two codes, even for minus and odd for plus. Code 103 gives (103 - 100) /
        // 2 = 1, SDL's "lefty", and being odd it becomes "lefty+".
        const char *axis = SDL_GetGamepadStringForAxis((SDL_GamepadAxis)((code - 100) / 2));
        text = (axis && *axis) ? axis : "axis";
        text += (code % 2) ? "+" : "-";
    } else {
        // Bit i stands for SDL button i. Code 1003 leaves 3, so buttons 0 and 1 are joined as "a +
        // b"; code 1000 leaves no bit set and ends as "(unbound)".
        uint32_t bits = (uint32_t)(code - 1000);
        for (int i = 0; i < 32; i++) {
            if (!(bits & (1u << i)))
                continue;
            if (!text.empty())
                text += " + ";
            text += pvs_widget_gamepad_button_label(i);
        }
        if (text.empty())
            text = "(unbound)";
    }
    // The binding texts are at most 95 bytes.
    if (text.size() > 95)
        text.resize(95);
    copy_out(text, buffer, size);
}

// Use the returned pointer, not buffer: without a usable buffer the result is an empty literal.
// Widths are measured with ImGui's current font, so a font must be active.
const char *pvs_widget_ellipsize_left(const char *text, float width, char *buffer, size_t size)
{
    static const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
    if (!buffer || size == 0)
        return "";
    std::string s = text ? text : "";
    if (ImGui::CalcTextSize(s.c_str()).x <= width) {
        copy_out(s, buffer, size);
        return buffer;
    }
    // Drops whole characters from the start, one at a time.
    for (size_t pos = char_length((unsigned char)s[0]); pos < s.size();
         pos += char_length((unsigned char)s[pos])) {
        std::string candidate = std::string(kEllipsis) + s.substr(pos);
        // Candidates over 319 bytes are passed over unmeasured; continue still runs the step that
        // drops the next character.
        if (candidate.size() > 319)
            continue;
        if (ImGui::CalcTextSize(candidate.c_str()).x <= width) {
            copy_out(candidate, buffer, size);
            return buffer;
        }
    }
    // No shortened text fitted, so the ellipsis stands alone, even if it is wider than width
    // itself.
    copy_out(kEllipsis, buffer, size);
    return buffer;
}

std::string pvs_widget_ellipsize_right(const std::string &text, float width)
{
    static const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
    if (ImGui::CalcTextSize(text.c_str()).x <= width)
        return text;
    std::string kept = text;
    while (!kept.empty()) {
        // Walks back over continuation bytes (10xxxxxx) to the lead byte, so a whole character
        // goes at once. In "aé" (61 C3 A9) end moves from 2 to 1 and "a" is kept.
        size_t end = kept.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80)
            end--;
        kept.resize(end);
        std::string candidate = kept + kEllipsis;
        if (ImGui::CalcTextSize(candidate.c_str()).x <= width)
            return candidate;
    }
    return kEllipsis;
}

bool pvs_widget_is_identifier(const char *text)
{
    if (!text)
        return false;
    size_t n = std::strlen(text);
    // The leading dot is refused, which rules out ".", ".." and hidden names; dots further on are
    // accepted.
    if (n < 1 || n > 64 || text[0] == '.')
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        // Explicit ranges keep the answer independent of the locale and refuse each byte of a
        // non-ASCII character.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string pvs_widget_lowercase(const char *text)
{
    std::string s = text ? text : "";
    // Only ASCII letters change, so UTF-8 sequences and the length stay as they were.
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}
