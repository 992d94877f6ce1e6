// The mod runtime's test seam: everything here reaches the runtime through
// its own accessors and registration calls, none of which the game makes.
#include "mods_test_seam.h"

#include <cstring>

namespace {

InstalledPackages &test_store()
{
    static InstalledPackages store;
    return store;
}

void add_test_store(InstalledPackages &installed)
{
    for (const auto &[id, versions] : test_store())
        for (const auto &[version, manifest] : versions)
            installed[id][version] = manifest;
}

} // namespace

void mods_test_add_apu_filter(ApuWriteFilter filter)
{
    mods_apu_write_filters().push_back(filter);
}

void mods_test_add_frame_tick(FrameTickHook hook)
{
    mods_frame_tick_hooks().push_back(hook);
}

void mods_test_add_activation(PluginActivation activation)
{
    mods_plugin_activations().push_back(activation);
}

void mods_test_register_plugin(const std::string &plugin_id, PluginActivation activation)
{
    trusted_plugin_registry()[plugin_id] = activation;
}

void mods_test_set_store(const InstalledPackages &packages)
{
    test_store() = packages;
    mods_set_scan_extra(add_test_store);
}

void mods_test_reset_store()
{
    test_store().clear();
    mods_set_scan_extra(nullptr);
}

void mods_test_reset_variants()
{
    std::memset(&package_variant_registry, 0, sizeof package_variant_registry);
}

void mods_test_reset()
{
    mods_context() = ModsManager{};
    snes_mod_runtime_set_rom_catalog_c(nullptr, 0);
    mods_test_reset_store();
    mods_apu_write_filters().clear();
    mods_frame_tick_hooks().clear();
    mods_plugin_activations().clear();
    trusted_plugin_registry().clear();
    mods_vram_watch() = ModVramWatch{};
    mods_set_coverage_switch(nullptr);
    mods_set_rom_verifier(nullptr);
    mods_forget_rom_checks();
    mods_forget_msu1_owner();
    mods_test_reset_variants();
}
