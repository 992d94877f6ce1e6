/* The start-up updater: the switch and settings in "update.ini" beside the
 * executable, the release query, the install markers, the question and the
 * detached update script. The three entry points the title calls are
 * declared in launcher_services.h. */
#ifndef ORVANE_LAUNCHER_UPDATER_H
#define ORVANE_LAUNCHER_UPDATER_H

#include <stdbool.h>

#include "launcher/launcher_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UPDATER_VERSION_MAX 64
#define UPDATER_URL_MAX 1024
#define UPDATER_SHA256_MAX 65
#define UPDATER_PATH_MAX 1024

/* Where releases are published, read from "update.ini" [Update]:
 * ServiceAddress (the release service's API address, ending in "/"),
 * Repository ("owner/name"), DownloadAddress (where the repository's release
 * files are served, every archive address must begin with it), AssetSuffix
 * (the end of the archive's name, "-linux-x64.zip" when missing) and
 * QueryTimeoutMs (the limit of the release query, 8,000 when missing). No
 * address is built in: without the three addresses no query is made. */
typedef struct UpdaterSettings {
    char service[UPDATER_URL_MAX];
    char repository[256];
    char download[UPDATER_URL_MAX];
    char asset_suffix[64];
    int timeout_ms;
} UpdaterSettings;

/* "update.ini" beside the executable; false when the executable's folder is
 * unknown. */
bool updater_ini_path(char *out, int size);
/* Reads the settings (defaults for what is missing); true when the three
 * addresses are set and use http or https. */
bool updater_settings_load(UpdaterSettings *s);

/* "v1.2.3", "1.2" (one leading "v" or "V" skipped): major × 1,000,000 +
 * minor × 1,000 + patch; 0 when major and minor cannot be read. */
int updater_parse_version(const char *text);
/* Copies the string value that follows "key" (no escape handling) into out,
 * at most size − 1 characters; *end receives the position after the copied
 * text. True when at least one character was copied. */
bool updater_json_string_value(const char *text, const char *key, char *out, int size, const char **end);
/* A release tag that may name a folder and travel as an argument:
 * [0-9A-Za-z._-] only, no "..", 1 to 63 characters. */
bool updater_tag_acceptable(const char *tag);
/* Reads a release answer: the tag, the first archive address longer than 16
 * characters that ends with the asset suffix, begins with the download
 * address and fits url, and the archive's published SHA-256 (lower-case hex,
 * empty when the answer publishes none). */
bool updater_read_release(const char *answer, const UpdaterSettings *s, char version[UPDATER_VERSION_MAX],
                          char *url, int url_size, char sha256[UPDATER_SHA256_MAX]);
/* Queries the latest release (curl, cut at the settings' limit) and reads it. */
bool updater_fetch_latest_release(char version[UPDATER_VERSION_MAX], char *url, int url_size,
                                  char sha256[UPDATER_SHA256_MAX]);
/* Why the last updater_read_release refused an answer, in words (control
 * bytes of the answer escaped); "" when it took it or when no answer came. */
const char *updater_last_refusal(void);

/* The installation root: the executable's folder, its parent or its
 * grandparent, the first that holds both "rom_identity.txt" and "orvane".
 * 0 none, 1 found (root in out), -1 found but it is a developer checkout
 * (".git" beside the markers). */
int updater_find_install_root(char *out, int size);

/* Writes the update script to path (mode 0700). */
bool updater_write_script(const char *path);
/* Writes the script into a fresh private temporary folder and starts it
 * detached with the root as working folder: root, archive address, its
 * SHA-256, this process's id, the version and this executable's path (started
 * again when the update fails) as arguments. Refuses an address without a
 * SHA-256 to check it against. */
bool updater_start_script(const char *root, const char *url, const char *version, const char *sha256);

/* The question (1 for Yes), the warning when the script did not start, and
 * the one when the game was started again after a failed update. */
int updater_ask(const char *latest, const char *installed);
void updater_warn_not_started(void);
void updater_warn_failed(const char *reason);

#ifdef __cplusplus
}
#endif
#endif
