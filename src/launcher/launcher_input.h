/* The launcher window's small services: its own gamepad slots, the native
 * file and folder pickers with their filter check and start-up self-test,
 * and the test script that drives the window with screenshots. */
#ifndef ORVANE_LAUNCHER_LAUNCHER_INPUT_H
#define ORVANE_LAUNCHER_LAUNCHER_INPUT_H

#include <stdbool.h>
#include <stdint.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PVS_GAMEPAD_SLOTS = 8 };

/* One attached gamepad as the controller pages see it. */
typedef struct PvsGamepadEntry {
    uint32_t instance_id;
    char name[64];      /* "Gamepad" when SDL has none */
    char guid[40];      /* SDL's text form of the GUID */
    int32_t gyro_active;
    float gyro_reading; /* third of the gyro's three values */
} PvsGamepadEntry;

/* Slot index holding the instance id, or -1. */
int pvs_gamepad_slot(uint32_t instance_id);
/* Lists the attached pads into list (capacity entries), opens new ones into
 * free slots and frees the slots of pads no longer attached. */
int pvs_gamepad_open(PvsGamepadEntry *list, int capacity, bool want_gyro);
bool pvs_gamepad_is_idle(uint32_t instance_id);
uint32_t pvs_gamepad_buttons(uint32_t instance_id);
void pvs_gamepad_close(void);

/* Runs the picker self-test when PAVISE_PICKER_SELFTEST asks for it. */
bool pvs_picker_selftest(void);
/* The pickers: -1 bad output buffer, 0 cancelled or rejected, 1 chosen,
 * 2 no dialog could be shown. */
int pvs_pick_open_file(const char *title, const char *const *patterns, int pattern_count,
                       const char *filter_description, char *out, int size);
/* 1 rejected (path emptied, the user told why), 0 accepted. */
int pvs_pick_file_checked(const char *title, const char *const *patterns, int pattern_count, char *path);
/* The filter test alone: 1 when the file name matches one of the patterns. */
int pvs_pick_file_matches(const char *const *patterns, int pattern_count, const char *path);
int pvs_pick_folder(const char *title, const char *start_folder, char *out, int size);
int pvs_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                       const char *filter_description, char *out, int size);

enum { PVS_SCRIPT_MAX_COMMANDS = 64, PVS_SCRIPT_MAX_TEXT = 2047 };

/* Reads WRQ_SCRIPT once when the frame loop starts. */
void pvs_script_load(void);
/* Loads a script from text (the same rules as WRQ_SCRIPT); null stops it. */
void pvs_script_load_text(const char *text);
int pvs_script_command_count(void);
const char *pvs_script_command(int index);
/* Runs one frame of the script; true when it asks to end. */
bool pvs_script_step(LauncherPlatform *platform, LauncherModel *model);
bool pvs_script_run_frame(LauncherPlatform *platform, LauncherModel *model);
bool pvs_script_run_without_model(LauncherPlatform *platform);
/* True while a test script drives the window: each frame then counts as
 * 1/60 s, so fades, tooltips and caret blinks look the same in every run. */
bool pvs_script_active(void);
void pvs_script_press_key(LauncherPlatform *platform, int32_t key_code);
/* Opens an http or https address, or an existing folder, with the desktop's
 * handler; anything else is refused. The pages' links and folder buttons
 * and Dear ImGui's text links all go through it. */
bool pvs_open_in_shell(const char *target);
/* Tests: record the address instead of opening it (null: open again). */
typedef void (*PvsShellRecorder)(const char *address);
void pvs_open_in_shell_record(PvsShellRecorder recorder);

/* Writes a PNG of the back buffer (width x height pixels). */
bool pvs_debug_shot(const char *path, int width, int height);

#ifdef __cplusplus
}
#endif
#endif
