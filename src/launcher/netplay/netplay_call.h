// Checked calls into the netplay provider: a missing record or slot gives
// the fallback (an operation without a result simply does not run).
#pragma once

#include "launcher/netplay/netplay_provider.h"

#include <string>

namespace pvs_np {

template <class Op>
bool has(const NetplayProvider *np, Op NetplayProvider::*op)
{
    return np && np->*op;
}

// Calls a slot that answers; fallback when absent.
template <class R, class... P, class... A>
R call(const NetplayProvider *np, R (*NetplayProvider::*op)(void *, P...), R fallback, A... args)
{
    R (*fn)(void *, P...) = np ? np->*op : nullptr;
    return fn ? fn(np->context, static_cast<P>(args)...) : fallback;
}

// Runs a slot without an answer; false when absent.
template <class... P, class... A>
bool run(const NetplayProvider *np, void (*NetplayProvider::*op)(void *, P...), A... args)
{
    void (*fn)(void *, P...) = np ? np->*op : nullptr;
    if (!fn)
        return false;
    fn(np->context, static_cast<P>(args)...);
    return true;
}

// A provider text copied at once ("" for an absent slot or a null answer).
inline std::string text(const NetplayProvider *np, const char *(*NetplayProvider::*op)(void *))
{
    const char *s = call(np, op, static_cast<const char *>(nullptr));
    return s ? std::string(s) : std::string();
}

} // namespace pvs_np
