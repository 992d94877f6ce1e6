// Publishing the variants of every installed package (in its version in
// use) into the variant registry, whether or not the declaring feature is
// enabled. Package variants are dropped and registered again in package-id
// and manifest order, so publishing twice leaves the same registry.
#include <cstdio>
#include <cstring>

#include "mods/mods.h"

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 64 hexadecimal digits (either case) into 32 bytes; false otherwise, with
// the bytes left as they were.
bool digest_bytes(const std::string &text, uint8_t (&out)[32])
{
    if (text.size() != 64)
        return false;
    uint8_t bytes[32];
    for (size_t i = 0; i < 32; i++) {
        int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

const ManifestPatch *find_patch(const PackageManifest &manifest, const std::string &feature, const std::string &id)
{
    for (const ManifestPatch &p : manifest.patches)
        if (p.feature == feature && p.id == id)
            return &p;
    return nullptr;
}

void fill_template(const PackageManifest &manifest, const ManifestVariant &v, PackageVariant &t)
{
    std::memset(&t, 0, sizeof t);
    mods_copy_text(t.id, v.id);
    mods_copy_text(t.display_name, v.display_name);
    mods_copy_text(t.module, v.module);
    mods_copy_text(t.save_namespace, v.save_namespace);
    mods_copy_text(t.selector_group, v.selector_group);
    t.selector_order = int32_t(uint32_t(uint64_t(v.selector_order) & 0xFFFFFFFFu));
    t.has_selector = v.has_selector ? 1 : 0;
    t.selector_wram = v.selector_wram;
    t.selector_value = v.selector_value;
    mods_copy_text(t.package_id, manifest.id);
    mods_copy_text(t.feature_id, v.feature);
    mods_copy_text(t.source_rom, v.source_rom);
    if (!v.source_rom.empty())
        if (const ManifestResource *r = manifest_find_resource(manifest, v.feature, v.source_rom))
            t.has_source_rom_sha256 = digest_bytes(r->sha256, t.source_rom_sha256) ? 1 : 0;
    if (!v.patch.empty()) {
        if (const ManifestPatch *p = find_patch(manifest, v.feature, v.patch)) {
            mods_copy_text(t.patch_path, (manifest.root_folder / p->file).string());
            t.has_patch_target_sha256 = digest_bytes(p->target_sha256, t.patch_target_sha256) ? 1 : 0;
        }
    }
    size_t pokes = std::min(v.boot_pokes.size(), size_t(PACKAGE_VARIANT_POKE_MAX));
    for (size_t i = 0; i < pokes; i++) {
        t.boot_pokes[i].address = v.boot_pokes[i].address;
        t.boot_pokes[i].value = v.boot_pokes[i].value;
    }
    t.boot_poke_count = uint32_t(pokes);
    t.boot_entry = v.boot_entry;
}

// A package record already registered under the id this one would take
// (ids are cut to 63 characters): the later one replaces it, which is said.
void report_collision(const PackageVariant &t, const ManifestVariant &v)
{
    const PackageVariantRegistry &r = package_variant_registry;
    for (uint32_t i = 0; i < r.count; i++) {
        const PackageVariant &slot = r.slots[i];
        if (slot.builtin || std::strncmp(slot.id, t.id, sizeof slot.id) != 0)
            continue;
        std::fprintf(stderr, "[variant] variant '%s' of package '%s' replaces the one of package '%s'%s\n",
                     v.id.c_str(), t.package_id, slot.package_id,
                     v.id.size() >= sizeof t.id ? " (variant ids are cut to 63 characters)" : "");
        return;
    }
}

} // namespace

void mods_publish_variants(ModsManager &manager)
{
    package_variant_drop_packaged();
    for (const auto &entry : manager.installed) {
        const PackageManifest *manifest = mods_selected_manifest(entry.first);
        if (!manifest)
            continue;
        for (const ManifestVariant &v : manifest->variants) {
            PackageVariant t;
            fill_template(*manifest, v, t);
            if (!t.id[0])
                continue;
            report_collision(t, v);
            package_variant_register(&t);
        }
    }
}
