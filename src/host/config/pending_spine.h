/* Entry points of the runtime spine and host services used here before their
 * units exist. */
#ifndef ORVANE_HOST_CONFIG_PENDING_SPINE_H
#define ORVANE_HOST_CONFIG_PENDING_SPINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reports "Error: %s" and ends the process with exit code 1. */
void desktop_fatal(const char *message);
int desktop_exe_relative_path(const char *name, char *out, size_t size);
int desktop_absolute_path(const char *path, char *out, size_t size);
void desktop_after_state_load(void);
void snes_console_reset(uint32_t flags);
void crash_host_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* The title descriptor's ROM SHA-256 and CRC-32 texts (NULL when absent). */
const char *desktop_title_rom_sha256(void);
const char *desktop_title_rom_crc32(void);
/* Non-zero when the title offers the in-game launcher. */
int desktop_title_has_ingame_launcher(void);

#ifdef __cplusplus
}
#endif
#endif
