// The three hook lists, the trusted plug-in registry and the VRAM watch.
// Nothing in this program registers a plug-in: the registry stays empty and
// the lists stay empty, so the filter and the frame tick pass everything
// through. (The tests fill them through their own support library.)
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
