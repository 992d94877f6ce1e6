// Runs the launcher with test hosts for the game section's runs.
//   section_probe msu1 <rom> <ips patch>
//       a SUPER NINTENDO host whose dump is the given ROM (by CRC-32) and
//       that offers the patch as its MSU-1 patch.
//   section_probe disc <artwork folder> <disc image>
//       a PLAYSTATION host with the artwork folder.
// Both start with the file chosen, keep no remembered paths and print
// "result=<action> out=[<file>]".
#include "launcher/launcher_hash.h"
#include "launcher/launcher_services.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "msu1") != 0 && std::strcmp(argv[1], "disc") != 0)) {
        std::fprintf(stderr, "usage: section_probe msu1 <rom> <patch> | disc <artwork> <image>\n");
        return 2;
    }
    bool disc = std::strcmp(argv[1], "disc") == 0;
    LauncherPrefs prefs{};
    LauncherHostConfig host{};
    host.title = "Probe Game";
    host.host_keeps_paths = 1;
    const char *start = argv[3];
    if (disc) {
        host.platform_name = "PLAYSTATION";
        host.media_word = "Disc";
        host.artwork_dir = argv[2];
    } else {
        host.platform_name = "SUPER NINTENDO";
        std::ifstream in(argv[2], std::ios::binary);
        std::string rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        host.expected_crc32 = crc32_update(rom.data(), rom.size());
        host.crc32_known = 1;
        host.msu1_offered = 1;
        host.msu1_patch_path = argv[3];
        start = argv[2];
    }
    char out[1024] = "";
    int r = run_window("Probe", &prefs, &host, ".", start, out, int(sizeof out));
    std::printf("result=%d out=[%s]\n", r, out);
    return 0;
}
