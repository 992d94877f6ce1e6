/* What the selection units ask of operations that other units may offer. */
#ifndef ORVANE_LAUNCHER_ROM_SELECT_INTERNAL_H
#define ORVANE_LAUNCHER_ROM_SELECT_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Recomputes the BIOS state when that operation is linked in. */
void pvs_select_refresh_bios(LauncherModel *m);
/* How many discs of the set have a file that opens. */
int pvs_select_discs_found(LauncherModel *m);
/* The base name: the part after the last '/' or '\'. */
const char *pvs_base_name(const char *path);
/* Length of an open regular file; -1 for anything else. */
int64_t pvs_file_length(FILE *f);
/* 1 when a line break would split the text over more lines. */
int pvs_has_line_break(const char *text);

#ifdef __cplusplus
}
#endif
#endif
