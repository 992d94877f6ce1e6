// The latest-release query of the title's repository: version numbers, the
// plain JSON string reader, the tag and archive checks, and the curl run
// into a private temporary folder cut at the settings' limit.
#include "launcher/path_util.h"
#include "launcher/updater.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "launcher/json_scan.h"
#include "launcher/updater_internal.h"
#include "platform/posix/process_run.h"

namespace {

constexpr size_t kAnswerMax = 262143;
const char *const kUserAgent = "User-Agent: QuorvexOrvane-updater";

bool ends_with(const std::string &s, const std::string &tail)
{
    // The length test must come first: with a longer tail the unsigned subtraction would wrap
    // around.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The archive's published digest: the "digest" of the asset object that
// holds the address, "sha256:" and 64 hex digits; empty when absent.
std::string asset_sha256(const std::string &answer, size_t at)
{
    // The search is limited to the object around position at, so the digest of another asset in
    // the same release is not picked up.
    std::string object = pvs_json::enclosing_object(answer, at);
    char digest[128];
    const char *end = nullptr;
    if (object.empty() || !updater_json_string_value(object.c_str(), "digest", digest, (int)sizeof digest, &end))
        return "";
    std::string value = digest;
    // "sha256:" is 7 characters, so a full value has exactly 71. A value too long for digest
    // arrives cut to 127 characters and fails this test as well.
    if (value.rfind("sha256:", 0) != 0 || value.size() != 7 + 64)
        return "";
    std::string hex = value.substr(7);
    for (char &c : hex) {
        if (!std::isxdigit((unsigned char)c))
            return "";
        c = (char)std::tolower((unsigned char)c);
    }
    return hex;
}

using pvs_path::read_head;

// Why the last answer was refused (see updater_last_refusal).
std::string g_refusal;

// A value from the answer as it may be printed: at most 80 bytes, bytes
// other than printable ASCII as \xNN.
std::string shown(const char *value)
{
    std::string out;
    for (size_t i = 0; value[i] && i < 80; i++) {
        unsigned char c = (unsigned char)value[i];
        // The backslash is escaped too, as \x5C, so a "\x" in the output is unmistakably an
        // escape. A line feed becomes \x0A and cannot start a new log line.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Runs the query; true with the answer when curl ended with 0 in time.
bool query(const UpdaterSettings &s, std::string &answer)
{
    char curl[UPDATER_PATH_MAX];
    std::string folder;
    // curl is looked up first, so no folder is made when it is missing.
    if (!plat_find_in_path("curl", curl, sizeof curl) || !pvs_update::make_private_folder(folder))
        return false;
    std::string file = folder + "/latest-release.json";
    // The service address already ends in "/", so "repos/" follows without a separator.
    std::string address = std::string(s.service) + "repos/" + s.repository + "/releases/latest";
    // --fail turns an HTTP error into a non-zero exit, so an error page is not read as a release.
    // curl's own limit of 6 seconds applies beside timeout_ms, and the shorter one decides.
    const char *argv[] = {curl, "-s", "-L", "--fail", "--connect-timeout", "3", "--max-time", "6",
                          "-H", "Accept: application/vnd.github+json", "-H", kUserAgent,
                          "-o", file.c_str(), address.c_str(), nullptr};
    int rc = plat_run_wait(argv, nullptr, s.timeout_ms);
    // The answer must be read before the folder is removed, since the file lies in it. The removal
    // runs for a failed query as well.
    if (rc == 0)
        answer = read_head(file, kAnswerMax);
    pvs_update::remove_private_folder(folder);
    return rc == 0;
}

} // namespace

extern "C" {

// "v1.2.3" gives 1002003 and "1.2" gives 1002000. Text after the numbers is ignored, so
// "1.2.3-rc1" equals "1.2.3". Results order correctly while minor and patch stay below 1,000.
int updater_parse_version(const char *text)
{
    if (!text)
        return 0;
    if (*text == 'v' || *text == 'V')
        text++;
    int major = 0, minor = 0, patch = 0;
    int got = std::sscanf(text, "%d.%d.%d", &major, &minor, &patch);
    if (got < 3)
        patch = 0;
    if (got < 2 || major < 0 || minor < 0 || patch < 0)
        return 0;
    // The sum is formed in long long because int could overflow: major 2148 gives 2,148,000,000,
    // above INT_MAX, and is returned as 0 like an unreadable version.
    long long value = (long long)major * 1000000 + (long long)minor * 1000 + patch;
    return value > INT_MAX ? 0 : (int)value;
}

bool updater_json_string_value(const char *text, const char *key, char *out, int size, const char **end)
{
    if (end)
        *end = nullptr;
    if (!out || size <= 0)
        return false;
    out[0] = '\0';
    if (!text || !key)
        return false;
    std::string quoted = std::string("\"") + key + "\"";
    const char *at = std::strstr(text, quoted.c_str());
    if (!at)
        return false;
    // This is a text scan, not a JSON parse: the first quote after the key is taken as the start
    // of the value, whatever stands between them.
    const char *open = std::strchr(at + quoted.size(), '"');
    if (!open)
        return false;
    const char *p = open + 1;
    int n = 0;
    // Stops at the closing quote, at the end of the text or when out is full. *end tells these
    // apart: callers accept a value only if it points to a quote, which proves the value was not
    // cut.
    while (*p && *p != '"' && n < size - 1)
        out[n++] = *p++;
    out[n] = '\0';
    if (end)
        *end = p;
    return n > 0;
}

bool updater_tag_acceptable(const char *tag)
{
    // The limit of 63 leaves room for the terminator in a buffer of UPDATER_VERSION_MAX.
    if (!tag || !tag[0] || std::strlen(tag) > 63 || std::strstr(tag, ".."))
        return false;
    for (const char *c = tag; *c; c++)
        if (!std::isalnum((unsigned char)*c) && *c != '.' && *c != '_' && *c != '-')
            return false;
    return true;
}

bool updater_read_release(const char *answer, const UpdaterSettings *s, char version[UPDATER_VERSION_MAX],
                          char *url, int url_size, char sha256[UPDATER_SHA256_MAX])
{
    // Both outputs are emptied before the arguments are checked, so even a refused call leaves
    // readable strings.
    if (version)
        version[0] = '\0';
    if (sha256)
        sha256[0] = '\0';
    if (!answer || !s || !version || !url || url_size <= 0 || !sha256)
        return false;
    url[0] = '\0';
    g_refusal.clear();
    const char *end = nullptr;
    // One byte larger than version, so a 64-character tag is read whole and then refused by
    // updater_tag_acceptable; a longer one is cut and fails the quote test below.
    char tag[UPDATER_VERSION_MAX + 1];
    if (!updater_json_string_value(answer, "tag_name", tag, (int)sizeof tag, &end) || !end || *end != '"') {
        g_refusal = tag[0] ? "its tag \"" + shown(tag) + "...\" is longer than a release tag may be"
                           : "it names no release tag";
        return false;
    }
    if (!updater_tag_acceptable(tag)) {
        g_refusal = "its tag \"" + shown(tag) + "\" is not one this program takes (letters, digits, '.', '_' and '-', "
                    "no \"..\")";
        return false;
    }
    const std::string text = answer;
    const std::string key = "\"browser_download_url\"";
    // text is a copy of answer, so a position in one is valid in the other. Each round resumes
    // behind the key just examined, and an unsuitable asset only moves the search on.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
        std::string value(UPDATER_URL_MAX + 1, '\0');
        if (!updater_json_string_value(answer + at, "browser_download_url", value.data(), (int)value.size(), &end) ||
            !end || *end != '"')
            continue;
        value.resize(std::strlen(value.c_str()));
        // The length must stay below url_size to leave room for the terminator.
        if (value.size() <= 16 || value.size() >= (size_t)url_size || !ends_with(value, s->asset_suffix) ||
            value.rfind(s->download, 0) != 0)
            continue;
        std::memcpy(url, value.c_str(), value.size() + 1);
        std::string digest = asset_sha256(text, at);
        // The digest is either empty or 64 characters, so it fits sha256 with its terminator. An
        // empty one still returns true here; updater_check_on_start then declines to offer the
        // update.
        std::memcpy(sha256, digest.c_str(), digest.size() + 1);
        std::memcpy(version, tag, std::strlen(tag) + 1);
        return true;
    }
    g_refusal = std::string("release ") + tag + " offers no archive ending in \"" + shown(s->asset_suffix) +
                "\" under " + shown(s->download);
    return false;
}

// The pointer refers to shared text that the next fetch or read changes, so use or copy it before
// then.
const char *updater_last_refusal(void) { return g_refusal.c_str(); }

bool updater_fetch_latest_release(char version[UPDATER_VERSION_MAX], char *url, int url_size,
                                  char sha256[UPDATER_SHA256_MAX])
{
    UpdaterSettings s;
    std::string answer;
    // Cleared before the query, so a failed query does not show the refusal of an earlier answer;
    // the start-up check takes an empty text to mean that no information came.
    g_refusal.clear();
    if (!updater_settings_load(&s) || !query(s, answer))
        return false;
    return updater_read_release(answer.c_str(), &s, version, url, url_size, sha256);
}

} // extern "C"
