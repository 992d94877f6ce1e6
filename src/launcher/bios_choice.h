/* The BIOS a console boots: the user's choice, its verification state, and
 * the popups that switch to a retail BIOS (which has to be prepared into
 * the build first) or back to the built-in open BIOS. All run on the main
 * thread and take the model first; a null model does nothing and gives the
 * neutral answer. */
#ifndef ORVANE_LAUNCHER_BIOS_CHOICE_H
#define ORVANE_LAUNCHER_BIOS_CHOICE_H

#include <stdint.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the host's BIOS probe answers; the caller zeroes it. */
typedef struct BiosProbeResult {
    int32_t usable;         /* the image can be used */
    int32_t warning;        /* the message is a warning */
    char message[160];      /* text to show; empty for none */
    int32_t needs_prepare;  /* a retail BIOS that has to be prepared into the build */
    int32_t no_bios_needed; /* this game needs no BIOS choice */
} BiosProbeResult;

/* Recomputes bios_ok, bios_warning, bios_needs_prepare, bios_not_needed
 * and bios_status from the stored path and the host's probe. */
void pvs_bios_refresh_status(LauncherModel *m);
/* The user picked a BIOS file; an empty path means the built-in BIOS. */
void pvs_bios_select(LauncherModel *m, const char *path);
/* Stores the absolute path (clears it for an empty one), forgets the
 * previous and pending paths, refreshes the status and remembers paths. */
void pvs_bios_set_path(LauncherModel *m, const char *path);

int pvs_bios_section_visible(const LauncherModel *m);
int pvs_bios_missing(const LauncherModel *m);
int pvs_bios_needs_preparation(const LauncherModel *m);
int pvs_bios_prepare_available(const LauncherModel *m);
/* The host's texts, or the defaults. */
const char *pvs_bios_prepare_button_label(const LauncherModel *m);
const char *pvs_bios_prepare_title(const LauncherModel *m);
const char *pvs_bios_prepare_help(const LauncherModel *m);

/* The "BIOS not ready to Play" prompt. */
void pvs_bios_prompt_open(LauncherModel *m);
void pvs_bios_prompt_close(LauncherModel *m);
void pvs_bios_prompt_prepare(LauncherModel *m);
void pvs_bios_prompt_use_open_bios(LauncherModel *m);
/* The "Switch BIOS?" popup. */
void pvs_bios_switch_confirm(LauncherModel *m);
void pvs_bios_switch_dismiss(LauncherModel *m);

/* PLAY opens the BIOS prompt instead of starting the game. */
int pvs_play_needs_bios_prompt(const LauncherModel *m);
/* Why the setup's BIOS preparation cannot start yet; null when it can (or
 * when no preparation is due). */
const char *pvs_generate_blocked_reason(const LauncherModel *m);
/* The setup's prepare step is offered and not done yet. */
int pvs_prepare_offered(const LauncherModel *m);

#ifdef __cplusplus
}
#endif
#endif
