/*
 * Turns SDL's callback-based file dialogs and its message boxes into blocking calls. A file dialog
 * hands SDL a DialogResult on the stack, then pumps events until the callback has filled it and
 * raised its done flag. The message-box functions build on platform_show_message_box; the one that
 * a signal can end adds a watcher thread, fed by the signal handler through a pipe. Part of that
 * state is global because a handler gets no context pointer, so only one such box may run at a
 * time.
 */
#include "platform/sdl/dialogs.h"

#include <SDL3/SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/process.h"
#include "platform/sdl/message_text.h"

typedef struct DialogResult {
    /* Raised last by the callback, which SDL may run on another thread; outcome and out are read
       only once it is set. */
    SDL_AtomicInt done;
    int outcome;
    char *out;
    size_t size;
} DialogResult;

static void SDLCALL dialog_done(void *userdata, const char *const *files, int filter)
{
    (void)filter;
    DialogResult *r = (DialogResult *)userdata;
    /* SDL passes null for an error and an empty list for a cancel. An empty first path counts as a
       cancel too. The length test is strict to leave room for the terminator. */
    if (!files) {
        fprintf(stderr, "[dialog] file dialog failed: %s\n", SDL_GetError());
        r->outcome = kPlatformDialog_Failed;
    } else if (!files[0] || !files[0][0]) {
        r->outcome = kPlatformDialog_Cancelled;
    } else if (strlen(files[0]) < r->size) {
        memcpy(r->out, files[0], strlen(files[0]) + 1);
        r->outcome = kPlatformDialog_Chosen;
    } else {
        fprintf(stderr, "[dialog] chosen path is too long (%zu bytes)\n", strlen(files[0]));
        r->outcome = kPlatformDialog_Failed;
    }
    SDL_SetAtomicInt(&r->done, 1);
}

int platform_file_dialog(int kind, const char *title, const PlatformFileFilter *filters, int count,
                         const char *location, char *out, size_t size)
{
    if (!out || !size)
        return kPlatformDialog_Failed;
    out[0] = 0;
    /* The dialog drivers deliver their answer through the event pump; without
     * a display the dialog program may still run, so a failed start is not
     * the end. */
    bool started = false;
    /* started records whether video was brought up here, so that a subsystem the program already
       had running is not shut down at the end. */
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    char cwd[4096];
    /* Taken before the dialog so the folder can be put back afterwards. When it cannot be read or
       does not fit, no restore is tried. */
    bool have_cwd = getcwd(cwd, sizeof cwd) != NULL;
    SDL_DialogFileFilter sdl_filters[8];
    /* Filters past the eighth are dropped; a negative count or null filters means none. */
    if (count > 8)
        count = 8;
    if (count < 0 || !filters)
        count = 0;
    for (int i = 0; i < count; i++) {
        sdl_filters[i].name = filters[i].name;
        sdl_filters[i].pattern = filters[i].pattern;
    }
    DialogResult r;
    memset(&r, 0, sizeof r);
    r.out = out;
    r.size = size;
    r.outcome = kPlatformDialog_Failed;
    SDL_FileDialogType type = kind == kPlatformDialog_SaveFile ? SDL_FILEDIALOG_SAVEFILE
                              : kind == kPlatformDialog_Folder ? SDL_FILEDIALOG_OPENFOLDER
                                                               : SDL_FILEDIALOG_OPENFILE;
    SDL_PropertiesID props = SDL_CreateProperties();
    if (count > 0 && type != SDL_FILEDIALOG_OPENFOLDER) {
        SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, sdl_filters);
        SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, count);
    }
    SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, false);
    if (title)
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, title);
    if (location && location[0])
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, location);
    SDL_ShowFileDialogWithProperties(type, dialog_done, &r, props);
    /* SDL may use r, sdl_filters and props until the callback has run, and two of them live on
       this stack, so the function must not return earlier. There is no time limit. */
    while (!SDL_GetAtomicInt(&r.done)) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    SDL_DestroyProperties(props);
    if (have_cwd && chdir(cwd) != 0)
        fprintf(stderr, "[dialog] could not restore the working directory %s\n", cwd);
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return r.outcome;
}

bool platform_open_file_dialog(const char *title, const PlatformFileFilter *filters, int count, char *out,
                               size_t size)
{
    /* A cancel and a failure both give false here; platform_file_dialog tells them apart. */
    return platform_file_dialog(kPlatformDialog_OpenFile, title, filters, count, NULL, out, size) ==
           kPlatformDialog_Chosen;
}

bool platform_show_message_box(int kind, const char *title, const char *text)
{
    SDL_MessageBoxFlags flags = kind == kPlatformBox_Error     ? SDL_MESSAGEBOX_ERROR
                                : kind == kPlatformBox_Warning ? SDL_MESSAGEBOX_WARNING
                                                               : SDL_MESSAGEBOX_INFORMATION;
    char *wrapped = platform_wrapped_message(text);
    /* Falls back to the unwrapped text when no wrapped copy was made; free accepts the null
       pointer in that case. */
    bool shown = SDL_ShowSimpleMessageBox(flags, title ? title : "", wrapped ? wrapped : text ? text : "", NULL);
    free(wrapped);
    return shown;
}

void platform_message_box(int kind, const char *title, const char *text)
{
    if (!platform_show_message_box(kind, title, text))
        fprintf(stderr, "[dialog] %s: %s\n", title ? title : "", text ? text : "");
}

/* ---- A box that a polite end takes away ----
 * The signal handler only notes the signal and wakes a watching thread
 * through a pipe; the thread ends the process that shows the box (a child
 * that was not there before the box), and SDL, which waits for that child,
 * returns. */

enum { kBoxChildrenMax = 64 };

/* Lives on the stack of platform_message_box_until_ended and is shared with box_watch, so the
   thread must be joined before that function returns. */
typedef struct BoxWatch {
    int wake[2]; /* a signal's number, or 0 once the box is gone */
    /* The children present before the box; one that is not listed here is taken for the box's
       process and killed. */
    long before[kBoxChildrenMax];
    int before_count;
} BoxWatch;

static volatile sig_atomic_t g_box_ending;
static pid_t g_box_owner;
static int g_box_wake = -1;

static void box_ending(int sig)
{
    /* The child that shows the box starts with this handler too: there the
     * signal ends the child, as it would have before the box. */
    if (getpid() != g_box_owner)
        _exit(128 + sig);
    /* The write may change errno under the code that was interrupted. The pipe is non-blocking, so
       a full one cannot hang the handler. */
    int saved = errno;
    g_box_ending = sig;
    unsigned char b = (unsigned char)sig;
    ssize_t written = write(g_box_wake, &b, 1);
    (void)written;
    errno = saved;
}

static bool box_known_child(const BoxWatch *w, long pid)
{
    for (int i = 0; i < w->before_count; i++)
        if (w->before[i] == pid)
            return true;
    return false;
}

static void *box_watch(void *arg)
{
    BoxWatch *w = (BoxWatch *)arg;
    sigset_t all;
    /* Leaves signal handling to the program's other threads. */
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, NULL);
    bool ending = false;
    for (;;) {
        struct pollfd p = {w->wake[0], POLLIN, 0};
        /* Once ending, the box's process is looked for until the box call
         * returns: SDL may not have started it yet. */
        if (poll(&p, 1, ending ? 20 : -1) > 0) {
            unsigned char b;
            /* Drains the pipe until a read finds it empty. A 0 byte ends the thread even when
               signal numbers came before it. */
            while (read(w->wake[0], &b, 1) == 1) {
                if (b == 0)
                    return NULL;
                ending = true;
            }
        }
        if (!ending)
            continue;
        long children[kBoxChildrenMax];
        /* Repeated about every 20 ms once ending, so a box process that appears after the signal
           is still caught. SIGKILL cannot be handled or ignored by it. */
        int n = plat_child_processes(children, kBoxChildrenMax);
        for (int i = 0; i < n; i++)
            if (!box_known_child(w, children[i]))
                kill((pid_t)children[i], SIGKILL);
    }
}

int platform_message_box_until_ended(int kind, const char *title, const char *text)
{
    static const int kEndings[] = {SIGTERM, SIGINT, SIGHUP};
    enum { kEndingCount = (int)(sizeof kEndings / sizeof kEndings[0]) };
    BoxWatch w;
    memset(&w, 0, sizeof w);
    /* Close-on-exec keeps the pipe out of programs started meanwhile. Without a pipe the plain box
       is shown, and the signals keep the actions they had. */
    if (pipe2(w.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        platform_message_box(kind, title, text);
        return 0;
    }
    /* The child list must be taken before the box starts, and the globals must be set before the
       handlers go in, because box_ending reads them at once. */
    w.before_count = plat_child_processes(w.before, kBoxChildrenMax);
    g_box_ending = 0;
    g_box_owner = getpid();
    g_box_wake = w.wake[1];
    struct sigaction was[kEndingCount];
    bool taken[kEndingCount];
    for (int i = 0; i < kEndingCount; i++) {
        /* Marks which signals were really taken over, so that only those are put back at the end. */
        taken[i] = false;
        if (sigaction(kEndings[i], NULL, &was[i]) != 0)
            continue;
        /* An ending the program was told to ignore (nohup) stays ignored. */
        if (!(was[i].sa_flags & SA_SIGINFO) && was[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = box_ending;
        sigfillset(&sa.sa_mask);
        taken[i] = sigaction(kEndings[i], &sa, NULL) == 0;
    }
    pthread_t thread;
    /* Without the thread the box still shows: a signal is then only noted, and returned once the
       user closes the box. */
    bool watching = pthread_create(&thread, NULL, box_watch, &w) == 0;
    bool shown = platform_show_message_box(kind, title, text);
    /* Wakes the watcher for good when no signal came, since its poll has no time limit until then;
       the join below would otherwise wait forever. */
    unsigned char gone = 0;
    ssize_t written = write(w.wake[1], &gone, 1);
    (void)written;
    if (watching)
        pthread_join(thread, NULL);
    for (int i = 0; i < kEndingCount; i++)
        if (taken[i])
            sigaction(kEndings[i], &was[i], NULL);
    /* Cleared and closed only after the old actions are back, so that box_ending does not write to
       a closed descriptor. */
    g_box_wake = -1;
    close(w.wake[0]);
    close(w.wake[1]);
    int sig = g_box_ending;
    /* A box taken away by a signal may also report failure; its text is not repeated on standard
       error then. */
    if (!shown && !sig)
        fprintf(stderr, "[dialog] %s: %s\n", title ? title : "", text ? text : "");
    return sig;
}
