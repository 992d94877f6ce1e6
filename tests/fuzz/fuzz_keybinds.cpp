// libFuzzer target: the keybinds.ini reader. Built by scripts/fuzz.sh, not
// by the unit tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" {
#include "host/input/input.h"
}

extern "C" void desktop_fatal(const char *message)
{
    fprintf(stderr, "fatal: %s\n", message);
    abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/orvane-fuzz-keybinds-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
        abort();
    if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen("keybinds.ini", "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        abort();
    keybinds_load("game");
    for (int p = 1; p <= 8; p++)
        for (int a = 0; a < 12; a++) {
            int k = keybinds_get(p, a);
            if (k < 0 || k >= 512)
                abort();
        }
    return 0;
}
