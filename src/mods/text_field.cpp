// Copying texts into the fixed text fields of plain records, and texts of a
// package quoted in messages.
#include <cstring>

#include "mods/mods.h"

namespace {

// How many bytes of text fit in max_bytes: a cut inside a multi-byte
// character moves back to where it starts, so a cut text never ends in part
// of a UTF-8 sequence.
size_t utf8_cut(const std::string &text, size_t max_bytes)
{
    size_t length = std::min(text.size(), max_bytes);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            length--;
    return length;
}

} // namespace

void mods_copy_text(char *field, size_t capacity, const std::string &text)
{
    if (!field || capacity == 0)
        return;
    size_t length = utf8_cut(text, capacity - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

std::string mods_message_text(const std::string &text, size_t max_bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t taken = 1;
        std::string piece;
        if (c < 0x20 || c == 0x7F) {
            piece = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        } else {
            // A whole character: its lead byte and the continuation bytes after it.
            while (c >= 0xC0 && i + taken < text.size() &&
                   (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80)
                taken++;
            piece = text.substr(i, taken);
        }
        if (out.size() + piece.size() > max_bytes)
            break;
        out += piece;
        i += taken;
    }
    if (i < text.size())
        out += "...";
    return out;
}
