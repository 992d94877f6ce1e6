/* The browser's 512 x 448 picture: header, three slot rows with their
 * thumbnails and dates, the footer with the pad badges and the key help. */
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include "host/osd/osd.h"
#include "host/overlays/overlays_internal.h"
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
    if (savestate_menu_slot_other_rom(j))
        text(242, y + 58, "SAVED WITH ANOTHER ROM", WARNING_RED, 1);
    if (selected)
        text(420, y + 84, "SELECT", YELLOW, 1);
}

static void draw_footer(void)
{
    rect(0, FOOTER_Y, 512, MENU_H - FOOTER_Y, 0xFF171B25u);
    static const struct {
        int letter;
        uint32_t colour;
        int x, word_x;
        const char *word;
    } badges[] = {{'A', 0xFF6BE06Bu, 20, 44, "LOAD"}, {'X', 0xFF5FA8FFu, 116, 140, "SAVE"},
                  {'B', 0xFFFF6B6Bu, 212, 236, "BACK"}};
    for (int i = 0; i < 3; i++) {
        osd_draw_badge(g_menu.picture, MENU_W, MENU_H, badges[i].x, BADGE_Y, badges[i].letter, badges[i].colour);
        text(badges[i].word_x, BADGE_WORD_Y, badges[i].word, 0xFFE2E5EBu, 1);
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
