/* Mod runtime entry points the runtime calls; declared here until that
 * unit lands. */
#ifndef ORVANE_CORE_RUNTIME_PENDING_MODS_H
#define ORVANE_CORE_RUNTIME_PENDING_MODS_H

#ifdef __cplusplus
extern "C" {
#endif

void snes_mod_runtime_frame_tick_c(void);
/* MSU-1 switch and pack, read when a GameInfo is installed. */
void msu1_init_from_environment(void);

#ifdef __cplusplus
}
#endif
#endif
