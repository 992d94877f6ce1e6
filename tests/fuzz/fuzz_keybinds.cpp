// libFuzzer target: the keybinds.ini reader. Built by scripts/fuzz.sh, not
// by the unit tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include "host/input/input.h"
}

extern "C" void desktop_fatal(const char *message)
{
    fprintf(stderr, "fatal: %s\n", message);
    abort();
}

namespace {

std::string g_dir;

void remove_folder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

} // namespace

// Run with -close_fd_mask=3 (scripts/fuzz.sh does): every input prints.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/orvane-fuzz-keybinds-XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    g_dir = tmpl;
    atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // keybinds.ini lies beside the program: "<folder>/game" reads
    // "<folder>/keybinds.ini".
    const std::string file = g_dir + "/keybinds.ini";
    FILE *f = fopen(file.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        abort();
    keybinds_load((g_dir + "/game").c_str());
    for (int p = 1; p <= 8; p++)
        for (int a = 0; a < 12; a++) {
            int k = keybinds_get(p, a);
            if (k < 0 || k >= 512)
                abort();
        }
    return 0;
}
