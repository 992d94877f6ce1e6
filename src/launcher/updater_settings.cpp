// "update.ini" beside the executable: the CheckOnStart switch (the
// launcher's extra setting) and where releases are published. Read and
// written line by line, keeping every line the updater does not own.
#include "launcher/updater.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/config/ini_lines.h"
#include "launcher/ini_lines.h"
#include "platform/posix/exe_paths.h"

namespace {

const char *const kSection = "Update";
constexpr int kDefaultTimeoutMs = 8000;
constexpr int kMinTimeoutMs = 100;
constexpr int kMaxTimeoutMs = 60000;

std::string trim(const std::string &s) { return ini_lines::trimmed(s, ini_lines::Trim::Space); }

bool equal_nocase(const std::string &a, const std::string &b)
{
    // Equal lengths are settled first, so one index serves both strings.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

// The value of key in [section] (names compared ignoring case); false when
// the file, the section or the key is missing.
bool ini_get(const std::vector<std::string> &lines, const std::string &section, const std::string &key,
             std::string &value)
{
    bool inside = false;
    for (const std::string &raw : lines) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // close - 1 is the length between the brackets: in "[Update]" close is 7 and six
            // characters are taken. A header without "]" matches no section, so the keys below it
            // are passed over.
            inside = close != std::string::npos && equal_nocase(trim(line.substr(1, close - 1)), section);
            continue;
        }
        // The line is split at its first "=", so the value itself may contain more of them. The
        // first matching key wins, and value is left untouched when none matches.
        size_t eq = line.find('=');
        if (inside && eq != std::string::npos && equal_nocase(trim(line.substr(0, eq)), key)) {
            value = trim(line.substr(eq + 1));
            return true;
        }
    }
    return false;
}

bool load_lines(std::vector<std::string> &lines)
{
    char path[UPDATER_PATH_MAX];
    return updater_ini_path(path, (int)sizeof path) && pvs_ini::read_lines(path, lines);
}

// Reads the leading integer as the private-profile reader does: digits after
// an optional sign, 0 when there are none.
int leading_int(const std::string &text, int fallback)
{
    // strtol sets errno only on an error, so an old value must be cleared first. "12abc" gives 12
    // and "abc" gives 0; fallback is used only for a number outside the int range.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return fallback;
    return (int)v;
}

void copy_cut(const std::string &text, char *out, size_t size)
{
    // size must be at least 1, or size - 1 would wrap around.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// An address the query and the download may use: http or https, no blanks
// or quotes, ending in "/" so a prefix test compares whole path segments.
std::string address(const std::vector<std::string> &lines, const char *key)
{
    std::string v;
    if (!ini_get(lines, kSection, key, v) || v.empty())
        return "";
    if (v.rfind("https://", 0) != 0 && v.rfind("http://", 0) != 0)
        return "";
    for (char c : v)
        if (std::isspace((unsigned char)c) || c == '"' || (unsigned char)c < 0x20)
            return "";
    // The added slash can lengthen the value by one, so updater_settings_load measures the
    // returned text rather than the line in the file.
    if (v.back() != '/')
        v += '/';
    return v;
}

// "owner/name" made of name characters only.
bool repository_ok(const std::string &repo)
{
    size_t slash = repo.find('/');
    // Exactly one slash with text on both sides is accepted: "a/b" passes, while "/b", "a/" and
    // "a/b/c" do not. ".." is refused because the name becomes part of the query's path.
    if (slash == std::string::npos || slash == 0 || slash + 1 == repo.size() ||
        repo.find('/', slash + 1) != std::string::npos || repo.find("..") != std::string::npos)
        return false;
    for (char c : repo)
        if (!std::isalnum((unsigned char)c) && c != '-' && c != '_' && c != '.' && c != '/')
            return false;
    return true;
}

} // namespace

extern "C" {

bool updater_ini_path(char *out, int size)
{
    return out && size > 0 && desktop_exe_relative_path("update.ini", out, (size_t)size);
}

int updater_get_check_on_start(void)
{
    std::vector<std::string> lines;
    // The check is on unless the file says otherwise: lines that cannot be loaded or a missing key
    // give 1. A value without digits, such as "no", reads as 0 and turns it off.
    if (!load_lines(lines))
        return 1;
    std::string value;
    if (!ini_get(lines, kSection, "CheckOnStart", value))
        return 1;
    return leading_int(value, 1);
}

int updater_set_check_on_start(int on)
{
    char path[UPDATER_PATH_MAX];
    std::vector<std::string> lines;
    if (!updater_ini_path(path, (int)sizeof path)) {
        std::fprintf(stderr, "[update] the program's folder is unknown; update.ini is unchanged\n");
        return 0;
    }
    // Unlike the getter, this must stop when reading fails: writing back an incomplete list would
    // lose the lines the updater does not own.
    if (!pvs_ini::read_lines(path, lines)) {
        std::fprintf(stderr, "[update] could not read %s; it is unchanged\n", path);
        return 0;
    }
    // Whatever non-zero value on has, "1" is stored.
    pvs_ini::set(lines, kSection, "CheckOnStart", on ? "1" : "0");
    if (!pvs_ini::write_lines(path, lines)) {
        std::fprintf(stderr, "[update] could not write %s\n", path);
        return 0;
    }
    return 1;
}

bool updater_settings_load(UpdaterSettings *s)
{
    if (!s)
        return false;
    // Defaults are in place before the file is read, so after a failed load the strings for the
    // addresses and the repository are empty, not undefined.
    std::memset(s, 0, sizeof *s);
    s->timeout_ms = kDefaultTimeoutMs;
    copy_cut("-linux-x64.zip", s->asset_suffix, sizeof s->asset_suffix);
    std::vector<std::string> lines;
    if (!load_lines(lines))
        return false;
    std::string service = address(lines, "ServiceAddress");
    std::string download = address(lines, "DownloadAddress");
    std::string repo, suffix, timeout;
    // The result needs no test: a missing key leaves repo empty, and repository_ok refuses that
    // for want of a slash.
    ini_get(lines, kSection, "Repository", repo);
    // A suffix that is too long is ignored, not cut, because a shortened one would match other
    // names. One with a quote could never match, since the JSON reader ends a value there.
    if (ini_get(lines, kSection, "AssetSuffix", suffix) && !suffix.empty() && suffix.size() < sizeof s->asset_suffix &&
        suffix.find('"') == std::string::npos)
        copy_cut(suffix, s->asset_suffix, sizeof s->asset_suffix);
    if (ini_get(lines, kSection, "QueryTimeoutMs", timeout)) {
        // The limit is held between 100 and 60,000: "50" becomes 100 and "90000" becomes 60,000.
        // Text without digits reads as 0 and so also becomes 100, while a number too large for int
        // gives the default.
        int ms = leading_int(timeout, kDefaultTimeoutMs);
        s->timeout_ms = ms < kMinTimeoutMs ? kMinTimeoutMs : ms > kMaxTimeoutMs ? kMaxTimeoutMs : ms;
    }
    // All three are checked before one is copied, so a failed load fills none of them. An
    // oversized address is refused because a cut one would point elsewhere.
    if (service.empty() || download.empty() || !repository_ok(repo) || service.size() >= sizeof s->service ||
        download.size() >= sizeof s->download || repo.size() >= sizeof s->repository)
        return false;
    copy_cut(service, s->service, sizeof s->service);
    copy_cut(download, s->download, sizeof s->download);
    copy_cut(repo, s->repository, sizeof s->repository);
    return true;
}

} // extern "C"
