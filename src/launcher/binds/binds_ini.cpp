// The line-preserving INI setter and the small file and text helpers of the
// binding stores.
#include "launcher/binds/binds.h"
#include "launcher/binds/binds_internal.h"

#include "host/config/config_text.h"
#include "platform/posix/file_replace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxLine = 767;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(const std::string &s, size_t i = 0)
{
    while (i < s.size() && is_blank(s[i]))
        i++;
    return i;
}

bool starts_nocase(const std::string &s, size_t at, const char *word, size_t len)
{
    if (s.size() - at < len)
        return false;
    for (size_t i = 0; i < len; i++)
        if (std::tolower((unsigned char)s[at + i]) != std::tolower((unsigned char)word[i]))
            return false;
    return true;
}

std::vector<std::string> split_lines(const char *text, size_t size)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < size) {
        const char *nl = static_cast<const char *>(std::memchr(text + pos, '\n', size - pos));
        size_t end = nl ? size_t(nl - text) : size;
        std::string line(text + pos, end - pos);
        if (nl && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (nl || !line.empty())
            lines.push_back(line);
        pos = nl ? end + 1 : size;
    }
    return lines;
}

bool is_header(const std::string &line)
{
    size_t i = skip_blanks(line);
    return i < line.size() && line[i] == '[';
}

bool header_is(const std::string &line, const char *section)
{
    size_t i = skip_blanks(line);
    if (i >= line.size() || line[i] != '[')
        return false;
    size_t close = line.find(']', i + 1);
    size_t len = (close == std::string::npos ? line.size() : close) - (i + 1);
    return len == std::strlen(section) && starts_nocase(line, i + 1, section, len);
}

// The line sets the key: the key at the given position, then optional blanks
// and tabs, then "=".
bool sets_key_at(const std::string &line, size_t at, const char *key)
{
    size_t len = std::strlen(key);
    if (!starts_nocase(line, at, key, len))
        return false;
    size_t i = skip_blanks(line, at + len);
    return i < line.size() && line[i] == '=';
}

bool sets_key(const std::string &line, const char *key)
{
    size_t i = skip_blanks(line);
    return i < line.size() && line[i] != '#' && sets_key_at(line, i, key);
}

bool comment_sets_key(const std::string &line, const char *key)
{
    size_t i = skip_blanks(line);
    if (i >= line.size() || line[i] != '#')
        return false;
    return sets_key_at(line, skip_blanks(line, i + 1), key);
}

// Control characters would break the line (a line feed would even start a
// section of its own): they are dropped before anything is written.
std::string printable(const char *s)
{
    std::string out;
    for (; s && *s; s++)
        if ((unsigned char)*s >= 0x20 && *s != 0x7f)
            out += *s;
    return out;
}

size_t body_end(const std::vector<std::string> &lines, size_t header)
{
    size_t i = header + 1;
    while (i < lines.size() && !is_header(lines[i]))
        i++;
    return i;
}

void place_line(std::vector<std::string> &lines, const char *section, const char *key, const std::string &line)
{
    size_t header = 0;
    while (header < lines.size() && !header_is(lines[header], section))
        header++;
    if (header == lines.size()) {
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(line);
        return;
    }
    size_t end = body_end(lines, header);
    for (size_t i = header + 1; i < end; i++)
        if (sets_key(lines[i], key)) {
            lines[i] = line;
            return;
        }
    for (size_t i = header + 1; i < end; i++)
        if (comment_sets_key(lines[i], key)) {
            lines[i] = line;
            return;
        }
    size_t last = header;
    for (size_t i = header + 1; i < end; i++)
        if (skip_blanks(lines[i]) < lines[i].size())
            last = i;
    lines.insert(lines.begin() + long(last) + 1, line);
}

// Readers act on every line of a repeated key (or take the last one), so a
// later copy of the setting, in the same body or in a repeated section, gets
// the new value too.
void update_duplicates(std::vector<std::string> &lines, const char *section, const char *key,
                       const std::string &line)
{
    bool inside = false;
    for (auto &l : lines) {
        if (is_header(l))
            inside = header_is(l, section);
        else if (inside && sets_key(l, key))
            l = line;
    }
}

} // namespace

extern "C" {

char *pvs_binds_read_file(const char *path, size_t *out_length)
{
    size_t size = 0;
    char *text = path ? text_read_whole_file(path, &size) : nullptr;
    if (out_length)
        *out_length = text ? size : 0;
    return text;
}

char *pvs_binds_trim(char *text)
{
    if (!text)
        return text;
    while (is_blank(*text))
        text++;
    size_t len = std::strlen(text);
    while (len > 0 && (is_blank(text[len - 1]) || text[len - 1] == '\r' || text[len - 1] == '\n'))
        text[--len] = '\0';
    return text;
}

int pvs_binds_ini_set(const char *path, const char *section, const char *key, const char *value)
{
    if (!path || !section || !key || !*key)
        return 0;
    try {
        size_t size = 0;
        char *text = pvs_binds_read_file(path, &size);
        std::vector<std::string> lines = text ? split_lines(text, size) : std::vector<std::string>();
        std::free(text);
        std::string line = printable(key) + " = " + printable(value);
        if (line.size() > kMaxLine)
            line.resize(kMaxLine);
        place_line(lines, section, key, line);
        update_duplicates(lines, section, key, line);
        std::string out;
        for (const auto &l : lines)
            out += l + "\n";
        if (!plat_replace_file(path, out.data(), out.size())) {
            std::fprintf(stderr, "[Binds] Could not write %s\n", path);
            return 0;
        }
        return 1;
    } catch (...) {
        std::fprintf(stderr, "[Binds] Could not update %s\n", path);
        return 0;
    }
}

void pvs_binds_sibling_path(const char *base, const char *file_name, char *out, int size)
{
    if (!out || size <= 0)
        return;
    out[0] = '\0';
    if (!file_name || !*file_name)
        return;
    std::string result = file_name;
    if (base) {
        const char *sep = nullptr;
        for (const char *c = base; *c; c++)
            if (*c == '/' || *c == '\\')
                sep = c;
        if (sep)
            result = std::string(base, size_t(sep - base) + 1) + file_name;
    }
    text_copy(out, size_t(size), result.c_str());
}

int pvs_binds_equals_nocase(const char *text, int length, const char *string)
{
    if (!text || !string || length < 0 || std::strlen(string) != size_t(length))
        return 0;
    for (int i = 0; i < length; i++)
        if (std::tolower((unsigned char)text[i]) != std::tolower((unsigned char)string[i]))
            return 0;
    return 1;
}

} // extern "C"

bool pvs_binds_walk_section(const char *path, const char *section,
                            const std::function<bool(char *key, char *value)> &fn)
{
    char *text = pvs_binds_read_file(path, nullptr);
    if (!text)
        return false;
    bool inside = false;
    char *cursor = text;
    for (char *raw; (raw = text_next_line(&cursor)) != nullptr;) {
        char *line = pvs_binds_trim(raw);
        if (!*line || *line == '#' || *line == ';')
            continue;
        if (*line == '[') {
            char *close = std::strchr(line, ']');
            size_t len = close ? size_t(close - line - 1) : std::strlen(line + 1);
            inside = pvs_binds_equals_nocase(line + 1, int(len), section);
            continue;
        }
        char *eq = std::strchr(line, '=');
        if (!inside || !eq)
            continue;
        *eq = '\0';
        if (!fn(pvs_binds_trim(line), pvs_binds_trim(eq + 1)))
            break;
    }
    std::free(text);
    return true;
}
