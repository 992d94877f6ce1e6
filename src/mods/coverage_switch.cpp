// The capture switch that the engine-owned Coverage Capture package mirrors:
// the one the host installs (the capture unit's), else a stand-in for it
// (tests of the rules alone): capture is on exactly while the package
// requests it, the package is not exposed, and the source of the decision
// is the request ("mod") or the default.
#include "mods/mods.h"

#include <cstring>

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

bool mods_coverage_held(std::string *why)
{
    const char *source = g_switch.source ? g_switch.source() : nullptr;
    const bool on = g_switch.enabled && g_switch.enabled() != 0;
    if (!source || std::strcmp(source, "mod") == 0 || (std::strcmp(source, "default") == 0 && !on))
        return false;
    if (why) {
        const std::string turned = std::string("Coverage Capture is turned ") + (on ? "on" : "off") + " by ";
        if (std::strcmp(source, "config") == 0)
            *why = turned + "CoverageCapture under [Diagnostics] in config.ini (or config.local.ini); change it there.";
        else if (std::strcmp(source, "environment") == 0)
            *why = turned + "the environment variable ORVANE_TIER2_CAPTURE (or ORVANE_TIER2); change it there.";
        else if (std::strcmp(source, "journal environment") == 0)
            *why = turned + "the environment variable ORVANE_TIER2_JOURNAL; change it there.";
        else if (std::strcmp(source, "launch") == 0)
            *why = turned + "--coverage-capture on the command line; start without it to change it here.";
        else if (std::strcmp(source, "default") == 0)
            *why = turned + "this game's own default and cannot be turned off here.";
        else
            *why = turned + source + " and cannot be changed here.";
    }
    return true;
}
