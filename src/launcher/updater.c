/* The start-up check: an installed release asks for the latest release of
 * its repository and, when it is newer and the user agrees, hands over to
 * the update script and ends. Every failure before that lets the game start
 * as usual. */
#include "launcher/updater.h"
#include "platform/posix/env_switches.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Set by the update script when it starts the game again after a failed
 * update: the failure is shown once and this start checks nothing. */
static int shown_update_failure(void)
{
    const char *failed = plat_env_switch("ORVANE_UPDATE_FAILED");
    if (!failed || !failed[0])
        return 0;
    char text[512];
    snprintf(text, sizeof text, "%s", failed);
    unsetenv("ORVANE_UPDATE_FAILED");
    fprintf(stderr, "[update] the last update failed: %s\n", text);
    fflush(stderr);
    updater_warn_failed(text);
    return 1;
}

void updater_check_on_start(const char *version)
{
    int installed = updater_parse_version(version);
    if (installed == 0)
        return;
    if (shown_update_failure() || updater_get_check_on_start() == 0)
        return;
    char root[UPDATER_PATH_MAX];
    if (updater_find_install_root(root, (int)sizeof root) != 1)
        return;
    UpdaterSettings settings;
    if (!updater_settings_load(&settings))
        return;
    char latest[UPDATER_VERSION_MAX], url[UPDATER_URL_MAX], sha256[UPDATER_SHA256_MAX];
    if (!updater_fetch_latest_release(latest, url, (int)sizeof url, sha256)) {
        const char *refusal = updater_last_refusal();
        if (refusal[0])
            fprintf(stderr, "[update] the release information is refused: %s; nothing is offered\n", refusal);
        else
            fputs("[update] no release information (offline?)\n", stderr);
        fflush(stderr);
        return;
    }
    fprintf(stderr, "[update] installed %s, latest %s\n", version, latest);
    fflush(stderr);
    if (installed >= updater_parse_version(latest))
        return;
    /* An archive that cannot be checked is never installed: nothing is
     * asked and the game is not closed for it. */
    if (!sha256[0]) {
        fprintf(stderr, "[update] %s publishes no SHA-256 for its archive; the update is not offered\n", latest);
        fflush(stderr);
        return;
    }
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
