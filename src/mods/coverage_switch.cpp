// The capture switch that the engine-owned Coverage Capture package mirrors:
// the one the host installs (the capture unit's), else a stand-in for it
// (tests of the rules alone): capture is on exactly while the package
// requests it, the package is not exposed, and the source of the decision
// is the request ("mod") or the default.
#include "mods/mods.h"

namespace {

bool g_requested = false;

void unlinked_set_mod(int on)
{
    g_requested = on != 0;
}

int unlinked_enabled()
{
    return g_requested ? 1 : 0;
}

int unlinked_mod_exposed()
{
    return 0;
}

const char *unlinked_source()
{
    return g_requested ? "mod" : "default";
}

const ModsCoverageSwitch kUnlinked = {unlinked_set_mod, unlinked_enabled, unlinked_mod_exposed, unlinked_source};
ModsCoverageSwitch g_switch = kUnlinked;

} // namespace

const ModsCoverageSwitch &mods_coverage_switch()
{
    return g_switch;
}

void mods_set_coverage_switch(const ModsCoverageSwitch *ops)
{
    g_requested = false;
    g_switch = ops ? *ops : kUnlinked;
}
