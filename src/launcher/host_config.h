/* Host glue of the launcher: the platform table, the platform-name
 * matchers, the known-dump "supported" test and the file describer the
 * builder installs. */
#ifndef ORVANE_LAUNCHER_HOST_CONFIG_H
#define ORVANE_LAUNCHER_HOST_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RomCatalogEntry;
struct GameDescriptor;

/* Sets the platform fields for a platform word; 1 when the word named a
 * known platform, 0 otherwise (also for a null record). */
int pvs_host_config_set_platform(const char *platform, LauncherHostConfig *host_config);

/* 1 when the word equals one of the platform's names, ASCII case ignored,
 * as a whole string; 0 for null. */
int pvs_platform_is_gb(const char *word);
int pvs_platform_is_gbc(const char *word);
int pvs_platform_is_genesis(const char *word);
int pvs_platform_is_nds(const char *word);
int pvs_platform_is_nes(const char *word);
int pvs_platform_is_psx(const char *word);
int pvs_platform_is_snes(const char *word);

/* Whether the title accepts this catalogue entry: by the descriptor's
 * SHA-256 text when it is 64 characters, else by its SHA-1 list. */
int pvs_host_catalog_entry_supported(const struct RomCatalogEntry *entry);

/* The describer the builder installs: the ROM header description of the
 * buffer; ctx is ignored. */
int pvs_host_describe_file_thunk(void *ctx, const uint8_t *data, size_t size, char *text, int capacity);

#ifdef __cplusplus
}
#endif
#endif
