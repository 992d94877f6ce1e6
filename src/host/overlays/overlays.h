/* The frozen overlays: the save-state browser, the rewind filmstrip and the
 * presentation pass, event pump and self-tests of their loops. Pad words use
 * the host's 12-bit layout. */
#ifndef ORVANE_HOST_OVERLAYS_H
#define ORVANE_HOST_OVERLAYS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PAD_B = 0x001, PAD_Y = 0x002, PAD_SELECT = 0x004, PAD_START = 0x008,
    PAD_UP = 0x010, PAD_DOWN = 0x020, PAD_LEFT = 0x040, PAD_RIGHT = 0x080,
    PAD_A = 0x100, PAD_X = 0x200, PAD_L = 0x400, PAD_R = 0x800,
};

#define MENU_W 512
#define MENU_H 448
#define MENU_SLOTS 13
#define MENU_THUMB_W 128
#define MENU_THUMB_H 112
#define MENU_THUMB_MAGIC 0x42485453u /* "STHB" */
#define MENU_CAPTURE_PIXELS 262144
#define STRIP_W 512
#define STRIP_H 176

/* Save-state browser. */
int savestate_menu_gesture(uint32_t pad);
int savestate_menu_is_open(void);
void savestate_menu_close(void);
void savestate_menu_pad(uint32_t pad, uint32_t now_ms);
void savestate_menu_key(int key, int repeat);
int savestate_menu_image(const uint32_t **pixels, int *width, int *height);
void savestate_menu_capture(const uint32_t *pixels, int width, int height);
typedef int (*SaveMenuCaptureHook)(uint32_t *buffer, int64_t capacity, int *width, int *height);
void savestate_menu_set_capture_hook(SaveMenuCaptureHook hook);
uint32_t input_release_filter(uint32_t pad);
void savestate_menu_move(int delta);
void savestate_menu_act(int save);
/* Saves the slot with its picture; returns where the state went
 * (SaveDestination, savestate_write_kept): kSaveDest_Beside when the slot
 * file is read-only, 0 on failure. */
int savestate_menu_save_slot(int slot);
/* The same, with the file written in written (empty on failure). */
int savestate_menu_save_slot_to(int slot, char *written, size_t written_size);
void savestate_menu_load_thumbnails(void);
int savestate_slot_exists(int slot);
void savestate_menu_draw(void);

/* Read-only views and test resets. */
int savestate_menu_selected(void);
const char *savestate_menu_status(void);
/* The cached thumbnail of a slot, null when it has none. */
const uint32_t *savestate_menu_thumbnail(int slot);
/* 1 when the slot holds a state saved with another ROM (read with the
 * thumbnails: when the browser opens and after each save). */
int savestate_menu_slot_other_rom(int slot);
void savestate_menu_reset(void);
/* "<slot file>.thumb" for a slot. Returns 0 when it does not fit. */
int savestate_thumb_path(int slot, char *out, size_t size);

/* Rewind filmstrip picture. */
int rewind_draw_strip(const uint32_t **pixels, int *width, int *height);
/* Draws the strip for a selection k of count snapshots whose thumbnails
 * come from thumb(k) (null: none). */
void rewind_strip_render(uint32_t *pixels, int k, int count, int interval, const uint32_t *(*thumb)(int));
/* "-%d.%dS" for the age of selection k. */
void rewind_strip_age_text(char *out, size_t size, int interval, int k);
/* Width of the position bar (0 with fewer than two snapshots). */
int rewind_strip_bar_width(int k, int count);

#ifdef __cplusplus
}
#endif
#endif
