/* Tier-2 capture and MSU-1 entry points the runtime calls; declared
 * here until those units land. */
#ifndef ORVANE_CORE_RUNTIME_PENDING_MODS_H
#define ORVANE_CORE_RUNTIME_PENDING_MODS_H

#ifdef __cplusplus
extern "C" {
#endif

void recomp_coverage_set_title_default(int on);
void recomp_coverage_frame_tick(void);
/* MSU-1 switch and pack, read when a GameInfo is installed. */
void msu1_init_from_environment(void);

#ifdef __cplusplus
}
#endif
#endif
