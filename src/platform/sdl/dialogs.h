/* Native dialogs through SDL: open-file, save-file and folder dialogs, and
 * simple message boxes. */
#ifndef ORVANE_PLATFORM_SDL_DIALOGS_H
#define ORVANE_PLATFORM_SDL_DIALOGS_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlatformFileFilter {
    const char *name;      /* shown to the user, e.g. "SNES ROMs (*.sfc;*.smc)" */
    const char *pattern;   /* extensions separated by ';' without "*.", or "*" */
} PlatformFileFilter;

enum { kPlatformBox_Info = 0, kPlatformBox_Warning = 1, kPlatformBox_Error = 2 };

enum { kPlatformDialog_OpenFile = 0, kPlatformDialog_SaveFile = 1, kPlatformDialog_Folder = 2 };

/* What a dialog ended with. A failure (no dialog could be shown, or the
 * dialog program failed) is told apart from the user's cancel. */
enum { kPlatformDialog_Failed = -1, kPlatformDialog_Cancelled = 0, kPlatformDialog_Chosen = 1 };

/* Runs a dialog of the given kind until the user chooses or cancels; the
 * working directory is left as it was. location may be null (a start folder
 * or file). A path longer than out can take counts as a failure. */
int platform_file_dialog(int kind, const char *title, const PlatformFileFilter *filters, int count,
                         const char *location, char *out, size_t size);

/* Runs the dialog until the user chooses an existing file or cancels; the
 * working directory is left as it was. True with the path in out. */
bool platform_open_file_dialog(const char *title, const PlatformFileFilter *filters, int count, char *out,
                               size_t size);
/* A message box with one OK button; the text is wrapped to lines a small
 * screen shows whole. False when no box could be shown. */
bool platform_show_message_box(int kind, const char *title, const char *text);
/* The same box; when none can be shown the text goes to standard error as
 * "[dialog] <title>: <text>". */
void platform_message_box(int kind, const char *title, const char *text);
/* platform_message_box for a program that has nothing else to show: a
 * polite end asked while the box shows (SIGTERM, SIGINT, or SIGHUP unless
 * it is ignored) takes the box away, and the call returns that signal for
 * the caller to end on (0 when the user closed the box). Meanwhile the
 * three signals come here and not to the handlers they had, which they get
 * back before the call returns. The box runs in a child process (SDL shows
 * it from one on X11): a child this process starts during the box from
 * another thread would be ended with it. */
int platform_message_box_until_ended(int kind, const char *title, const char *text);

#ifdef __cplusplus
}
#endif
#endif
