// Runs the work of an entry point or provider operation under a catch-all:
// a throw is reported by mods_report_failure under the operation's own name
// and the operation returns its failure value.
#pragma once

#include <exception>

#include "mods/mods.h"

template <typename R, typename F> R mods_guarded(const char *name, R fallback, F &&work) noexcept
{
    try {
        return work();
    } catch (const std::exception &e) {
        mods_report_failure(name, e.what());
    } catch (...) {
        mods_report_failure(name, "unknown exception");
    }
    return fallback;
}
