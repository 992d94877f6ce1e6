// The constant provider table handed to the launcher: 35 pointer-sized
// slots. Operations this runtime does not offer stay null; the launcher
// treats a null slot as not offered. Slots 28 and 29 report the packages a
// scan left out, so the Mods page shows them instead of the runtime failing.
#include "mods/provider/provider.h"

namespace {

const ModProviderTable kProviderTable = [] {
    ModProviderTable t{};
    t.context = nullptr;
    t.package_count = provider_package_count;
    t.package_get = provider_package_get;
    t.option_get = provider_option_get;
    t.choice_get = provider_choice_get;
    t.version_count = provider_version_count;
    t.version_get = provider_version_get;
    t.install = provider_install;
    t.remove = provider_remove;
    t.enable = provider_enable;
    t.select = provider_select;
    t.set_option = provider_set_option;
    t.commit = provider_commit;
    t.error = provider_error;
    t.feature_count = provider_feature_count;
    t.feature_get = provider_feature_get;
    t.feature_option_get = provider_feature_option_get;
    t.feature_choice_get = provider_feature_choice_get;
    t.feature_enable = provider_feature_enable;
    t.feature_set_option = provider_feature_set_option;
    t.diagnostic_count = provider_diagnostic_count;
    t.diagnostic_get = provider_diagnostic_get;
    t.package_extension = ".snesmod";
    t.package_description = "Orvane mod package (.snesmod)";
    t.feature_resource_count = provider_feature_resource_count;
    t.feature_resource_get = provider_feature_resource_get;
    t.feature_resource_set_path = provider_feature_resource_set_path;
    t.load_failure_count = provider_load_failure_count;
    t.load_failure_get = provider_load_failure_get;
    return t;
}();

} // namespace

extern "C" const ModProviderTable *mods_provider_table(void)
{
    return &kProviderTable;
}
