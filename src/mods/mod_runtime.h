/* The mod runtime's plain interface: the entry points the host, the machine
 * and the picture processor call, the hook types of trusted plug-ins, and the
 * provider table with the fixed records the launcher reads. Everything here
 * is plain C with a fixed layout. */
#ifndef ORVANE_MODS_MOD_RUNTIME_H
#define ORVANE_MODS_MOD_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct RomCatalogEntry;
struct RomVerdict;

/* ---- Hook types ---------------------------------------------------------- */

/* Offered every CPU write to $2140-$217F; nonzero consumes the write. */
typedef int32_t (*ApuWriteFilter)(uint16_t address, uint8_t value);
/* Called once per guest frame. */
typedef void (*FrameTickHook)(void);
/* Run when plug-ins are activated. */
typedef void (*PluginActivation)(void);

/* ---- Entry points (main thread only) ------------------------------------- */

/* Null folder means "mods", null texts mean empty. 1 on success, 0 with the
 * reason in the last error. */
int snes_mod_runtime_initialize_c(const char *mods_folder, const char *target_id, const char *stock_rom_sha256);
/* The host's known-ROM list (kept, not copied); every call bumps the
 * generation. */
void snes_mod_runtime_set_rom_catalog_c(const struct RomCatalogEntry *entries, int32_t count);
/* Null or empty path skips the ROM check. 1 on success or while inactive. */
int snes_mod_runtime_commit_c(const char *rom_path);
void snes_mod_runtime_activate_plugins_c(void);
/* 1 when a filter consumed the write (the machine must not deliver it). */
int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);
void snes_mod_runtime_frame_tick_c(void);
/* Never null; valid until the next call into the mod runtime. */
const char *snes_mod_runtime_last_error_c(void);
/* The provider table while the runtime is active, else null. */
const struct ModProviderTable *snes_mod_runtime_launcher_provider_c(void);

/* Called by the VRAM data ports after each byte written, with the 15-bit
 * VRAM word address. */
void mods_vram_watch_on_write(uint32_t word_address);

/* The host's ROM verification, installed by the host at start so that the
 * ROM check of a feature resource can explain a mismatch against the known
 * dumps; this runtime passes no display name, help text or verdict record.
 * Returns 0 when the file is accepted, else a non-zero status with its text.
 * Null (the default) leaves the plain mismatch text. */
typedef int (*ModsRomVerifyFn)(const char *path, const struct RomCatalogEntry *catalog, int count,
                               const char *expected_sha256, const char *display_name, const char *help_text,
                               struct RomVerdict *verdict, char *text, size_t text_size);
void mods_set_rom_verifier(ModsRomVerifyFn verify);

/* The tier-2 coverage capture switch that the engine-owned Coverage Capture
 * package mirrors: turning its feature on or off asks for capture (set_mod),
 * and the feature shows what the switch then reports (enabled, and source:
 * what decided it); the package is listed while exposed or capturing. The
 * host installs the capture unit's switch at start, before the runtime is
 * initialised. Until one is installed (or after null), a stand-in follows
 * the package's request alone: capture on exactly when requested, never
 * exposed, source "mod" or "default". The record is copied. */
typedef struct ModsCoverageSwitch {
    void (*set_mod)(int on);
    int (*enabled)(void);
    int (*mod_exposed)(void);
    const char *(*source)(void);
} ModsCoverageSwitch;
void mods_set_coverage_switch(const ModsCoverageSwitch *ops);

/* Known-ROM catalogue as last handed over. */
const struct RomCatalogEntry *mods_rom_catalog_entries(void);
int32_t mods_rom_catalog_count(void);
uint32_t mods_rom_catalog_generation(void);

/* ---- Records the provider fills (zeroed first, texts cut to fit) ---------- */

typedef struct ModAuthorLink {
    char text[64];
    char url[256];
} ModAuthorLink;

#define MOD_AUTHOR_LINK_MAX 8

typedef struct ModPackageInfo {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    ModAuthorLink author_links[MOD_AUTHOR_LINK_MAX];
    int32_t author_link_count;
    char description[512];
    char license[64];
    char source_label[128];
    char source_url[256];
    char state_text[256];
    int32_t enabled;
    int32_t option_count;
    int32_t removable;
    int32_t needs_attention;
} ModPackageInfo;

typedef struct ModVersionInfo {
    char version[32];
    int32_t in_use;
    int32_t removable;
} ModVersionInfo;

typedef struct ModFeatureInfo {
    char feature_id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char feature_name[128];
    char author[96];
    ModAuthorLink author_links[MOD_AUTHOR_LINK_MAX];
    int32_t author_link_count;
    char description[512];
    char source_label[128];
    char source_url[256];
    char group[96];
    char state_text[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    int32_t camera_controls;
    int32_t engine_locked;
    int32_t maturity;
    int32_t quick_mods;
    int32_t reserved;
} ModFeatureInfo;

typedef struct ModOptionInfo {
    char option_id[96];
    char label[128];
    char description[512];
    char group[96];
    char current_value[128];
    char default_value[128];
    int32_t type; /* 0 boolean, 1 choice, 2 integer */
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
    int32_t read_only;
} ModOptionInfo;

typedef struct ModChoiceInfo {
    char value[128];
    char label[128];
} ModChoiceInfo;

typedef struct ModDiagnosticInfo {
    int32_t severity; /* 2: error */
    char code[192];
    char message[512];
    char related_package_id[96];
    char related_feature_id[96];
} ModDiagnosticInfo;

typedef struct ModResourceInfo {
    char resource_id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status_text[256];
    char file_patterns[128];
    char file_description[128];
    int32_t required;
    /* 0 not satisfied; 1 satisfied without a check of the file's identity
     * (chosen, found, or optional and empty); 2 satisfied because the
     * file's identity check ran and passed. */
    int32_t satisfied;
    char format[64];
} ModResourceInfo;

/* ---- The provider table: 35 pointer-sized slots in this order ------------- */

/* Progress of an asynchronous preparation: fraction 0..1 or -1; 0 stops. */
typedef int (*ModPrepareProgressFn)(void *job, float fraction, const char *text);

/* Slot 30: two 32-bit flags sharing one pointer-sized slot. */
typedef struct ModProviderFlags {
    int32_t hide_developer_features;
    int32_t prepares_async;
} ModProviderFlags;

typedef struct ModProviderTable {
    void *context; /* 0: passed back first to every operation */
    int (*package_count)(void *ctx);                                                          /* 1 */
    int (*package_get)(void *ctx, int32_t index, ModPackageInfo *out);                         /* 2 */
    int (*option_get)(void *ctx, const char *package_id, int32_t index, ModOptionInfo *out);   /* 3 */
    int (*choice_get)(void *ctx, const char *package_id, const char *option_id, int32_t index,
                      ModChoiceInfo *out);                                                    /* 4 */
    int (*version_count)(void *ctx, const char *package_id);                                  /* 5 */
    int (*version_get)(void *ctx, const char *package_id, int32_t index, ModVersionInfo *out); /* 6 */
    int (*install)(void *ctx, const char *package_path);                                      /* 7 */
    int (*remove)(void *ctx, const char *package_id, const char *version);                    /* 8 */
    int (*enable)(void *ctx, const char *package_id, int32_t on);                             /* 9 */
    int (*select)(void *ctx, const char *package_id, const char *version);                    /* 10 */
    int (*set_option)(void *ctx, const char *package_id, const char *option_id, const char *value); /* 11 */
    int (*commit)(void *ctx, const char *rom_path);                                           /* 12 */
    const char *(*error)(void *ctx);                                                          /* 13 */
    int (*feature_count)(void *ctx);                                                          /* 14 */
    int (*feature_get)(void *ctx, int32_t index, ModFeatureInfo *out);                         /* 15 */
    int (*feature_option_get)(void *ctx, const char *package_id, const char *feature_id, int32_t index,
                              ModOptionInfo *out);                                            /* 16 */
    int (*feature_choice_get)(void *ctx, const char *package_id, const char *feature_id, const char *option_id,
                              int32_t index, ModChoiceInfo *out);                             /* 17 */
    int (*feature_enable)(void *ctx, const char *package_id, const char *feature_id, int32_t on); /* 18 */
    int (*feature_set_option)(void *ctx, const char *package_id, const char *feature_id, const char *option_id,
                              const char *value);                                             /* 19 */
    int (*diagnostic_count)(void *ctx, const char *package_id, const char *feature_id);       /* 20 */
    int (*diagnostic_get)(void *ctx, const char *package_id, const char *feature_id, int32_t index,
                          ModDiagnosticInfo *out);                                            /* 21 */
    const char *package_extension;                                                            /* 22 */
    const char *package_description;                                                          /* 23 */
    int (*prepare_match)(void *ctx, const char *game_path);                                   /* 24 */
    int (*feature_resource_count)(void *ctx, const char *package_id, const char *feature_id);  /* 25 */
    int (*feature_resource_get)(void *ctx, const char *package_id, const char *feature_id, int32_t index,
                                ModResourceInfo *out);                                        /* 26 */
    int (*feature_resource_set_path)(void *ctx, const char *package_id, const char *feature_id,
                                     const char *resource_id, const char *path);              /* 27 */
    int (*load_failure_count)(void *ctx);                                                     /* 28 */
    int (*load_failure_get)(void *ctx, int32_t index, ModDiagnosticInfo *out);                 /* 29 */
    ModProviderFlags flags;                                                                   /* 30 */
    int (*prepare)(void *ctx, const char *rom_path);                                          /* 31 */
    void *(*prepare_context)(void *ctx);                                                      /* 32 */
    int (*set_quick_mods)(void *ctx, const char *package_id, const char *feature_id, int32_t on); /* 33 */
    int (*prepare_with_progress)(void *ctx, const char *rom_path, ModPrepareProgressFn progress,
                                 void *job);                                                  /* 34 */
} ModProviderTable;

#define MOD_PROVIDER_SLOT_COUNT 35

/* The runtime's one constant table (whatever is not offered is null). */
const ModProviderTable *mods_provider_table(void);

/* ---- Layout checks -------------------------------------------------------- */

#ifdef __cplusplus
#define MODS_STATIC_ASSERT static_assert
#else
#define MODS_STATIC_ASSERT _Static_assert
#endif

MODS_STATIC_ASSERT(sizeof(ModAuthorLink) == 320, "ModAuthorLink size");
MODS_STATIC_ASSERT(offsetof(ModPackageInfo, author_links) == 352, "ModPackageInfo links");
MODS_STATIC_ASSERT(offsetof(ModPackageInfo, author_link_count) == 2912, "ModPackageInfo link count");
MODS_STATIC_ASSERT(offsetof(ModPackageInfo, description) == 2916, "ModPackageInfo description");
MODS_STATIC_ASSERT(offsetof(ModPackageInfo, state_text) == 3876, "ModPackageInfo state text");
MODS_STATIC_ASSERT(offsetof(ModPackageInfo, needs_attention) == 4144, "ModPackageInfo flags");
MODS_STATIC_ASSERT(sizeof(ModPackageInfo) == 4148, "ModPackageInfo size");
MODS_STATIC_ASSERT(sizeof(ModVersionInfo) == 40, "ModVersionInfo size");
MODS_STATIC_ASSERT(offsetof(ModFeatureInfo, author_links) == 576, "ModFeatureInfo links");
MODS_STATIC_ASSERT(offsetof(ModFeatureInfo, description) == 3140, "ModFeatureInfo description");
MODS_STATIC_ASSERT(offsetof(ModFeatureInfo, group) == 4036, "ModFeatureInfo group");
MODS_STATIC_ASSERT(offsetof(ModFeatureInfo, enabled) == 4388, "ModFeatureInfo enabled");
MODS_STATIC_ASSERT(offsetof(ModFeatureInfo, reserved) == 4416, "ModFeatureInfo reserved");
MODS_STATIC_ASSERT(sizeof(ModFeatureInfo) == 4420, "ModFeatureInfo size");
MODS_STATIC_ASSERT(offsetof(ModOptionInfo, type) == 1088, "ModOptionInfo type");
MODS_STATIC_ASSERT(offsetof(ModOptionInfo, min) == 1096, "ModOptionInfo min");
MODS_STATIC_ASSERT(offsetof(ModOptionInfo, choice_count) == 1120, "ModOptionInfo choice count");
MODS_STATIC_ASSERT(sizeof(ModOptionInfo) == 1128, "ModOptionInfo size");
MODS_STATIC_ASSERT(sizeof(ModChoiceInfo) == 256, "ModChoiceInfo size");
MODS_STATIC_ASSERT(offsetof(ModDiagnosticInfo, code) == 4, "ModDiagnosticInfo code");
MODS_STATIC_ASSERT(offsetof(ModDiagnosticInfo, related_feature_id) == 804, "ModDiagnosticInfo related");
MODS_STATIC_ASSERT(sizeof(ModDiagnosticInfo) == 900, "ModDiagnosticInfo size");
MODS_STATIC_ASSERT(offsetof(ModResourceInfo, path) == 736, "ModResourceInfo path");
MODS_STATIC_ASSERT(offsetof(ModResourceInfo, required) == 2272, "ModResourceInfo required");
MODS_STATIC_ASSERT(offsetof(ModResourceInfo, format) == 2280, "ModResourceInfo format");
MODS_STATIC_ASSERT(sizeof(ModResourceInfo) == 2344, "ModResourceInfo size");

MODS_STATIC_ASSERT(sizeof(ModProviderFlags) == sizeof(void *), "slot 30 fills one slot");
MODS_STATIC_ASSERT(sizeof(ModProviderTable) == MOD_PROVIDER_SLOT_COUNT * sizeof(void *), "35 slots");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, package_count) == 1 * sizeof(void *), "slot 1");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, commit) == 12 * sizeof(void *), "slot 12");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, diagnostic_get) == 21 * sizeof(void *), "slot 21");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, package_extension) == 22 * sizeof(void *), "slot 22");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, prepare_match) == 24 * sizeof(void *), "slot 24");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, feature_resource_set_path) == 27 * sizeof(void *), "slot 27");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, flags) == 30 * sizeof(void *), "slot 30");
MODS_STATIC_ASSERT(offsetof(ModProviderTable, prepare_with_progress) == 34 * sizeof(void *), "slot 34");

#ifdef __cplusplus
}
#endif
#endif
