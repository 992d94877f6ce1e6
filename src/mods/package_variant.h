/* The registry of game variants: the title's own built-in variants and the
 * variants that installed packages declare, in one fixed-size table of plain
 * records for the title's code and the generated game code. The mod runtime
 * republishes the package variants at initialise and after every commit;
 * built-in records stay. Main thread only. */
#ifndef ORVANE_MODS_PACKAGE_VARIANT_H
#define ORVANE_MODS_PACKAGE_VARIANT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One boot poke: a byte written at a 24-bit address before the boot entry. */
typedef struct VariantPoke {
    uint32_t address;
    uint8_t value;
} VariantPoke;

#define PACKAGE_VARIANT_MAX 32
#define PACKAGE_VARIANT_POKE_MAX 8

typedef struct PackageVariant {
    char id[64];               /* unique in the registry */
    char display_name[64];     /* the id when the package gives none */
    char module[64];
    char save_namespace[64];   /* the id when the package gives none */
    char selector_group[64];   /* "default" when the package gives none */
    int32_t selector_order;
    int32_t has_selector;
    uint32_t selector_wram;    /* work-RAM offset below $20000 */
    uint8_t selector_value;
    char package_id[64];
    char feature_id[64];
    char source_rom[64];       /* id of the feature resource with the source ROM */
    uint8_t source_rom_sha256[32];
    int32_t has_source_rom_sha256;
    char patch_path[1024];     /* package folder joined with the patch file */
    uint8_t patch_target_sha256[32];
    int32_t has_patch_target_sha256;
    VariantPoke boot_pokes[PACKAGE_VARIANT_POKE_MAX];
    uint32_t boot_poke_count;
    uint32_t boot_entry;       /* 24-bit address, 0 when not given */
    int32_t builtin;           /* non-zero for the title's own variants */
    char status[160];          /* "not yet checked" when registered */
    uint64_t check_result;
} PackageVariant;

typedef struct PackageVariantRegistry {
    PackageVariant slots[PACKAGE_VARIANT_MAX]; /* 0 .. count - 1 in registration order */
    uint32_t count;
    PackageVariant *current;                   /* the current selection, or null */
} PackageVariantRegistry;

extern PackageVariantRegistry package_variant_registry;

/* The slot holding id (null id: none is searched), else a new zeroed slot,
 * else null with a standard-error line when the registry is full. */
PackageVariant *package_variant_acquire(const char *id);
/* Removes every package variant; built-in records move down in order and
 * the current selection follows its record. */
void package_variant_drop_packaged(void);
/* Registers a package variant from a filled template; null for an empty id,
 * a built-in id or a full registry. */
PackageVariant *package_variant_register(const PackageVariant *variant);

#ifdef __cplusplus
#define PACKAGE_VARIANT_STATIC_ASSERT static_assert
#else
#define PACKAGE_VARIANT_STATIC_ASSERT _Static_assert
#endif

PACKAGE_VARIANT_STATIC_ASSERT(sizeof(VariantPoke) == 8, "VariantPoke size");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, selector_order) == 320, "PackageVariant selector order");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, selector_value) == 332, "PackageVariant selector value");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, package_id) == 333, "PackageVariant package id");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, source_rom_sha256) == 525, "PackageVariant source ROM digest");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, has_source_rom_sha256) == 560, "PackageVariant source flag");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, patch_path) == 564, "PackageVariant patch path");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, has_patch_target_sha256) == 1620, "PackageVariant patch flag");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, boot_pokes) == 1624, "PackageVariant boot pokes");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, boot_entry) == 1692, "PackageVariant boot entry");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, builtin) == 1696, "PackageVariant built-in");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, status) == 1700, "PackageVariant status");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariant, check_result) == 1864, "PackageVariant check result");
PACKAGE_VARIANT_STATIC_ASSERT(sizeof(PackageVariant) == 1872, "PackageVariant size");
PACKAGE_VARIANT_STATIC_ASSERT(offsetof(PackageVariantRegistry, count) == 32 * 1872, "registry count");

#ifdef __cplusplus
}
#endif
#endif
