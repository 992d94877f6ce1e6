/* The pass code of a game that keeps its progress as twelve digits 1..8:
 * either a 22-byte record inside the game's save file or the first line of
 * a text file. */
#ifndef ORVANE_LAUNCHER_PASSCODE_FILE_H
#define ORVANE_LAUNCHER_PASSCODE_FILE_H

#include <stdint.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PVS_PASSCODE_RECORD_SIZE = 22,
    PVS_PASSCODE_DIGITS = 12,
    PVS_PASSCODE_DEFAULT_SAVE_SIZE = 2048,
};

/* The record's check byte over twelve digits. */
uint8_t pvs_passcode_check_byte(const uint8_t digits[PVS_PASSCODE_DIGITS]);
/* Reads the pass code into passcode_text (empty when there is none). */
void pvs_passcode_load(LauncherModel *m);
/* Writes the pass code, then reloads it. Returns 1 when a file was written;
 * a text that is not twelve digits 1..8 writes nothing. */
int pvs_passcode_save(LauncherModel *m, const char *text);

#ifdef __cplusplus
}
#endif
#endif
