// A match negotiated by another process: RECOMP_NETPLAY_LAUNCH names its
// launch record. The launcher hands the record to the netplay provider,
// takes the session, prepares the mods and launches without a window, or
// refuses and quits; either way the other process reads the answer in
// "<record>.status".
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"

#include "launcher/launcher_services.h"
#include "mods/mod_runtime.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using NP = NetplayProvider;

namespace {

constexpr long kMaxRecord = 4L * 1024 * 1024;
const char kVariable[] = "RECOMP_NETPLAY_LAUNCH";

// Length of the valid UTF-8 sequence at s (n bytes left), 0 when invalid.
size_t utf8_sequence(const unsigned char *s, size_t n)
{
    unsigned char c = s[0];
    size_t len;
    unsigned min;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, min = 0x10000;
    else
        return 0;
    if (len > n)
        return 0;
    unsigned cp = c & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// The reason as a JSON string body: control bytes become blanks, '"' and '\'
// are escaped, and bytes that are not UTF-8 become U+FFFD so the file stays
// valid JSON.
std::string json_reason(const char *reason)
{
    std::string out;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(reason ? reason : "");
    size_t n = std::strlen(reinterpret_cast<const char *>(s));
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c < 0x20) {
            out += ' ';
            i++;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            i++;
        } else if (size_t len = utf8_sequence(s + i, n - i)) {
            out.append(reinterpret_cast<const char *>(s + i), len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i++;
        }
    }
    return out;
}

// Reads the whole record; an empty text and a reason when it cannot.
bool read_record(const std::string &path, std::string &text, std::string &why)
{
    // A FIFO or a folder at the name is refused without waiting on it.
    PlatOpenRefusal refusal = kPlatOpen_Ok;
    if (!plat_read_regular_string(path.c_str(), uint64_t(kMaxRecord), text, &refusal)) {
        why = refusal == kPlatOpen_TooLarge ? "the launch record " + path + " is empty or too large"
              : refusal == kPlatOpen_Missing ? "cannot read the launch record " + path
                                             : "cannot read the launch record " + path + " (" +
                                                   plat_refusal_string(refusal, errno) + ")";
        return false;
    }
    if (text.empty()) {
        why = "the launch record " + path + " is empty or too large";
        return false;
    }
    return true;
}

// Everything after the record is read: the provider, the session, the mods.
bool settle(const NetplayProvider *np, const LauncherHostConfig *h, const std::string &record, const char *start,
            NetplaySession &session, std::string &why)
{
    char error[512] = "";
    if (np->accept_launch_record(np->context, record.c_str(), error, int32_t(sizeof error)) != 0) {
        error[sizeof error - 1] = '\0';
        why = error[0] ? error : "the game refused the launch record";
        return false;
    }
    if (!np->session_get(np->context, &session) || !session.valid) {
        std::string e = pvs_np::text(np, &NP::last_error);
        why = "the game could not settle the match" + (e.empty() ? std::string() : ": " + e);
        return false;
    }
    const ModProviderTable *mp = h->mod_provider;
    if (mp && mp->prepare_match && !mp->prepare_match(mp->context, start)) {
        why = "the game's mods could not be cleared for the match";
        return false;
    }
    return true;
}

} // namespace

extern "C" void pvs_netplay_write_status(const char *record_path, int ok, const char *reason)
{
    if (!record_path || !record_path[0])
        return;
    std::string path = std::string(record_path) + ".status";
    std::string text = ok ? std::string("{\"ok\":true}\n")
                          : "{\"ok\":false,\"why\":\"" + json_reason(reason) + "\"}\n";
    plat_replace_file(path.c_str(), text.data(), text.size());
}

extern "C" int pvs_netplay_handoff(LauncherPrefs *prefs, const LauncherHostConfig *host_config,
                                   const char *start_file, char *out_path, int out_capacity, int *result)
{
    const char *value = plat_env_switch(kVariable);
    if (!value || !value[0])
        return 0;
    std::string path(value, strnlen(value, 1023));
    setenv(kVariable, "", 1);
    if (result)
        *result = LAUNCHER_ACTION_QUIT;

    const NetplayProvider *np = host_config ? host_config->netplay_provider : nullptr;
    const char *start = start_file ? start_file : "";
    std::string why, record;
    NetplaySession session{};
    bool ok = false;
    if (!np || !np->accept_launch_record || !np->session_get)
        why = "this build of the game cannot start a match it did not negotiate itself; update the game";
    else if (read_record(path, record, why))
        ok = settle(np, host_config, record, start, session, why);
    std::string().swap(record);
    if (why.size() > 511)
        why.resize(511);

    if (!ok) {
        std::fprintf(stderr, "netplay handoff: %s\n", why.c_str());
        pvs_netplay_write_status(path.c_str(), 0, why.c_str());
        return 1;
    }
    pvs_np::run(np, &NP::session_release);
    if (prefs)
        std::memcpy(&prefs->netplay_session, &session, sizeof session);
    if (out_path && out_capacity > 0)
        std::snprintf(out_path, size_t(out_capacity), "%s", start);
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", path.c_str(), unsigned(session.session_id),
                 int(session.slot));
    pvs_netplay_write_status(path.c_str(), 1, nullptr);
    if (result)
        *result = LAUNCHER_ACTION_LAUNCH;
    return 1;
}
