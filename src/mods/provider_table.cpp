// The constant provider table handed to the launcher. Operations that are
// not offered stay null; the launcher treats a null slot as not offered.
#include "mods/mods.h"

namespace {

const ModProviderTable kProviderTable = [] {
    ModProviderTable t{};
    t.context = nullptr;
    t.package_extension = ".snesmod";
    t.package_description = "Orvane mod package (.snesmod)";
    return t;
}();

} // namespace

extern "C" const ModProviderTable *mods_provider_table(void)
{
    return &kProviderTable;
}
