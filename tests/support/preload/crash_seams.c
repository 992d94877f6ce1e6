/* Test-only preload library: hard moments for the crash handler, chosen by
 * CRASH_SEAM in the environment of the game it is loaded into.
 *
 * - "audio-overflow": the 20th call of SDL_PutAudioStreamData (which the
 *   game's audio callback makes on SDL's audio thread) recurses until the
 *   thread's stack overflows.
 * - "loader-lock": a thread waits for a byte on the FIFO named by
 *   CRASH_SEAM_FIFO, then enters dl_iterate_phdr and stays in its callback,
 *   holding the loader's lock for good; it says so on standard error
 *   ("crash seam: loader lock held").
 * - "exit-crash": the first call of dwfl_begin (the symbol lookup of the
 *   report that the game writes when it exits) starts a thread that writes
 *   to address 8, lets it reach the fault and goes on 200 ms later: a crash
 *   on another thread while the exit report is being written.
 * - "handler-fault": _Fork, which only the crash handler calls (to start its
 *   symbol helper), writes to address 8: a fault inside the handler. */
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* CRASH_SEAM, read at load. */
static char g_mode[32];

static int seam_is(const char *name)
{
    return strcmp(g_mode, name) == 0;
}

static void say(const char *text)
{
    ssize_t r = write(2, text, strlen(text));
    (void)r;
}

__attribute__((noinline)) static void crash_seam_write_to_8(void)
{
    volatile int *volatile target = (volatile int *)(uintptr_t)8;
    *target = 1;
}

/* ---- audio-overflow ---- */

/* Each level keeps a page of its own and uses it after the call, so the
 * compiler can make neither a loop nor a tail call of it. */
__attribute__((noinline)) static int crash_seam_overflow_stack(int depth)
{
    if (depth == 1 << 30)
        return 0; /* never: the stack ends long before */
    volatile char page[4096];
    page[0] = (char)depth;
    page[sizeof page - 1] = (char)depth;
    return crash_seam_overflow_stack(depth + 1) + page[0] + page[sizeof page - 1];
}

/* The functions of the libraries below this one, looked up at load (the
 * crash handler may not look anything up). */
typedef int (*PutFn)(void *stream, const void *buf, int len);
typedef void *(*BeginFn)(const void *callbacks);
typedef pid_t (*ForkFn)(void);
static PutFn g_real_put;
static BeginFn g_real_begin;
static ForkFn g_real_fork;

int SDL_PutAudioStreamData(void *stream, const void *buf, int len)
{
    static atomic_int calls;
    if (seam_is("audio-overflow") && atomic_fetch_add(&calls, 1) + 1 == 20)
        return crash_seam_overflow_stack(0);
    return g_real_put ? g_real_put(stream, buf, len) : 0;
}

/* ---- loader-lock ---- */

static int crash_seam_hold_loader_lock(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)info;
    (void)size;
    (void)data;
    say("crash seam: loader lock held\n");
    for (;;)
        pause();
    return 1;
}

static void *loader_lock_thread(void *arg)
{
    int fd = open((const char *)arg, O_RDONLY | O_CLOEXEC);
    char byte;
    if (fd < 0 || read(fd, &byte, 1) != 1)
        return NULL;
    dl_iterate_phdr(crash_seam_hold_loader_lock, NULL);
    return NULL;
}

__attribute__((constructor)) static void crash_seams_start(void)
{
    g_real_put = (PutFn)dlsym(RTLD_NEXT, "SDL_PutAudioStreamData");
    g_real_begin = (BeginFn)dlsym(RTLD_NEXT, "dwfl_begin");
    g_real_fork = (ForkFn)dlsym(RTLD_NEXT, "_Fork");
    const char *mode = getenv("CRASH_SEAM");
    if (mode && strlen(mode) < sizeof g_mode)
        strcpy(g_mode, mode);
    const char *fifo = getenv("CRASH_SEAM_FIFO");
    if (!seam_is("loader-lock") || !fifo || !fifo[0])
        return;
    pthread_t t;
    if (pthread_create(&t, NULL, loader_lock_thread, (void *)fifo) == 0)
        pthread_detach(t);
}

/* ---- exit-crash ---- */

static atomic_int g_about_to_fault;

static void *crash_seam_after_exit(void *arg)
{
    (void)arg;
    atomic_store(&g_about_to_fault, 1);
    crash_seam_write_to_8();
    return NULL;
}

void *dwfl_begin(const void *callbacks)
{
    static atomic_int started;
    if (seam_is("exit-crash") && !atomic_exchange(&started, 1)) {
        pthread_t t;
        if (pthread_create(&t, NULL, crash_seam_after_exit, NULL) == 0) {
            while (!atomic_load(&g_about_to_fault)) {
                struct timespec ts = {0, 1000000};
                nanosleep(&ts, NULL);
            }
            struct timespec ts = {0, 200000000};
            nanosleep(&ts, NULL);
        }
    }
    return g_real_begin ? g_real_begin(callbacks) : NULL;
}

/* ---- handler-fault ---- */

pid_t _Fork(void)
{
    if (seam_is("handler-fault"))
        crash_seam_write_to_8();
    return g_real_fork ? g_real_fork() : -1;
}
