/* The browser's 512 x 448 picture: header, three slot rows with their
 * thumbnails and dates, the footer with the pad's buttons and the key help. */
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include "host/config/config.h"
#include "host/osd/osd.h"
#include "host/overlays/overlays_internal.h"
#include "host/saves/save_keep.h"
#include "host/saves/savestate.h"

#define YELLOW 0xFFFFD24Du
#define WARNING_RED 0xFFFF6B6Bu

/* Vertical layout. Every line of text keeps a few pixels from the edges
 * around it: the range counter sits between the header bar (ends at 40) and
 * the first slot row, the status line above the picture's bottom edge. */
enum {
    COUNTER_Y = 45,  /* text 45..52 */
    ROW_TOP = 58,    /* rows 58..163, 168..273, 278..383 */
    ROW_PITCH = 110,
    ROW_H = 106,
    FOOTER_Y = 388,
    BADGE_Y = 394,   /* badges 394..412 */
    BADGE_WORD_Y = 398,
    KEYS_Y = 418,
    STATUS_Y = 432,  /* text 432..439 */
};

static void text(int x, int y, const char *s, uint32_t colour, int scale)
{
    osd_draw_text_scaled(g_menu.picture, MENU_W, MENU_H, x, y, s, colour, scale);
}

static void rect(int x, int y, int w, int h, uint32_t colour)
{
    osd_fill_rect(g_menu.picture, MENU_W, MENU_H, x, y, w, h, colour);
}

static void outline(int x, int y, int w, int h, uint32_t colour)
{
    osd_frame_rect(g_menu.picture, MENU_W, MENU_H, x, y, w, h, colour);
}

static void draw_thumbnail(int slot, int y)
{
    const int bx = 108, by = y + 3, bw = 116, bh = 100;
    const uint32_t *t = savestate_menu_thumbnail(slot);
    if (t) {
        for (int k = 0; k < bh; k++)
            for (int c = 0; c < bw; c++)
                g_menu.picture[(by + k) * MENU_W + bx + c] =
                    t[(MENU_THUMB_H * k / bh) * MENU_THUMB_W + MENU_THUMB_W * c / bw];
        outline(bx, by, bw, bh, 0xFF3A4352u);
        return;
    }
    rect(bx, by, bw, bh, 0xFF242A35u);
    outline(bx, by, bw, bh, 0xFF3A4352u);
    if (savestate_menu_slot_other_rom(slot))
        text(130, y + 46, "OTHER ROM", WARNING_RED, 1);
    else if (savestate_slot_exists(slot))
        text(142, y + 46, "SAVED", 0xFF9AA3B2u, 1);
    else
        text(142, y + 46, "NEW", 0xFF707887u, 1);
}

static void slot_date(int slot, char *out, size_t size)
{
    char path[1024];
    struct stat st;
    savestate_slot_path(slot, path, sizeof path);
    struct tm local;
    if (stat(path, &st) != 0 || st.st_size <= 0 || !localtime_r(&st.st_mtime, &local)) {
        snprintf(out, size, "NEW SLOT");
        return;
    }
    strftime(out, size, "%Y-%m-%d %H:%M", &local);
}

static void draw_row(int j, int y)
{
    int selected = j == g_menu.selected;
    rect(20, y, 472, ROW_H, selected ? 0xFF2B2830u : 0xFF191D27u);
    outline(20, y, 472, ROW_H, selected ? YELLOW : 0xFF303746u);
    char label[24];
    if (j == SAVESTATE_QUICK_SLOT)
        snprintf(label, sizeof label, "QUICK");
    else
        snprintf(label, sizeof label, "SLOT %02d", j + 1);
    text(32, y + 14, label, selected ? YELLOW : 0xFFE2E5EBu, 1);
    draw_thumbnail(j, y);
    char date[32];
    slot_date(j, date, sizeof date);
    text(242, y + 42, date, selected ? 0xFFFFFFFFu : 0xFFB2B8C2u, 1);
    /* a state of another ROM is refused on load: the row says so first */
    int other_rom = savestate_menu_slot_other_rom(j);
    if (other_rom)
        text(242, y + 58, "SAVED WITH ANOTHER ROM", WARNING_RED, 1);
    /* A slot the player locked loads as it is; a newer state an earlier
     * save put beside it is named. */
    char path[1024], newer[1200], line[48];
    savestate_slot_path(j, path, sizeof path);
    if (save_newest_beside(path, newer, sizeof newer)) {
        snprintf(line, sizeof line, "LOCKED, NEWER: %s", save_beside_suffix(newer));
        text(242, y + (other_rom ? 74 : 58), line, 0xFFFFB74Du, 1);
    }
    if (selected)
        text(420, y + 84, "SELECT", YELLOW, 1);
}

/* The pad's face buttons by where they sit: SDL's south, east, west and
 * north buttons, [GamepadMap]'s A, B, X and Y. */
enum { FACE_SOUTH, FACE_EAST, FACE_WEST, FACE_NORTH };
#define FACE_UNLIT 0xFF4A5366u

/* Where the face button sits that player 1's pad binds to a SNES control
 * (its place among Up..R); a control no face button runs on its own is shown
 * where it sits on the SNES pad. */
static int face_of(int control, int snes_face)
{
    int code = config_pad_button_of(0, kCmd_Controls + control);
    return code >= kPad_A && code <= kPad_Y ? code - kPad_A : snes_face;
}

/* A pad's four face buttons as a diamond of dots with the one at `lit` in
 * the colour. The pad row names its buttons by place: a letter would mean
 * one thing on the pad and another as the keyboard key of the row below. */
static void face_glyph(int x, int y, int lit, uint32_t colour)
{
    static const int centre[4][2] = {{9, 15}, {15, 9}, {3, 9}, {9, 3}};
    for (int i = 0; i < 4; i++)
        osd_fill_circle(g_menu.picture, MENU_W, MENU_H, x + centre[i][0], y + centre[i][1], 3,
                        i == lit ? colour : FACE_UNLIT);
}

static void draw_footer(void)
{
    rect(0, FOOTER_Y, 512, MENU_H - FOOTER_Y, 0xFF171B25u);
    static const struct {
        int control, snes_face;
        uint32_t colour;
        int x, word_x;
        const char *word;
    } actions[] = {{6, FACE_EAST, 0xFF6BE06Bu, 52, 76, "LOAD"},
                   {8, FACE_NORTH, 0xFF5FA8FFu, 132, 156, "SAVE"},
                   {7, FACE_SOUTH, 0xFFFF6B6Bu, 212, 236, "BACK"}};
    text(20, BADGE_WORD_Y, "PAD", 0xFFB8BDC8u, 1);
    for (int i = 0; i < 3; i++) {
        face_glyph(actions[i].x, BADGE_Y, face_of(actions[i].control, actions[i].snes_face), actions[i].colour);
        text(actions[i].word_x, BADGE_WORD_Y, actions[i].word, 0xFFE2E5EBu, 1);
    }
    text(316, BADGE_WORD_Y, "UP DOWN SLOT", 0xFF7F8796u, 1);
    text(20, KEYS_Y,
         g_menu.netplay_guest ? "NETPLAY: THE HOST CONTROLS THIS MENU"
                              : "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK",
         0xFFB8BDC8u, 1);
    if (g_menu.status[0])
        text(20, STATUS_Y, g_menu.status, YELLOW, 1);
}

void savestate_menu_draw(void)
{
    rect(0, 0, MENU_W, MENU_H, 0xFF0F1118u);
    rect(0, 0, 512, 40, 0xFF171B25u);
    text(20, 12, "SAVE STATES", YELLOW, 2);
    text(384, 16, "SELECT+R MENU", 0xFFB8BDC8u, 1);
    if (!g_menu.thumbs_loaded)
        savestate_menu_load_thumbnails();
    int f = g_menu.selected - 1;
    if (f < 0)
        f = 0;
    if (f > 10)
        f = 10;
    char line[32];
    snprintf(line, sizeof line, "%02d-%02d / %02d", f + 1, f + 3, MENU_SLOTS);
    text(20, COUNTER_Y, line, 0xFF7F8796u, 1);
    for (int j = f; j <= f + 2; j++)
        draw_row(j, ROW_TOP + ROW_PITCH * (j - f));
    draw_footer();
    g_menu.redraw = 0;
}

int savestate_menu_image(const uint32_t **pixels, int *width, int *height)
{
    if (!g_menu.open) {
        *pixels = 0;
        *width = *height = 0;
        return 0;
    }
    if (g_menu.redraw)
        savestate_menu_draw();
    *pixels = g_menu.picture;
    *width = MENU_W;
    *height = MENU_H;
    return 1;
}
