/* The save-state browser: opening gesture, pad and key input with
 * auto-repeat, slot actions, thumbnails and their ".thumb" files, and the
 * filter that keeps buttons held through its closing away from the game. */
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "core/state/le_bytes.h"
#include "host/crash/host_log.h"
#include "host/osd/osd.h"
#include "host/overlays/overlays.h"
#include "host/overlays/overlays_internal.h"
#include "host/saves/savestate.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

/* Runs the save-state browser over this one shared state, from the opening gesture to the
   filtering of buttons after it closes. While it is closed, savestate_menu_gesture watches the
   pad; while it is open, pad words and keys move the selection, and A or X loads or saves the
   selected slot. Both pad readers update prev_pad, so buttons held since the opening are not new
   presses. A save writes the state, then its picture, then reads the slots' pictures again. A
   successful load closes the browser, and closing turns prev_pad into the mask that
   input_release_filter works down. */
SaveMenu g_menu = {.redraw = 1};

/* Clears the capture hook and the pending picture too, so a hook has to be set again afterwards. */
void savestate_menu_reset(void)
{
    memset(&g_menu, 0, sizeof g_menu);
    g_menu.redraw = 1;
}

int savestate_menu_is_open(void) { return g_menu.open; }
int savestate_menu_selected(void) { return g_menu.selected; }
const char *savestate_menu_status(void) { return g_menu.status; }

/* The pointer leads into g_menu, so its pixels change when the thumbnails are next loaded. */
const uint32_t *savestate_menu_thumbnail(int slot)
{
    if (slot < 0 || slot >= MENU_SLOTS || !g_menu.thumb_valid[slot])
        return 0;
    return g_menu.thumbs[slot];
}

int savestate_menu_slot_other_rom(int slot)
{
    return slot >= 0 && slot < MENU_SLOTS && g_menu.other_rom[slot];
}

static void set_status(const char *format, int number)
{
    /* A format without a conversion, such as "QUICK STATE SAVED", simply ignores the number;
       longer texts are cut to 47 characters. */
    snprintf(g_menu.status, sizeof g_menu.status, format, number);
    g_menu.redraw = 1;
}

static int both_select_r(uint32_t w) { return (w & (PAD_SELECT | PAD_R)) == (PAD_SELECT | PAD_R); }

/* The selected slot is kept from the last time, while clearing thumbs_loaded marks the cached
   pictures as due for a fresh read. */
static void open_menu(void)
{
    g_menu.open = 1;
    g_menu.status[0] = 0;
    g_menu.thumbs_loaded = 0;
    g_menu.repeat_dir = 0;
    g_menu.redraw = 1;
}

int savestate_menu_gesture(uint32_t pad)
{
    uint32_t prev = g_menu.prev_pad;
    g_menu.prev_pad = pad;
    /* Opens only on the change to both buttons down, in whichever order they went down, so holding
       them on does not open it again. */
    if (g_menu.open || !both_select_r(pad) || both_select_r(prev))
        return 0;
    open_menu();
    return 1;
}

void savestate_menu_close(void)
{
    /* Taken from the last pad word seen, so the B that closed the browser, or the A that loaded a
       state, does not also reach the game. */
    g_menu.held_mask = g_menu.prev_pad;
    g_menu.open = 0;
    g_menu.netplay_guest = 0;
    g_menu.repeat_dir = 0;
    g_menu.status[0] = 0;
    g_menu.redraw = 1;
}

uint32_t input_release_filter(uint32_t pad)
{
    /* The mask can only shrink. Closed with B (0x001) held, a word of 0x081 comes out as 0x080;
       once a word arrives without B, the next press of B passes. */
    g_menu.held_mask &= pad;
    return pad & ~g_menu.held_mask;
}

void savestate_menu_move(int delta)
{
    /* The remainder of a negative number is negative in C, so 13 is added before the second one:
       from slot 0, -1 becomes 12; from slot 12, +1 becomes 0. */
    g_menu.selected = ((g_menu.selected + delta) % MENU_SLOTS + MENU_SLOTS) % MENU_SLOTS;
    g_menu.status[0] = 0;
    g_menu.redraw = 1;
}

void savestate_menu_pad(uint32_t pad, uint32_t now_ms)
{
    uint32_t pressed = pad & ~g_menu.prev_pad;
    g_menu.prev_pad = pad;
    /* Select+R must include a fresh press, or the gesture that opened the browser would close it
       at once. Closing is tested before A and X, so it wins when they arrive together. */
    if (((pressed & (PAD_SELECT | PAD_R)) && both_select_r(pad)) || (pressed & PAD_B)) {
        savestate_menu_close();
        return;
    }
    if (pressed & PAD_A) {
        savestate_menu_act(0);
        return;
    }
    if (pressed & PAD_X) {
        savestate_menu_act(1);
        return;
    }
    /* Down wins when both directions are held. */
    int dir = (pad & PAD_DOWN) ? 1 : (pad & PAD_UP) ? -1 : 0;
    if (dir == 0) {
        g_menu.repeat_dir = 0;
        return;
    }
    if (dir == g_menu.repeat_dir) {
        /* The signed difference keeps working when the millisecond counter wraps: now 0xFFFFFFF0
           against a due time of 0x10 gives -32, so it still waits. */
        if ((int32_t)(now_ms - g_menu.repeat_at) < 0)
            return;
        g_menu.repeat_at = now_ms + 90;
    } else {
        /* A new direction moves at once and then waits longer than the later repeats: Down held
           from 1000 ms moves at 1000, 1350 and 1440 when polled at those times. */
        g_menu.repeat_dir = dir;
        g_menu.repeat_at = now_ms + 350;
    }
    savestate_menu_move(dir);
}

static void select_slot(int slot)
{
    g_menu.selected = slot;
    g_menu.status[0] = 0;
    g_menu.redraw = 1;
}

void savestate_menu_key(int key, int repeat)
{
    if (repeat)
        return;
    if (key == 8 || key == 27) {
        savestate_menu_close();
        return;
    }
    /* Slots count from 0 but are shown from 1, so key 1 picks slot 0 and key 0 picks slot 9, shown
       as 10. Number keys only select; they do not save or load. */
    if (key >= '1' && key <= '9')
        select_slot(key - '1');
    else if (key == '0')
        select_slot(9);
    else if (key == '-')
        select_slot(10);
    else if (key == '=')
        select_slot(11);
    else if (key == 'q')
        select_slot(SAVESTATE_QUICK_SLOT);
}

int savestate_thumb_path(int slot, char *out, size_t size)
{
    char path[1024];
    savestate_slot_path(slot, path, sizeof path);
    int n = snprintf(out, size, "%s.thumb", path);
    /* snprintf returns the length it needed, so a result of size or more means the name was cut
       and must not be used. */
    return n > 0 && (size_t)n < size;
}

int savestate_slot_exists(int slot)
{
    char path[1024];
    struct stat st;
    savestate_slot_path(slot, path, sizeof path);
    /* A file of zero bytes counts as an empty slot. */
    return stat(path, &st) == 0 && st.st_size > 0;
}

/* Thumbnails */

static void sample_thumbnail(uint32_t *out, const uint32_t *pixels, int w, int h)
{
    for (int r = 0; r < MENU_THUMB_H; r++) {
        /* Takes the nearest source pixel without blending: from a 256 x 224 picture, output row 10
           reads row 20 and column 5 reads column 10. The 64-bit products keep large sizes from
           overflowing. */
        const uint32_t *src = pixels + (size_t)((int64_t)h * r / MENU_THUMB_H) * (size_t)w;
        for (int c = 0; c < MENU_THUMB_W; c++)
            out[r * MENU_THUMB_W + c] = src[(int64_t)w * c / MENU_THUMB_W] | 0xFF000000u;
    }
}

void savestate_menu_capture(const uint32_t *pixels, int width, int height)
{
    /* Pictures offered while the browser is open are ignored, so the pending one still dates from
       before it opened. */
    if (g_menu.open || !pixels || width <= 0 || height <= 0)
        return;
    sample_thumbnail(g_menu.pending, pixels, width, height);
    g_menu.pending_valid = 1;
}

void savestate_menu_set_capture_hook(SaveMenuCaptureHook hook) { g_menu.capture_hook = hook; }

static int read_thumb_file(const char *path, uint32_t *out)
{
    /* Three little-endian words (magic, width, height) and then the pixels: 12 + 128 * 112 * 4 =
       57356 bytes. */
    static uint8_t bytes[12 + MENU_THUMB_W * MENU_THUMB_H * 4];
    /* A picture of one size: a FIFO or a folder at its name is refused
     * without waiting and said; a missing one is a slot without a picture. */
    PlatOpenRefusal why = kPlatOpen_Ok;
    FILE *f = plat_open_regular(path, &why);
    if (!f) {
        if (why != kPlatOpen_Missing) {
            char words[160];
            fprintf(stderr, "[saves] %s is not read (%s); its slot is shown without a picture\n", path,
                    plat_refusal_text(why, errno, words, sizeof words));
        }
        return 0;
    }
    size_t got = fread(bytes, 1, sizeof bytes, f);
    fclose(f);
    /* Checked before out is written, so a short or foreign file leaves the caller's pixels as they
       were. */
    if (got != sizeof bytes || le_get32(bytes) != MENU_THUMB_MAGIC || le_get32(bytes + 4) != MENU_THUMB_W ||
        le_get32(bytes + 8) != MENU_THUMB_H)
        return 0;
    for (int i = 0; i < MENU_THUMB_W * MENU_THUMB_H; i++)
        out[i] = le_get32(bytes + 12 + 4 * i);
    return 1;
}

/* Replaced safely, so a link at the name loses only the name; one the
 * player made read-only is left as it is. */
static void write_thumb_file(const char *path, const uint32_t *pixels)
{
    static uint8_t bytes[12 + MENU_THUMB_W * MENU_THUMB_H * 4];
    if (plat_file_read_only(path)) {
        fprintf(stderr, "[saves] %s is read-only: it is left as it is, and the picture of this save is not kept\n",
                path);
        return;
    }
    le_put32(bytes, MENU_THUMB_MAGIC);
    le_put32(bytes + 4, MENU_THUMB_W);
    le_put32(bytes + 8, MENU_THUMB_H);
    for (int i = 0; i < MENU_THUMB_W * MENU_THUMB_H; i++)
        le_put32(bytes + 12 + 4 * i, pixels[i]);
    /* A failed picture is only logged; the state itself has already been written. */
    if (!plat_replace_file(path, bytes, sizeof bytes))
        fprintf(stderr, "[saves] could not write %s\n", path);
}

void savestate_menu_load_thumbnails(void)
{
    for (int s = 0; s < MENU_SLOTS; s++) {
        char path[1100];
        /* A name that does not fit skips the read, and the slot then has no picture, just as with
           a missing or refused file. */
        g_menu.thumb_valid[s] = savestate_thumb_path(s, path, sizeof path) && read_thumb_file(path, g_menu.thumbs[s]);
        savestate_slot_path(s, path, sizeof path);
        g_menu.other_rom[s] = savestate_file_rom(path) == SAVESTATE_ROM_OTHER;
    }
    g_menu.thumbs_loaded = 1;
}

int savestate_menu_save_slot(int slot)
{
    char written[1100];
    return savestate_menu_save_slot_to(slot, written, sizeof written);
}

int savestate_menu_save_slot_to(int slot, char *written, size_t written_size)
{
    char path[1024];
    snes_ensure_save_dirs();
    savestate_slot_path(slot, path, sizeof path);
    /* The state goes first, so a failed write returns before a picture could be stored for it. */
    SaveDestination where = savestate_write_kept(path, written, written_size);
    if (where == kSaveDest_None)
        return 0;
    int w = 0, h = 0;
    /* A fresh picture from the hook replaces the pending one only if its size is positive and fits
       the buffer; otherwise the one from savestate_menu_capture is used, if there is one. */
    if (g_menu.capture_hook && g_menu.capture_hook(g_menu.capture, MENU_CAPTURE_PIXELS, &w, &h) && w > 0 && h > 0 &&
        (int64_t)w * h <= MENU_CAPTURE_PIXELS) {
        sample_thumbnail(g_menu.pending, g_menu.capture, w, h);
        g_menu.pending_valid = 1;
    }
    /* The picture goes with the state written: beside a locked slot it is
     * the new file's, and the slot keeps its own. */
    char thumb[1200];
    int named = snprintf(thumb, sizeof thumb, "%s.thumb", written) < (int)sizeof thumb;
    if (slot >= 0 && slot <= 12 && g_menu.pending_valid && named)
        write_thumb_file(thumb, g_menu.pending);
    /* Reads the slots back from their files, so the cache shows what was really stored, including
       when a locked slot kept its old picture. */
    savestate_menu_load_thumbnails();
    g_menu.redraw = 1;
    if (where == kSaveDest_Beside)
        savestate_show_locked(slot, written);
    return where;
}

static void act_save(int n, int quick)
{
    char written[1100] = "";
    int saved = savestate_menu_save_slot_to(n, written, sizeof written);
    if (saved == kSaveDest_Beside) {
        /* The file it went to, by its own suffix beside the slot's. */
        char head[24];
        snprintf(head, sizeof head, quick ? "QUICK SLOT" : "SLOT %02d", n + 1);
        snprintf(g_menu.status, sizeof g_menu.status, "%s LOCKED: SAVED %s", head, save_beside_suffix(written));
        /* The suffix comes from a file name and may hold small letters. The cast matters because
           toupper must not be given a negative char. */
        for (char *c = g_menu.status; *c; c++)
            *c = (char)toupper((unsigned char)*c);
        g_menu.redraw = 1;
    } else if (saved) {
        if (quick) {
            set_status("QUICK STATE SAVED", 0);
            osd_show_toast("Quick state saved", 0);
        } else {
            set_status("SAVED SLOT %02d", n + 1);
            osd_toast_slot_saved(n + 1);
        }
    } else {
        set_status(quick ? "QUICK SAVE FAILED" : "SAVE FAILED: SLOT %02d", n + 1);
    }
}

static void act_load(int n, int quick)
{
    /* Tested first so that an empty slot gets its own message rather than a load error; the
       browser stays open. */
    if (!savestate_slot_exists(n)) {
        set_status(quick ? "QUICK SLOT IS EMPTY" : "SLOT %02d IS EMPTY", n + 1);
        if (quick)
            osd_show_toast("Quick slot is empty", 0);
        else
            osd_toast_slot_empty(n + 1);
        return;
    }
    char path[1024];
    savestate_slot_path(n, path, sizeof path);
    if (savestate_load_file(path)) {
        if (quick)
            osd_show_toast("Quick state loaded", 0);
        else
            osd_toast_slot_loaded(n + 1);
        /* Closes only after the load has succeeded; a failure leaves the browser open with the
           reason in its status. */
        savestate_menu_close();
    } else {
        /* the status names the reason in a few words, the log in a sentence */
        SavestateLoadError why = savestate_last_load_error();
        char head[32];
        snprintf(head, sizeof head, quick ? "QUICK LOAD FAILED" : "LOAD FAILED: SLOT %02d", n + 1);
        /* The status holds 47 characters: "LOAD FAILED: SLOT 03 - " uses 23, leaving 24 for the
           reason, and the rest would be cut. */
        snprintf(g_menu.status, sizeof g_menu.status, "%s - %s", head, savestate_load_error_word(why));
        g_menu.redraw = 1;
        crash_host_log("savestate load FAILED: %s: %s", path, savestate_load_error_text(why));
    }
}

/* Nonzero saves and zero loads, for the selected slot. The quick slot takes the same path and
   differs only in its messages. */
void savestate_menu_act(int save)
{
    int n = g_menu.selected;
    int quick = n == SAVESTATE_QUICK_SLOT;
    snes_ensure_save_dirs();
    if (save)
        act_save(n, quick);
    else
        act_load(n, quick);
}
