/* Write-log call trace and tier-2 coverage entry points; declared here until
 * the diagnostics and coverage units land. */
#ifndef ORVANE_CORE_BRIDGE_PENDING_DIAG_H
#define ORVANE_CORE_BRIDGE_PENDING_DIAG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif


int recomp_coverage_enabled(void);
void recomp_coverage_cost_sample(uint32_t target, uint8_t mx, uint8_t emulation, uint32_t cycles);
int recomp_coverage_note_site(uint32_t site, uint32_t target, uint8_t entry, uint8_t kind, int32_t mode);
uint64_t recomp_coverage_next_sequence(void);
void recomp_coverage_note_ram_routine(uint32_t entry, uint32_t caller, uint8_t entry_byte);
void recomp_coverage_journal_site(int index);
void recomp_coverage_flush_journal(void);
void recomp_coverage_export_manifest(const char *title);
/* Counts one observed hit on a site record, stamps its sequence and last
 * frame; returns 1 the first time the record is seen by the bridge. */
int recomp_coverage_site_observed(int index, uint64_t sequence, int32_t frame);

#ifdef __cplusplus
}
#endif
#endif
