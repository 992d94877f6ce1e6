/* Per-controller gamepad layouts kept by SDL joystick GUID in an input.ini
 * that a console runtime reads: the disc console's (beside its keybinds.ini)
 * and the N64 product's (beside its input.cfg). A constant spec describes
 * one profile's actions; a store holds the loaded file of one spec. UI
 * thread only. */
#ifndef ORVANE_LAUNCHER_BINDS_PAD_BINDS_H
#define ORVANE_LAUNCHER_BINDS_PAD_BINDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PVS_PAD_MAX_STORES 4
#define PVS_PAD_MAX_ENTRIES 16
#define PVS_PAD_MAX_ACTIONS 24
#define PVS_PAD_SOURCE 48

typedef struct PadBindsSpec {
    const char *const *action_names;    /* lower case */
    const char *const *default_sources; /* null = none */
    int32_t action_count;               /* the first min(count, 24) are used */
    int32_t check_count;                /* length of the duplicate-check range */
    int32_t default_deadzone;           /* percent of a new entry */
    int32_t key_width;                  /* below 1: longest name, at least 11 */
    const char *header_text;            /* top of a new file */
    const char *const *marker_prefixes; /* null-ended; null = none */
    int32_t check_first;                /* first action of the check range */
} PadBindsSpec;

typedef struct PadBindsEntry {
    char guid[40];
    char name[64];
    int32_t user_named;
    int32_t deadzone; /* percent 0..100 */
    char bindings[PVS_PAD_MAX_ACTIONS][PVS_PAD_SOURCE];
    int32_t in_use;
} PadBindsEntry;

typedef struct PadBindsStore {
    const PadBindsSpec *spec; /* null = free */
    char base_row[PVS_PAD_MAX_ACTIONS][PVS_PAD_SOURCE];
    PadBindsEntry entries[PVS_PAD_MAX_ENTRIES];
    int32_t loaded;
    char path[1024];
} PadBindsStore;

/* The two profiles' specs. */
const PadBindsSpec *pad_binds_psx_spec(void);
const PadBindsSpec *pad_binds_n64_spec(void);

/* Paths: null means "input.ini". The operations that change an entry
 * return 1 when the file was written; when it was not (read-only, not this
 * user's), the file stays as it was and the store is read back from it. */
PadBindsStore *pad_binds_store_for_spec(const PadBindsSpec *spec);
PadBindsStore *pad_binds_open(const PadBindsSpec *spec, const char *path);
PadBindsStore *pad_binds_reload(const PadBindsSpec *spec, const char *path);
PadBindsEntry *pad_binds_entry_for_guid(PadBindsStore *store, const char *guid);
int pad_binds_deadzone(const PadBindsSpec *spec, const char *path, const char *guid);
int pad_binds_forget(const PadBindsSpec *spec, const char *path, const char *guid);
int pad_binds_count(const PadBindsSpec *spec, const char *path);
int pad_binds_entry_at(const PadBindsSpec *spec, const char *path, int n, char *guid, int guid_size, char *name,
                       int name_size);
void pad_binds_binding_text(const PadBindsSpec *spec, const char *path, const char *guid, int action, char *out,
                            int size);
void pad_binds_custom_name(const PadBindsSpec *spec, const char *path, const char *guid, char *out, int size);
int pad_binds_has_custom_name(const PadBindsSpec *spec, const char *path, const char *guid);
int pad_binds_set_auto_name(const PadBindsSpec *spec, const char *path, const char *guid, const char *device_name,
                            int deadzone);
int pad_binds_set_custom_name(const PadBindsSpec *spec, const char *path, const char *guid, const char *name);
int pad_binds_reset_entry(const PadBindsSpec *spec, const char *path, const char *guid);
int pad_binds_set_profile(const PadBindsSpec *spec, const char *path, const char *guid, const char *name,
                          int user_named, int deadzone);
int pad_binds_set_binding(const PadBindsSpec *spec, const char *path, const char *guid, int action, int kind,
                          int index, int direction);

/* Disc console forwarders. */
int pvs_binds_psx_pad_deadzone(const char *path, const char *guid);
int pvs_binds_psx_pad_forget(const char *path, const char *guid);
void pvs_binds_psx_pad_reload(const char *path);
int pvs_binds_psx_pad_entry_at(const char *path, int n, char *guid, int guid_size, char *name, int name_size);
int pvs_binds_psx_pad_count(const char *path);
void pvs_binds_psx_pad_binding_text(const char *path, const char *guid, int action, char *out, int size);
void pvs_binds_psx_pad_custom_name(const char *path, const char *guid, char *out, int size);
int pvs_binds_psx_pad_has_custom_name(const char *path, const char *guid);
int pvs_binds_psx_pad_set_auto_name(const char *path, const char *guid, const char *device_name, int deadzone);
int pvs_binds_psx_pad_set_custom_name(const char *path, const char *guid, const char *name);
int pvs_binds_psx_pad_reset_entry(const char *path, const char *guid);
int pvs_binds_psx_pad_set_profile(const char *path, const char *guid, const char *name, int user_named,
                                  int deadzone);
int pvs_binds_psx_pad_set_binding(const char *path, const char *guid, int action, int kind, int index,
                                  int direction);

/* N64 forwarders. */
int pvs_binds_n64_pad_forget(const char *path, const char *guid);
void pvs_binds_n64_pad_reload(const char *path);
void pvs_binds_n64_pad_binding_text(const char *path, const char *guid, int action, char *out, int size);
int pvs_binds_n64_pad_has_custom_name(const char *path, const char *guid);
int pvs_binds_n64_pad_set_auto_name(const char *path, const char *guid, const char *device_name, int deadzone);
int pvs_binds_n64_pad_set_custom_name(const char *path, const char *guid, const char *name);
int pvs_binds_n64_pad_reset_entry(const char *path, const char *guid);
int pvs_binds_n64_pad_set_profile(const char *path, const char *guid, const char *name, int user_named,
                                  int deadzone);
int pvs_binds_n64_pad_set_binding(const char *path, const char *guid, int action, int kind, int index,
                                  int direction);
/* "input.ini" beside the given path. */
void pvs_binds_n64_store_file(const char *path, char *out, int size);

#ifdef __cplusplus
}
#endif
#endif
