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

} // namespace

// The library's own scan and its stand-in. Programs that link this seam link
// with --wrap of the scan's (mangled) name, see tests/CMakeLists.txt: every
// call of mods_scan_packages outside package_scan.cpp, the initialise and
// the provider's install and remove included, reaches the stand-in, which
// runs the real scan and then adds the test store as if found on disk.
#define MODS_SCAN_SYMBOL "_Z18mods_scan_packagesPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"
bool mods_real_scan_packages(std::string *error) __asm__("__real_" MODS_SCAN_SYMBOL);
bool mods_test_scan_packages(std::string *error) __asm__("__wrap_" MODS_SCAN_SYMBOL);

bool mods_test_scan_packages(std::string *error)
{
    if (!mods_real_scan_packages(error))
        return false;
    if (test_store().empty())
        return true;
    ModsManager &m = mods_context();
    for (const auto &[id, versions] : test_store())
        for (const auto &[version, manifest] : versions)
            mods_store_add(manifest);
    // The engine-owned package stays the engine's, as a scan of the disk
    // leaves it.
    mods_store_add(mods_engine_package(m));
    return true;
}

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
}

void mods_test_reset_store()
{
    test_store().clear();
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
