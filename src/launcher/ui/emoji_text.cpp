// Swapping emoji clusters in a text for their private-use glyphs and back,
// and the edit callback that keeps a text field in its swapped form.
#include "launcher/ui/emoji.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <imgui.h>

#include "launcher/ui/emoji_internal.h"
#include "launcher/ui/widget_kit.h"

namespace {

// Writes into a fixed buffer, keeping room for the terminating zero.
class Output {
public:
    // size must be at least 1, which both callers check first. From then on used_ stays at or
    // below size_ - 1, so finish always has a byte for the zero.
    Output(char *out, size_t size) : out_(out), size_(size) {}
    // Copies bytes one by one until the buffer is full; false when full.
    bool bytes(const char *s, size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            if (used_ + 1 >= size_)
                return false;
            out_[used_++] = s[i];
        }
        return true;
    }
    // Copies all n bytes or none; false when they do not fit.
    bool whole(const char *s, size_t n)
    {
        // Counts the terminator as well: with size_ 8 and used_ 4, three more bytes fit and four
        // do not.
        if (used_ + n + 1 > size_)
            return false;
        std::memcpy(out_ + used_, s, n);
        used_ += n;
        return true;
    }
    void finish() { out_[used_] = '\0'; }

private:
    char *out_;
    size_t size_;
    size_t used_ = 0;
};

} // namespace

extern "C" void pvs_emoji_substitute(const char *text, char *out, size_t size)
{
    if (!out || size == 0)
        return;
    Output o(out, size);
    if (!text) {
        o.finish();
        return;
    }
    int length = (int)std::strlen(text);
    int pos = 0, start = 0, cluster = 0;
    while (pvs_emoji_next_cluster(text, length, pos, &start, &cluster)) {
        // Text between the last cluster and this one is copied as it stands.
        if (!o.bytes(text + pos, (size_t)(start - pos))) {
            o.finish();
            return;
        }
        uint32_t cp = pvs_emoji_glyph_for_cluster(text + start, cluster);
        bool room;
        if (cp) {
            char encoded[4];
            int n = pvs_widget_utf8_encode(cp, encoded);
            room = o.whole(encoded, (size_t)n);
        } else {
            // A cluster that got no glyph stays in the text as its own bytes.
            room = o.bytes(text + start, (size_t)cluster);
        }
        if (!room) {
            o.finish();
            return;
        }
        pos = start + cluster;
    }
    // Copies what follows the last cluster, or the whole text when there was none, since pos is
    // then still 0.
    o.bytes(text + pos, (size_t)(length - pos));
    o.finish();
}

extern "C" void pvs_emoji_expand(const char *text, char *out, size_t size)
{
    if (!out || size == 0)
        return;
    Output o(out, size);
    int length = text ? (int)std::strlen(text) : 0;
    for (int pos = 0; pos < length;) {
        uint32_t cp = 0;
        int used = pvs_emoji_utf8_decode(text + pos, length - pos, &cp);
        if (used <= 0)
            used = 1;
        const std::string *cluster = pvs_emoji_cluster_of(cp);
        // Copies the source bytes, not the decoded value, so a malformed byte passes through
        // unchanged. A cluster that does not fit ends the output instead of being cut.
        bool room = cluster ? o.whole(cluster->data(), cluster->size()) : o.whole(text + pos, (size_t)used);
        if (!room)
            break;
        pos += used;
    }
    o.finish();
}

extern "C" int pvs_emoji_input_callback(ImGuiInputTextCallbackData *data)
{
    if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit || !data->Buf)
        return 0;
    constexpr size_t kSize = 1024;
    char expanded[kSize], result[kSize];
    // Expanding first lets new input join a glyph already in the field. A skin tone typed after a
    // swapped emoji is then seen next to the real base character, and the two become one cluster.
    pvs_emoji_expand(data->Buf, expanded, kSize);
    pvs_emoji_substitute(expanded, result, kSize);
    size_t result_len = std::strlen(result);
    // Leaves the field and its cursor alone when nothing would change, or when the result and its
    // terminator would not fit the buffer.
    if (std::strcmp(result, data->Buf) == 0 || (int)result_len >= data->BufSize)
        return 0;
    int cursor = std::clamp(data->CursorPos, 0, data->BufTextLen);
    cursor = std::min(cursor, (int)kSize - 1);
    std::string before(data->Buf, (size_t)cursor);
    char before_expanded[kSize], before_result[kSize];
    // The cursor is a byte offset, and swapping changes byte counts. The text before it goes
    // through the same two steps, and the length of that result is the new offset.
    pvs_emoji_expand(before.c_str(), before_expanded, kSize);
    pvs_emoji_substitute(before_expanded, before_result, kSize);
    int new_cursor = (int)std::strlen(before_result);
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, result);
    // Set last, because DeleteChars and InsertChars move the cursor themselves. Equal start and
    // end leave nothing selected.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = new_cursor;
    return 0;
}
