/* The capture's process-global state, shared by the coverage unit's files. */
#ifndef ORVANE_CORE_COVERAGE_INTERNAL_H
#define ORVANE_CORE_COVERAGE_INTERNAL_H

#include "core/coverage/coverage.h"

#define COVERAGE_PATH_MAX 1024
#define COVERAGE_ID_MAX 161
#define COVERAGE_IDENTITY_MAX 129

typedef struct CoverageCapture {
    /* decision */
    int enabled;
    int evaluated;
    const char *source;
    int title_default;
    int mod_request;
    int32_t config_override;
    int32_t launch_override;
    int expose_mod;
    /* files */
    int opened;
    int disabled_at_open;
    int failed;
    char capture_id[COVERAGE_ID_MAX];
    char manifest_path[COVERAGE_PATH_MAX];
    char journal_path[COVERAGE_PATH_MAX];
    FILE *journal;
    char *journal_buffer;
    int close_registered;
    uint64_t sequence;
    uint32_t open_count;
    char build_digest[65];
    /* identity texts and hooks from generated code */
    char rom_sha256[COVERAGE_IDENTITY_MAX];
    char module_id[COVERAGE_IDENTITY_MAX];
    char program_digest[COVERAGE_IDENTITY_MAX];
    char generation_digest[COVERAGE_IDENTITY_MAX];
    char mapper[COVERAGE_IDENTITY_MAX];
    CoverageSiteResolver resolver;
    CoverageFlushHook flush_hook;
    /* sites */
    CoverageSite *sites;
    int32_t site_capacity;
    int32_t distinct_sites;
    uint32_t *site_index;
    uint32_t total_tier_hits;
    uint64_t overflowed_tuples;
    uint64_t journal_write_failures;
    /* work-RAM routines */
    RamRoutine routines[COVERAGE_RAM_ROUTINES];
    int routine_count;
    uint64_t routines_overflow;
    /* costs */
    CoverageCost *costs;
    uint64_t dropped_cost_samples;
    /* frame tick */
    int tick_started;
    long long tick_second;
    long long tick_export_stamp;
} CoverageCapture;

extern CoverageCapture g_coverage;

/* The document head shared by journal lines and the manifest. */
void coverage_write_head(FILE *f, const char *kind, const char *title);
void coverage_write_site_row(FILE *f, const CoverageSite *s);
const char *coverage_entry_mx(uint8_t entry);
/* Journal flush without the capture checks; 0 on a stream error. */
int coverage_flush_stream(void);

#endif
