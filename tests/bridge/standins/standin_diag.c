/* Replaced when the write log and tier-2 capture land: both are off. */
#include "core/bridge/pending_diag.h"

/* Answers the bridge's write-log calls with a constant off state: wlog_active returns 0, and the
   enter and exit hooks discard their input and keep nothing, so unbalanced enter and exit calls do
   no harm here. The recomp_coverage bodies sit under #if 0 and add no symbols, so they cannot
   clash at link time with the core's placeholders. */
int wlog_active(void) { return 0; }
void wlog_enter_call(const char *name) { (void)name; }
void wlog_exit_call(void) {}

/* Tier-2 capture stand-ins come from the core's own placeholders. */
#if 0
int recomp_coverage_enabled(void) { return 0; }
void recomp_coverage_cost_sample(uint32_t target, uint8_t mx, uint8_t emulation, uint32_t cycles)
{
    (void)target; (void)mx; (void)emulation; (void)cycles;
}
int recomp_coverage_note_site(uint32_t site, uint32_t target, uint8_t entry, uint8_t kind, int32_t mode)
{
    (void)site; (void)target; (void)entry; (void)kind; (void)mode;
    return -1;
}
uint64_t recomp_coverage_next_sequence(void) { return 0; }
void recomp_coverage_note_ram_routine(uint32_t entry, uint32_t caller, uint8_t entry_byte)
{
    (void)entry; (void)caller; (void)entry_byte;
}
void recomp_coverage_journal_site(int index) { (void)index; }
void recomp_coverage_flush_journal(void) {}
void recomp_coverage_export_manifest(const char *title) { (void)title; }
int recomp_coverage_site_observed(int index, uint64_t sequence, int32_t frame)
{
    (void)index; (void)sequence; (void)frame;
    return 0;
}
#endif
