/* Installs one package archive through the mod runtime's provider table, as
 * the launcher's Install button does, and prints what happened; the mod
 * tests run it as a child to measure its time and peak memory.
 * usage: mods_install_probe <mods folder> <archive>
 * exit 0 "installed", 1 "refused: <reason>", 2 the runtime did not start. */
#include <stdio.h>

#include "mods/mod_runtime.h"

static const char kTarget[] = "quorvex-usa";
static const char kStockSha[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <mods folder> <archive>\n", argv[0]);
        return 2;
    }
    if (!snes_mod_runtime_initialize_c(argv[1], kTarget, kStockSha)) {
        printf("initialise failed: %s\n", snes_mod_runtime_last_error_c());
        return 2;
    }
    const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
    if (t->install(t->context, argv[2])) {
        printf("installed\n");
        return 0;
    }
    printf("refused: %s\n", t->error(t->context));
    return 1;
}
