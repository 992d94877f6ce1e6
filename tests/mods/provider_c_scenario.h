/* A scenario written in plain C against the mod runtime's C interface. */
#ifndef ORVANE_TESTS_MODS_PROVIDER_C_SCENARIO_H
#define ORVANE_TESTS_MODS_PROVIDER_C_SCENARIO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProviderCScenario {
    const char *mods_folder;
    const char *target_id;
    const char *stock_sha256;
    const char *archive;
    const char *package_id;
    const char *feature_id;
    const char *option_id;
    const char *bad_value;
    const char *resource_id;
    const char *folder;
} ProviderCScenario;

/* 1 when every step passed; report holds the out-of-range message, or the
 * step that failed. */
int provider_c_scenario(const ProviderCScenario *scenario, char *report, size_t report_size);

#ifdef __cplusplus
}
#endif
#endif
