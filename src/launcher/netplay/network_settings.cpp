// "saves/netplay/network settings": the lobby server URL and the address and
// port this machine hosts on, kept between runs.
#include "launcher/netplay/netplay.h"
#include "launcher/netplay/netplay_call.h"

#include "launcher/model_internal.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kFolder[] = "saves";
const char kSubfolder[] = "saves/netplay";
const char kPath[] = "saves/netplay/network settings";
constexpr uint64_t kMaxSettingsBytes = 65536;

void apply_line(LauncherModel *m, char *line)
{
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
    char *eq = std::strchr(line, '=');
    if (!eq)
        return;
    *eq = '\0';
    const char *key = line, *value = eq + 1;
    if (!value[0])
        return;
    if (std::strcmp(key, "lobby_url") == 0) {
        pvs_copy_text(m->lobby_url, sizeof m->lobby_url, value);
    } else if (std::strcmp(key, "preferred_ip") == 0) {
        pvs_copy_text(m->lan_ip, sizeof m->lan_ip, value);
        pvs_copy_text(m->advertised_ip, sizeof m->advertised_ip, value);
    } else if (std::strcmp(key, "preferred_port") == 0) {
        pvs_copy_text(m->preferred_port, sizeof m->preferred_port, value);
    }
}

} // namespace

extern "C" void pvs_netplay_network_settings_load(LauncherModel *m)
{
    if (!m)
        return;
    // A few short lines: a FIFO, a folder or a file far larger is not read.
    FILE *f = plat_open_bounded(kPath, kMaxSettingsBytes, nullptr, nullptr);
    if (!f)
        return;
    char line[320];
    while (std::fgets(line, sizeof line, f)) {
        // The rest of an over-long line is dropped, not read as a line.
        if (!std::strchr(line, '\n') && !std::feof(f)) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        apply_line(m, line);
    }
    std::fclose(f);
    if (m->lobby_url[0] && m->netplay_available)
        pvs_np::run(m->netplay_provider, &NetplayProvider::set_lobby_url, m->lobby_url);
}

extern "C" void pvs_netplay_network_settings_save(LauncherModel *m)
{
    if (!m)
        return;
    mkdir(kFolder, 0777);
    mkdir(kSubfolder, 0777);
    // Values are written on one line each: a line break inside a value would
    // make a line of its own on the next load.
    auto one_line = [](const char *s) {
        std::string v = s;
        v = v.substr(0, v.find_first_of("\r\n"));
        return v;
    };
    const char *ip = m->advertised_ip[0] ? m->advertised_ip : m->lan_ip;
    std::string text = "lobby_url=" + one_line(m->lobby_url) + "\npreferred_ip=" + one_line(ip) +
                       "\npreferred_port=" + one_line(m->preferred_port) + "\n";
    plat_replace_file(kPath, text.data(), text.size());
}
