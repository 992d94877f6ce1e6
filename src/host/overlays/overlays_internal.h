/* State shared by the overlay files. */
#ifndef ORVANE_HOST_OVERLAYS_INTERNAL_H
#define ORVANE_HOST_OVERLAYS_INTERNAL_H

#include "host/overlays/overlays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps the browser's whole state in one global object, with input tracking, cached thumbnails and
   large pixel buffers side by side, so none of those buffers needs stack space. */
typedef struct SaveMenu {
    int open;
    int netplay_guest;
    int selected;
    int thumbs_loaded;
    char status[48];
    int redraw;
    uint32_t thumbs[MENU_SLOTS][MENU_THUMB_W * MENU_THUMB_H];
    int thumb_valid[MENU_SLOTS];
    int other_rom[MENU_SLOTS];
    uint32_t pending[MENU_THUMB_W * MENU_THUMB_H];
    int pending_valid;
    uint32_t prev_pad;
    int repeat_dir;
    uint32_t repeat_at;
    /* Buttons down when the browser closed; input_release_filter drops each once it is up. */
    uint32_t held_mask;
    SaveMenuCaptureHook capture_hook;
    uint32_t capture[MENU_CAPTURE_PIXELS];
    uint32_t picture[MENU_W * MENU_H];
} SaveMenu;

extern SaveMenu g_menu;

#ifdef __cplusplus
}
#endif
#endif
