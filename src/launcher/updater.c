/* The start-up check: an installed release asks for the latest release of
 * its repository and, when it is newer and the user agrees, hands over to
 * the update script and ends. Every failure before that lets the game start
 * as usual. */
#include "launcher/updater.h"

#include <stdio.h>
#include <stdlib.h>

void updater_check_on_start(const char *version)
{
    int installed = updater_parse_version(version);
    if (installed == 0)
        return;
    if (updater_get_check_on_start() == 0)
        return;
    char root[UPDATER_PATH_MAX];
    if (updater_find_install_root(root, (int)sizeof root) != 1)
        return;
    UpdaterSettings settings;
    if (!updater_settings_load(&settings))
        return;
    char latest[UPDATER_VERSION_MAX], url[UPDATER_URL_MAX], sha256[UPDATER_SHA256_MAX];
    if (!updater_fetch_latest_release(latest, url, (int)sizeof url, sha256)) {
        fputs("[update] no release information (offline?)\n", stderr);
        fflush(stderr);
        return;
    }
    fprintf(stderr, "[update] installed %s, latest %s\n", version, latest);
    fflush(stderr);
    if (installed >= updater_parse_version(latest))
        return;
    if (!updater_ask(latest, version))
        return;
    if (updater_start_script(root, url, latest, sha256)) {
        fprintf(stderr, "[update] updater started for %s; exiting\n", latest);
        fflush(stderr);
        fflush(stdout);
        exit(0);
    }
    updater_warn_not_started();
}
