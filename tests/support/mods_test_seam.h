// What the tests do to the mod runtime that the game never does: hooks and
// trusted plug-ins added as a plug-in would, hand-built manifests installed
// as if read from the store, and the runtime put back to its start state.
// Linked into the test programs only (orvane_mods_test_support).
#pragma once

#include <string>

#include "mods/mods.h"

void mods_test_add_apu_filter(ApuWriteFilter filter);
void mods_test_add_frame_tick(FrameTickHook hook);
void mods_test_add_activation(PluginActivation activation);
void mods_test_register_plugin(const std::string &plugin_id, PluginActivation activation);
// Packages every scan adds after those it finds on disk, as if installed
// (the rules and plan tests use manifests the reader would refuse).
void mods_test_set_store(const InstalledPackages &packages);
void mods_test_reset_store();
// Empties the variant registry (built-in records included).
void mods_test_reset_variants();
// Puts the manager, the catalogue, the lists, the registry, the capture
// switch, the ROM checks, the MSU-1 owner and the variants back to their
// state at program start, and drops the store above.
void mods_test_reset();
