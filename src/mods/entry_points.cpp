// The mod runtime's plain entry points. Each runs its work under a catch-all:
// a throw is reported by mods_report_failure under the entry point's name and
// the entry point returns its failure value.
#include "mods/mods_guard.h"

namespace {

// Borrowed, not copied: whoever calls snes_mod_runtime_set_rom_catalog_c must keep the array alive
// until another call replaces it.
const RomCatalogEntry *g_catalog_entries = nullptr;
int32_t g_catalog_count = 0;
// Goes up on each set call, even when the same array is passed again, so a reader tests it for
// inequality with the value it last saw.
uint32_t g_catalog_generation = 0;

} // namespace

extern "C" {

int snes_mod_runtime_initialize_c(const char *mods_folder, const char *target_id, const char *stock_rom_sha256)
{
    return mods_guarded("snes_mod_runtime_initialize_c", 0, [&] {
        std::filesystem::path folder(mods_folder ? mods_folder : "mods");
        return mods_initialize(folder, target_id ? target_id : "", stock_rom_sha256 ? stock_rom_sha256 : "") ? 1
                                                                                                              : 0;
    });
}

void snes_mod_runtime_set_rom_catalog_c(const RomCatalogEntry *entries, int32_t count)
{
    // Readers are left with two states: a null pointer with count 0, or a non-null pointer with
    // count 1 or more. Both (array, -3) and (null, 5) end as (null, 0).
    if (count < 1) {
        entries = nullptr;
        count = 0;
    } else if (!entries) {
        count = 0;
    }
    g_catalog_entries = entries;
    g_catalog_count = count;
    g_catalog_generation++;
}

int snes_mod_runtime_commit_c(const char *rom_path)
{
    return mods_guarded("snes_mod_runtime_commit_c", 0, [&] {
        std::filesystem::path rom(rom_path ? rom_path : "");
        return mods_commit_plan(rom) ? 1 : 0;
    });
}

void snes_mod_runtime_activate_plugins_c(void)
{
    mods_guarded("snes_mod_runtime_activate_plugins_c", 0, [] {
        ModsManager &m = mods_context();
        if (!m.active)
            return 0;
        // Emptied before the activations run, so that hooks they add are not doubled when plug-ins
        // are activated a second time.
        mods_frame_tick_hooks().clear();
        mods_apu_write_filters().clear();
        std::vector<PluginActivation> &activations = mods_plugin_activations();
        // The size is read again on each pass, so an activation appended by an earlier one still
        // gets its turn in this loop.
        for (size_t i = 0; i < activations.size(); i++)
            if (activations[i])
                activations[i]();
        // A copy: an activation may commit again and replace the plan.
        const std::vector<PluginBinding> bindings = m.committed_plan.bindings;
        for (const PluginBinding &b : bindings)
            if (b.activate)
                b.activate();
        return 0;
    });
}

int snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value)
{
    return mods_guarded("snes_mod_runtime_filter_apu_write_c", 0, [&] {
        std::vector<ApuWriteFilter> &filters = mods_apu_write_filters();
        // Filters run in list order and the first to return true ends the loop, so later ones do
        // not see that write. A throw gives 0, the same answer as no filter taking the write.
        for (size_t i = 0; i < filters.size(); i++)
            if (filters[i] && filters[i](address, value))
                return 1;
        return 0;
    });
}

void snes_mod_runtime_frame_tick_c(void)
{
    mods_guarded("snes_mod_runtime_frame_tick_c", 0, [] {
        std::vector<FrameTickHook> &hooks = mods_frame_tick_hooks();
        for (size_t i = 0; i < hooks.size(); i++)
            if (hooks[i])
                hooks[i]();
        return 0;
    });
}

const char *snes_mod_runtime_last_error_c(void)
{
    // Points into the buffer of last_error itself: copy the text before anything changes that
    // string.
    return mods_context().last_error.c_str();
}

const ModProviderTable *snes_mod_runtime_launcher_provider_c(void)
{
    // A null result means either that the runtime is inactive or that the call failed.
    return mods_guarded<const ModProviderTable *>("snes_mod_runtime_launcher_provider_c", nullptr,
                                             [] { return mods_context().active ? mods_provider_table() : nullptr; });
}

const RomCatalogEntry *mods_rom_catalog_entries(void)
{
    return g_catalog_entries;
}

int32_t mods_rom_catalog_count(void)
{
    return g_catalog_count;
}

uint32_t mods_rom_catalog_generation(void)
{
    return g_catalog_generation;
}

} // extern "C"
