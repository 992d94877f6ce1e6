// Runs the launcher with a PLAYSTATION test host for the BIOS popups and the
// disc checklist:
//   bios_probe <stored BIOS path or ""> <disc image> [generate] [netplay] [tracks]
// The BIOS probe judges a file by its name: "retail..." is a retail BIOS
// the build does not contain, "junk..." is no BIOS, anything else is
// usable. "generate" offers a code generator (which only fails), "netplay"
// makes netplay available with an empty provider, "tracks" adds a disc
// probe whose track layout is not accepted. Paths are remembered in the
// current folder. Prints "result=<action> bios=[<path>]".
#include "launcher/bios_choice.h"
#include "launcher/launcher_services.h"
#include "launcher/netplay/netplay_provider.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string base_name(const char *path)
{
    std::string s = path ? path : "";
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

int bios_probe(const char *path, void *out)
{
    BiosProbeResult *r = static_cast<BiosProbeResult *>(out);
    std::string name = base_name(path);
    if (name.rfind("retail", 0) == 0) {
        r->needs_prepare = 1;
    } else if (name.rfind("junk", 0) != 0) {
        r->usable = 1;
    }
    return 1;
}

int disc_probe(const char *, DiscIdentity *d)
{
    std::snprintf(d->serial, sizeof d->serial, "SLUS-00417");
    std::snprintf(d->region, sizeof d->region, "NTSC-U");
    d->header_ok = 1;
    d->verdict = 2;
    d->track_count = 3;
    d->tracks_ok = 0;
    d->sbi_state = 1;
    std::snprintf(d->note, sizeof d->note, "Track 3 differs from the known layout; netplay needs the exact dump.");
    return 1;
}

int failing_generate(const char *, char *, int, char *message, int size, LauncherProgressFn, void *)
{
    std::snprintf(message, size_t(size), "The test generator does nothing.");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bios_probe <bios> <disc image> [generate] [netplay] [tracks]\n");
        return 2;
    }
    LauncherPrefs prefs{};
    LauncherHostConfig host{};
    static NetplayProvider provider{};
    host.title = "Probe Game";
    host.platform_name = "PLAYSTATION";
    host.media_word = "Disc";
    host.bios_offered = 1;
    host.bios_probe = bios_probe;
    host.codegen_offered = 1;
    std::snprintf(prefs.bios_path, sizeof prefs.bios_path, "%s", argv[1]);
    for (int i = 3; i < argc; i++) {
        std::string opt = argv[i];
        if (opt == "generate") {
            host.generate_cb = failing_generate;
        } else if (opt == "netplay") {
            host.netplay_enabled = 1;
            host.netplay_provider = &provider;
        } else if (opt == "tracks") {
            host.disc_probe = disc_probe;
        } else {
            std::fprintf(stderr, "unknown option: %s\n", argv[i]);
            return 2;
        }
    }
    char out[1024] = "";
    int r = run_window("Probe", &prefs, &host, ".", argv[2], out, int(sizeof out));
    std::printf("result=%d bios=[%s]\n", r, prefs.bios_path);
    return 0;
}
