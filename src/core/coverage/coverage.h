/* Tier-2 coverage capture: records where recompiled code fell back to the
 * interpreter, which work-RAM routines ran and what interpreted code cost,
 * in an append-only journal (one JSON line per new site) and a periodically
 * replaced manifest, for the next code generation. Emulation thread only.
 * Plain C. */
#ifndef ORVANE_CORE_COVERAGE_COVERAGE_H
#define ORVANE_CORE_COVERAGE_COVERAGE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define COVERAGE_SITE_MAX 65536
#define COVERAGE_TABLE_SLOTS 131072
#define COVERAGE_RAM_ROUTINES 64
#define COVERAGE_RAM_BYTES 512

enum {
    COVERAGE_KIND_INDIRECT_GOTO = 1,
    COVERAGE_KIND_BANK_MISS = 2,
    COVERAGE_KIND_CALL_GAP = 3,
    COVERAGE_KIND_GOTO_GAP = 4,
};

/* Site record flags. */
#define COVERAGE_SITE_JOURNALED 1u        /* written by a negative-mode note */
#define COVERAGE_SITE_BRIDGE_JOURNALED 8u /* written after the bridge saw it */

typedef struct CoverageSite {
    uint32_t site_pc24;
    uint32_t target_pc24;
    uint8_t entry; /* bit 1 M, bit 0 X, bit 2 emulation */
    uint8_t site_kind;
    uint64_t completed_hits;
    uint64_t observed_hits;
    uint64_t yielded_hits;
    uint64_t pending_hits;
    uint64_t sequence;
    uint32_t flags;
    char fallback_reason[64];
    uint64_t bail_hits;
    int32_t first_frame;
    int32_t last_frame;
} CoverageSite;

typedef struct RamRoutine {
    uint32_t entry_pc24;
    uint32_t first_caller;
    uint8_t entry;
    uint8_t nondeterministic;
    uint16_t likely_len;
    uint32_t hash;
    uint64_t hits;
    int32_t first_frame;
    uint8_t bytes[COVERAGE_RAM_BYTES];
} RamRoutine;

typedef struct CoverageCost {
    uint32_t target_pc24;
    uint8_t mx;
    uint8_t emulation;
    uint8_t used;
    uint8_t processor; /* 0 main CPU, else SA-1 */
    uint64_t count;
    uint64_t cycles;
} CoverageCost;

/* Hooks generated code may set. */
typedef const char *(*CoverageSiteResolver)(uint32_t site, uint32_t target);
typedef void (*CoverageFlushHook)(void);

/* ---- the decision ---- */
/* expose flag, config override and launch override (-1 none, 0 off, 1 on). */
void recomp_coverage_configure(int expose, int config_override, int launch_override);
void recomp_coverage_set_title_default(int on);
/* The mod runtime's engine-owned package asks for capture (or stops asking). */
void recomp_coverage_set_mod(int on);
/* Shows the engine-owned package even while capture is off. */
void recomp_coverage_set_mod_exposed(int on);
void recomp_coverage_refresh(void);
int recomp_coverage_enabled(void);
int recomp_coverage_mod_exposed(void);
/* "default", "mod", "config", "environment", "journal environment" or
 * "launch": what decided the current state. */
const char *recomp_coverage_source(void);
int recomp_coverage_failed(void);
int recomp_coverage_has_identity(void);

/* ---- generated-code inputs ---- */
/* Identity texts of the recompiled program; null leaves a text as it is. */
void recomp_coverage_set_identity(const char *rom_sha256, const char *module_id, const char *program_digest,
                                  const char *generation_digest, const char *mapper);
void recomp_coverage_set_hooks(CoverageSiteResolver resolver, CoverageFlushHook flush);
/* The site resolver's fallback reason, "exact_entry_unavailable" without one. */
const char *recomp_coverage_resolve_entry(uint32_t site, uint32_t target);

/* ---- capture files ---- */
void recomp_coverage_open_capture(const char *title);
const char *recomp_coverage_manifest_path(const char *title);
const char *recomp_coverage_journal_path(void);
const char *recomp_coverage_capture_id(void);
FILE *recomp_coverage_journal(const char *title);
uint64_t recomp_coverage_next_sequence(void);
void recomp_coverage_flush_journal(void);
void recomp_coverage_close_journal(void);
/* Replaces dst by src (synced, renamed, folder synced); 1 on success. */
int recomp_replace_file(const char *src, const char *dst);

/* ---- events ---- */
/* Returns the site's record index, or -1 (capture off, or no room). */
int recomp_coverage_note_site(uint32_t site, uint32_t target, uint8_t entry, uint8_t kind, int32_t mode);
/* Counts one observed hit, stamps sequence and last frame, counts a tier hit;
 * returns 1 the first time the bridge sees the record. */
int recomp_coverage_site_observed(int index, uint64_t sequence, int32_t frame);
void recomp_coverage_journal_site(int index);
void recomp_coverage_note_ram_routine(uint32_t entry, uint32_t caller, uint8_t entry_byte);
void recomp_coverage_cost_sample(uint32_t target, uint8_t mx, uint8_t emulation, uint32_t cycles);
void recomp_coverage_cost_sample_proc(uint8_t processor, uint32_t target, uint8_t mx, uint8_t emulation,
                                      uint32_t cycles);

/* ---- periodic work ---- */
void recomp_coverage_frame_tick(void);
void recomp_coverage_export_manifest(const char *title);
/* Writes the manifest document through "<path>.tmp"; 1 when it replaced path. */
int recomp_coverage_write_checkpoint(const char *path, const char *title);

/* ---- read-only views (diagnostics, tests) ---- */
int32_t recomp_coverage_distinct_sites(void);
const CoverageSite *recomp_coverage_site(int index);
uint64_t recomp_coverage_overflowed_tuples(void);
int recomp_coverage_ram_routine_count(void);
const RamRoutine *recomp_coverage_ram_routine(int index);
uint64_t recomp_coverage_ram_routines_overflow(void);
uint64_t recomp_coverage_dropped_cost_samples(void);
/* Forgets every record, input, path and hook and closes the journal (tests). */
void recomp_coverage_reset(void);

#ifdef __cplusplus
}
#endif
#endif
