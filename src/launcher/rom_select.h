/* Choosing a game file: reading and verifying it against the title's dumps,
 * the disc set and disc identity, memory-card and pak probes, the remembered
 * paths (rom.cfg, disc.cfg, bios.cfg), and the release and MSU-1 patches. */
#ifndef ORVANE_LAUNCHER_ROM_SELECT_H
#define ORVANE_LAUNCHER_ROM_SELECT_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum VerifyStatus {
    VERIFY_NONE = 0,        /* no file, or a disc profile */
    VERIFY_OK = 1,          /* the dump the build needs */
    VERIFY_NO_REFERENCE = 2,
    VERIFY_UNSUPPORTED = 3, /* a known dump, not a supported one */
    VERIFY_UNKNOWN = 4,     /* matches no known dump */
    VERIFY_ARCHIVE = 5,
    VERIFY_UNREADABLE = 6,  /* unreadable, empty or missing */
} VerifyStatus;

/* Largest file read whole into memory; a larger one counts as unreadable. */
#define PVS_READ_FILE_MAX ((uint64_t)1024 * 1024 * 1024)

/* Selection and verification. */
void pvs_select_file(LauncherModel *m, const char *path);
void pvs_rom_verify(LauncherModel *m, const uint8_t *data, size_t size);
void pvs_needs_text(const LauncherModel *m, char *out, size_t size);
int pvs_has_supported_dump(const LauncherModel *m);
void pvs_disc_set_match(LauncherModel *m);
void pvs_disc_identity(LauncherModel *m);
void pvs_memcard_probe(LauncherModel *m, int slot);
void pvs_pak_probe(LauncherModel *m, int port);

/* Names and small helpers. */
int pvs_is_sbi_path(const char *path);
int pvs_same_file_name(const char *a, const char *b);
int pvs_replace_numbered_word(const char *text, const char *word, int spaced, int old_number, int new_number,
                              char *out, size_t size);
void pvs_renderer_name_sync(LauncherModel *m);
int pvs_gamepad_present(const LauncherModel *m);

/* Files. pvs_read_file gives a new buffer (one byte for an empty file) the
 * caller frees. pvs_exe_dir gives the executable's folder without its last
 * separator. */
int pvs_copy_file(const char *src, const char *dst);
int pvs_read_file(const char *path, uint8_t **data, size_t *size);
int pvs_exe_dir(char *out, size_t size);

/* Remembered paths. */
int pvs_cfg_read_path(const char *name, char *out, size_t size);
void pvs_cfg_write_path(const char *dir, const char *name, const char *value);
int pvs_load_remembered_rom(const LauncherHostConfig *host_config, const char *start_path, char *out, int size);
void pvs_remember_paths(LauncherModel *m);
void pvs_remember_verified_rom(LauncherModel *m);

/* Patches: the release patch applied at PLAY (1 = go on playing), and the
 * MSU-1 patched copy written beside the chosen ROM. */
int pvs_release_patch_apply(LauncherModel *m);
void pvs_msu1_write_patched_rom(LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
