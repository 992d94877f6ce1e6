// Copying texts into the fixed text fields of plain records.
#include <cstring>

#include "mods/mods.h"

void mods_copy_text(char *field, size_t capacity, const std::string &text)
{
    if (!field || capacity == 0)
        return;
    size_t length = std::min(text.size(), capacity - 1);
    // A cut inside a multi-byte character moves back to where it starts, so
    // the field never ends in part of a UTF-8 sequence.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            length--;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}
