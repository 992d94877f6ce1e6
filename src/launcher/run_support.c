/* Boot-timing marks, the window size file and two string helpers of the
 * launcher run. */
#include "launcher/run_entry.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <SDL3/SDL.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- Boot timing ------------------------------------------------------- */

enum { BOOT_UNKNOWN, BOOT_OFF, BOOT_ON };
/* The switch is decided by the first mark and kept until the process ends, so changing the
   environment afterwards has no effect. */
static int g_boot_state = BOOT_UNKNOWN;
static Uint64 g_boot_start, g_boot_prev, g_boot_freq;

/* The second switch is consulted only when the first is unset or empty, so a first switch of "0"
   keeps timing off even if the second is "1". Only the first character is tested. A zero frequency
   also means off, which protects the divisions in pvs_boot_mark. */
static int boot_switch_on(void)
{
    const char *v = plat_env_switch("PSX_LAUNCHER_BOOT_TIMING");
    if (!v || !v[0])
        v = plat_env_switch("WRQ_BOOT_TIMING");
    if (!v || !v[0] || v[0] == '0')
        return 0;
    g_boot_freq = SDL_GetPerformanceFrequency();
    return g_boot_freq != 0;
}

void pvs_boot_mark(const char *label)
{
    if (g_boot_state == BOOT_UNKNOWN) {
        g_boot_state = boot_switch_on() ? BOOT_ON : BOOT_OFF;
        if (g_boot_state == BOOT_ON)
            g_boot_start = g_boot_prev = SDL_GetPerformanceCounter();
    }
    if (g_boot_state != BOOT_ON)
        return;
    Uint64 now = SDL_GetPerformanceCounter();
    /* With a frequency of 10,000,000 a difference of 25,000 ticks prints as 2.5 ms. */
    double step = (double)(now - g_boot_prev) * 1000.0 / (double)g_boot_freq;
    double total = (double)(now - g_boot_start) * 1000.0 / (double)g_boot_freq;
    fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", step, total,
            label && label[0] ? label : "?");
    fflush(stderr);
    /* The time taken before printing is kept, so the cost of the print counts towards the next
       step. */
    g_boot_prev = now;
}

/* ---- Strings ----------------------------------------------------------- */

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char *pvs_trim(char *text)
{
    if (!text)
        return text;
    /* The result may point inside the caller's buffer, so a caller that allocated it must free its
       own pointer and not this one. */
    while (is_blank(*text))
        text++;
    size_t n = strlen(text);
    while (n > 0 && is_blank(text[n - 1]))
        text[--n] = '\0';
    return text;
}

int pvs_str_ieq(const char *a, const char *b)
{
    /* Two nulls are equal, but null and "" are not. */
    if (!a || !b)
        return a == b;
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z')
            ca = (unsigned char)(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = (unsigned char)(cb - 'A' + 'a');
        if (ca != cb)
            return 0;
        /* The bytes matched just above, so the end of a is also the end of b. */
        if (!*a)
            return 1;
    }
}

/* ---- launcher-window.ini ----------------------------------------------- */

static const char kWindowIniName[] = "launcher-window.ini";

bool pvs_window_ini_path(const char *config_path, char *out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    if (!config_path || !config_path[0])
        return false;
    const char *slash = strrchr(config_path, '/');
    const char *back = strrchr(config_path, '\\');
    const char *sep = slash > back ? slash : back;
    /* The folder part keeps its separator: "cfg/settings.ini" gives 4 and
       "cfg/launcher-window.ini". Without a separator it is 0 and the result is the bare file name. */
    size_t folder = sep ? (size_t)(sep - config_path) + 1 : 0;
    /* The array's size includes the terminating zero, so that example needs 4 + 20 = 24 bytes. The
       1024 limit holds even for a larger buffer. */
    if (folder + 21 > 1024 || folder + sizeof kWindowIniName > size)
        return false;
    memcpy(out, config_path, folder);
    memcpy(out + folder, kWindowIniName, sizeof kWindowIniName);
    return true;
}

/* The value after "=": base 10, at least one digit, within 200..16384 and
 * followed only by blanks, tabs and line ends; else 0. */
static int window_ini_value(const char *text)
{
    /* strtol reports overflow only through errno, so an old error must be cleared first. "1100\n"
       gives 1100, while "1100px" and "199" give 0. */
    errno = 0;
    char *end = NULL;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || v < PVS_WINDOW_MIN_SIZE || v > PVS_WINDOW_MAX_SIZE)
        return 0;
    for (; *end; end++)
        if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
            return 0;
    return (int)v;
}

void pvs_window_ini_read(const char *path, int *width, int *height)
{
    if (!path || !path[0] || !width || !height)
        return;
    /* Two short lines: a FIFO, a folder or a file far larger is not read. */
    FILE *f = plat_open_bounded(path, 65536, NULL, NULL);
    if (!f)
        return;
    int w = 0, h = 0;
    char line[256];
    /* The last line for a key wins, so a bad later one resets its value to 0. */
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "logical_width=", 14) == 0)
            w = window_ini_value(line + 14);
        else if (strncmp(line, "logical_height=", 15) == 0)
            h = window_ini_value(line + 15);
    }
    fclose(f);
    /* One bad or absent value leaves both of the caller's sizes untouched. */
    if (w && h) {
        *width = w;
        *height = h;
    }
}

bool pvs_window_ini_write(const char *path, int width, int height)
{
    if (!path || !path[0] || width < PVS_WINDOW_MIN_SIZE || width > PVS_WINDOW_MAX_SIZE ||
        height < PVS_WINDOW_MIN_SIZE || height > PVS_WINDOW_MAX_SIZE)
        return false;
    char text[96];
    /* Two five-digit values make 84 characters, which fits the 96 bytes. */
    int n = snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                     width, height);
    return n > 0 && (size_t)n < sizeof text && plat_replace_file(path, text, (size_t)n) == 1;
}
