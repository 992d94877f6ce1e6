// The three hook lists, the trusted plug-in registry and the VRAM watch.
// Nothing in this program registers a plug-in: the registry stays empty and
// the lists stay empty, so the filter and the frame tick pass everything
// through. The seam at the end adds entries for tests.
#include "mods/mods.h"

std::vector<ApuWriteFilter> &mods_apu_write_filters()
{
    static std::vector<ApuWriteFilter> filters;
    return filters;
}

std::vector<FrameTickHook> &mods_frame_tick_hooks()
{
    static std::vector<FrameTickHook> hooks;
    return hooks;
}

std::vector<PluginActivation> &mods_plugin_activations()
{
    static std::vector<PluginActivation> activations;
    return activations;
}

std::map<std::string, PluginActivation> &trusted_plugin_registry()
{
    static std::map<std::string, PluginActivation> registry;
    return registry;
}

ModVramWatch &mods_vram_watch()
{
    static ModVramWatch watch;
    return watch;
}

extern "C" void mods_vram_watch_on_write(uint32_t word_address)
{
    (void)word_address;
    ModVramWatch &watch = mods_vram_watch();
    if (watch.enabled)
        watch.dirty = true;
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

void mods_test_reset()
{
    mods_context() = ModsManager{};
    mods_test_reset_catalog();
    mods_test_reset_store();
    mods_apu_write_filters().clear();
    mods_frame_tick_hooks().clear();
    mods_plugin_activations().clear();
    trusted_plugin_registry().clear();
    mods_vram_watch() = ModVramWatch{};
    mods_set_coverage_switch(nullptr);
    mods_test_reset_rom_checks();
    mods_test_reset_msu1_owner();
    mods_test_reset_variants();
}
