// The player's own list of ignored and blocked accounts, kept in
// "moderation.ini" beside the executable and rewritten after every change.
// Keys are opaque account ids; names are only labels.
#include "launcher/netplay/netplay.h"

#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMaxEntries = 512;
// The largest moderation file read: 512 entries of a line each are far less.
constexpr uint64_t kMaxFileBytes = 1 << 20;

struct Table {
    std::vector<ModerationEntry> entries;
    std::string path;
    bool path_known = false;
} g_table;

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is an opaque account id "
    "from the lobby server.\n# The name on the right is only a LABEL, so this file is readable --\n# it is never "
    "matched on, and it is whatever the player was last\n# called. Renaming does not escape this list, and nobody "
    "inherits an\n# entry by taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  hidden "
    "everywhere, and the matchmaker is asked not to\n#              pair you\n#\n# Written by the launcher; safe to "
    "edit by hand while it is closed.\n";

// An id that can be written as a key and sent in the ';'-joined block list:
// 1..39 bytes, none of them '=', ';', '[', a blank or a control character,
// and not starting with '#' (the reader takes such a line for a comment).
bool id_usable(const char *id)
{
    size_t n = std::strlen(id);
    if (n == 0 || n >= sizeof(ModerationEntry{}.account_id) || id[0] == '#')
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(id[i]);
        if (c <= 0x20 || c == 0x7F || c == '=' || c == ';' || c == '[')
            return false;
    }
    return true;
}

// A label kept on one line: control characters are dropped, cut to 63 bytes.
void set_label(ModerationEntry &e, const char *label)
{
    std::string clean;
    for (const char *p = label; *p; p++)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F)
            clean += *p;
    std::snprintf(e.label, sizeof e.label, "%s", clean.c_str());
    // The cut may leave blanks at the end, which a load would trim away.
    pvs_netplay_trim(e.label);
}

ModerationEntry *find(const char *id)
{
    for (ModerationEntry &e : g_table.entries)
        if (std::strcmp(e.account_id, id) == 0)
            return &e;
    return nullptr;
}

// Adds an entry or, for an id already listed, updates it (a non-empty label
// replaces the stored one). False when the table is full.
bool upsert(const char *id, const char *label, int state)
{
    ModerationEntry *e = find(id);
    if (!e) {
        if (int(g_table.entries.size()) >= kMaxEntries)
            return false;
        g_table.entries.push_back(ModerationEntry{});
        e = &g_table.entries.back();
        std::snprintf(e->account_id, sizeof e->account_id, "%s", id);
    }
    if (label && label[0])
        set_label(*e, label);
    e->state = state;
    return true;
}

void load_line(char *line, int &section)
{
    size_t n = pvs_netplay_trim(line);
    if (n == 0 || line[0] == '#' || line[0] == ';')
        return;
    if (line[0] == '[') {
        section = std::strcmp(line, "[ignored]") == 0 ? 1 : std::strcmp(line, "[blocked]") == 0 ? 2 : 0;
        return;
    }
    if (section == 0)
        return;
    char *eq = std::strchr(line, '=');
    char empty[1] = "";
    char *label = empty;
    if (eq) {
        *eq = '\0';
        label = eq + 1;
    }
    pvs_netplay_trim(line);
    char *key = line;
    while (*key == ' ' || *key == '\t')
        key++;
    pvs_netplay_trim(label);
    if (!id_usable(key))
        return;
    upsert(key, label, section);
}

std::string file_text()
{
    std::string out = kHeader;
    const char *names[] = {"ignored", "blocked"};
    for (int state = 1; state <= 2; state++) {
        bool any = false;
        for (const ModerationEntry &e : g_table.entries)
            any = any || e.state == state;
        if (!any)
            continue;
        out += std::string("\n[") + names[state - 1] + "]\n";
        for (const ModerationEntry &e : g_table.entries)
            if (e.state == state)
                out += std::string(e.account_id) + " = " + e.label + "\n";
    }
    return out;
}

} // namespace

extern "C" {

size_t pvs_netplay_trim(char *line)
{
    if (!line)
        return 0;
    size_t start = 0;
    while (line[start] == ' ' || line[start] == '\t')
        start++;
    size_t n = std::strlen(line + start);
    std::memmove(line, line + start, n + 1);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r' || line[n - 1] == '\n'))
        line[--n] = '\0';
    return n;
}

void pvs_netplay_moderation_load(const char *folder)
{
    g_table.entries.clear();
    g_table.path = std::string(folder && folder[0] ? folder : ".") + "/moderation.ini";
    g_table.path_known = true;
    // A FIFO, a folder or a file far past the entries kept is not read.
    FILE *f = plat_open_bounded(g_table.path.c_str(), kMaxFileBytes, nullptr, nullptr);
    if (!f)
        return;
    char line[512];
    int section = 0;
    while (std::fgets(line, sizeof line, f) && int(g_table.entries.size()) < kMaxEntries) {
        // A line longer than the buffer: the rest is dropped, not read as a
        // line of its own.
        bool whole = std::strchr(line, '\n') != nullptr || std::feof(f);
        if (!whole) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        load_line(line, section);
    }
    std::fclose(f);
}

int pvs_netplay_moderation_save(void)
{
    if (!g_table.path_known)
        return -1;
    std::string text = file_text();
    if (!plat_replace_file(g_table.path.c_str(), text.data(), text.size())) {
        std::fprintf(stderr, "[launcher] moderation list: cannot write %s\n", g_table.path.c_str());
        return -1;
    }
    return 0;
}

void pvs_netplay_moderation_set(const char *account_id, const char *label, int state)
{
    if (!account_id || !account_id[0])
        return;
    if (state == 1 || state == 2) {
        if (!id_usable(account_id)) {
            std::fprintf(stderr, "[launcher] moderation list: account id refused\n");
            return;
        }
        if (!upsert(account_id, label, state))
            return;
    } else if (state == 0) {
        ModerationEntry *e = find(account_id);
        if (!e)
            return;
        *e = g_table.entries.back();
        g_table.entries.pop_back();
    } else {
        return;
    }
    pvs_netplay_moderation_save();
}

int pvs_netplay_moderation_count(void)
{
    return int(g_table.entries.size());
}

int pvs_netplay_moderation_entry(int index, char *id, size_t id_size, char *label, size_t label_size, int *state)
{
    if (index < 0 || index >= int(g_table.entries.size()))
        return 0;
    const ModerationEntry &e = g_table.entries[size_t(index)];
    if (id && id_size)
        std::snprintf(id, id_size, "%s", e.account_id);
    if (label && label_size)
        std::snprintf(label, label_size, "%s", e.label);
    if (state)
        *state = e.state;
    return 1;
}

int pvs_netplay_moderation_state(const char *account_id)
{
    if (!account_id || !account_id[0])
        return 0;
    const ModerationEntry *e = find(account_id);
    return e ? e->state : 0;
}

bool pvs_netplay_moderation_is_listed(const char *account_id)
{
    int s = pvs_netplay_moderation_state(account_id);
    return s == 1 || s == 2;
}

bool pvs_netplay_moderation_is_blocked(const char *account_id)
{
    return pvs_netplay_moderation_state(account_id) == 2;
}

bool pvs_netplay_counts_as_own(const char *self_account_id, int own_flag, const char *account_id)
{
    const bool has_account = account_id && account_id[0];
    if (has_account && self_account_id && self_account_id[0])
        return std::strcmp(account_id, self_account_id) == 0;
    return own_flag != 0 && !pvs_netplay_moderation_is_listed(account_id);
}

size_t pvs_netplay_moderation_blocked_ids(char *buffer, size_t size)
{
    size_t needed = 0, used = 0;
    bool full = false;
    if (buffer && size)
        buffer[0] = '\0';
    for (const ModerationEntry &e : g_table.entries) {
        if (e.state != 2)
            continue;
        size_t n = std::strlen(e.account_id);
        size_t sep = needed ? 1 : 0;
        needed += sep + n;
        if (full || !buffer || used + sep + n + 1 > size) {
            full = true;
            continue;
        }
        if (sep)
            buffer[used++] = ';';
        std::memcpy(buffer + used, e.account_id, n + 1);
        used += n;
    }
    return needed;
}

} // extern "C"
