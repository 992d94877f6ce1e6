// The variant registry: acquiring slots, dropping the package variants while
// built-in records keep their order and the current selection, and
// registering one package variant from a template.
#include <cstdio>
#include <cstring>

#include "mods/mods.h"

// Keeps variants in one global array whose first count slots are in use, with a pointer to the
// current one. Registering looks the id up so that a built-in record is not overwritten, reuses or
// appends a slot, then copies the template in and fills its gaps. Dropping packs the built-in
// records to the front, so a slot pointer held from before a drop may afterwards name another
// record or a cleared slot.
PackageVariantRegistry package_variant_registry;

namespace {

PackageVariantRegistry &registry()
{
    return package_variant_registry;
}

PackageVariant *find(const char *id)
{
    PackageVariantRegistry &r = registry();
    for (uint32_t i = 0; i < r.count; i++)
        if (std::strncmp(r.slots[i].id, id, sizeof r.slots[i].id) == 0)
            return &r.slots[i];
    return nullptr;
}

void set_text(char *field, size_t capacity, const char *text)
{
    std::memset(field, 0, capacity);
    std::memcpy(field, text, strnlen(text, capacity - 1));
}

// A template that filled a text field to the brim still gets it ended.
void end_texts(PackageVariant &v)
{
    char *const fields[] = {v.id, v.display_name, v.module, v.save_namespace, v.selector_group,
                            v.package_id, v.feature_id, v.source_rom};
    // The end is placed by the size of id for each field listed, so a field added here must be at
    // least that large.
    for (char *field : fields)
        field[sizeof v.id - 1] = '\0';
    v.patch_path[sizeof v.patch_path - 1] = '\0';
}

} // namespace

extern "C" {

// A known id returns its slot with the contents intact. A new slot comes back zeroed, and the
// caller must write the id before a lookup can find it.
PackageVariant *package_variant_acquire(const char *id)
{
    PackageVariantRegistry &r = registry();
    if (id)
        if (PackageVariant *slot = find(id))
            return slot;
    if (r.count >= PACKAGE_VARIANT_MAX) {
        std::fprintf(stderr, "[variant] registry full (%u); '%s' dropped\n", unsigned(PACKAGE_VARIANT_MAX),
                     id ? id : "");
        return nullptr;
    }
    PackageVariant *slot = &r.slots[r.count++];
    std::memset(slot, 0, sizeof *slot);
    return slot;
}

void package_variant_drop_packaged(void)
{
    PackageVariantRegistry &r = registry();
    PackageVariant *current = nullptr;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < r.count; i++) {
        if (!r.slots[i].builtin)
            continue;
        // Compared before the move, while r.current still holds the old address. With built-in A,
        // package P and built-in B, B current, B moves from slot 2 to 1 and the selection follows
        // it.
        if (r.current == &r.slots[i])
            current = &r.slots[kept];
        if (kept != i)
            std::memmove(&r.slots[kept], &r.slots[i], sizeof r.slots[i]);
        kept++;
    }
    for (uint32_t i = kept; i < r.count; i++)
        std::memset(&r.slots[i], 0, sizeof r.slots[i]);
    r.count = kept;
    r.current = current ? current : (kept ? &r.slots[0] : nullptr);
}

PackageVariant *package_variant_register(const PackageVariant *variant)
{
    if (!variant || !variant->id[0])
        return nullptr;
    char id[sizeof variant->id];
    set_text(id, sizeof id, variant->id);
    if (const PackageVariant *existing = find(id)) {
        if (existing->builtin) {
            std::fprintf(stderr,
                         "[variant] package variant '%s' collides with the title's builtin variant; ignored\n", id);
            return nullptr;
        }
    }
    PackageVariant *slot = package_variant_acquire(id);
    if (!slot)
        return nullptr;
    // Members laid out after boot_entry are not taken from the template.
    const size_t copied = offsetof(PackageVariant, boot_entry) + sizeof variant->boot_entry;
    if (slot != variant)
        std::memmove(slot, variant, copied);
    end_texts(*slot);
    if (!slot->display_name[0])
        set_text(slot->display_name, sizeof slot->display_name, id);
    if (!slot->save_namespace[0])
        set_text(slot->save_namespace, sizeof slot->save_namespace, id);
    if (!slot->selector_group[0])
        set_text(slot->selector_group, sizeof slot->selector_group, "default");
    if (slot->boot_poke_count > PACKAGE_VARIANT_POKE_MAX)
        slot->boot_poke_count = PACKAGE_VARIANT_POKE_MAX;
    // Set whatever the template says, so that the next drop removes this record.
    slot->builtin = 0;
    set_text(slot->status, sizeof slot->status, "not yet checked");
    slot->check_result = 0;
    return slot;
}

} // extern "C"
