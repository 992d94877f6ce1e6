/* Starting the symbol helper from a crash handler: pipes, _Fork (which,
 * unlike fork, runs no fork handlers and so takes none of the allocator's
 * locks), exec of /proc/self/exe with arguments and environment prepared at
 * start, and a bounded wait for the answer and the helper's end. Everything
 * on the crash side is signal-safe and works in memory reserved here. */
#include "platform/posix/crash_layer.h"
#include "platform/posix/sig_text.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Room for every answer at its longest: name, file and line with their
 * ends, then the notes. */
#define ANSWER_BYTES ((size_t)PLAT_SYMBOL_MAX * (256 + 512 + 24) + sizeof(PlatSymbolNotes))

static char g_exe[] = "/proc/self/exe";
static char g_arg0[] = "orvane-crash-helper";
static char g_arg1[] = PLAT_CRASH_HELPER_SWITCH;
static char *g_argv[3];
/* Only the library path: the program's libraries may come through it, and
 * nothing else of the environment is for the helper (nothing preloaded
 * into it, no debuginfod lookups over the network). */
static char *g_envp[2];
static char *g_library_path;
static volatile int g_prepared;
static char g_answer[ANSWER_BYTES];

void plat_crash_helper_prepare(void)
{
    g_argv[0] = g_arg0;
    g_argv[1] = g_arg1;
    g_argv[2] = NULL;
    const char *libs = getenv("LD_LIBRARY_PATH");
    if (libs && !g_library_path) {
        static const char name[] = "LD_LIBRARY_PATH=";
        size_t n = strlen(libs);
        g_library_path = (char *)malloc(sizeof name + n);
        if (g_library_path) {
            memcpy(g_library_path, name, sizeof name - 1);
            memcpy(g_library_path + sizeof name - 1, libs, n + 1);
        }
    }
    g_envp[0] = libs ? g_library_path : NULL;
    g_envp[1] = NULL;
    g_prepared = 1;
}

static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void exec_helper(int in, int out)
{
    /* The crash path ignores most signals, and an ignored signal stays
     * ignored across exec: the helper starts with the defaults. */
    for (int sig = 1; sig < NSIG; sig++) {
        struct sigaction sa;
        if (sigaction(sig, NULL, &sa) == 0 && sa.sa_handler == SIG_IGN) {
            sa.sa_handler = SIG_DFL;
            sigaction(sig, &sa, NULL);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0)
        _exit(127);
    /* Nothing else of the crashed process's descriptors: a process that ran
     * out of them leaves the helper room for its own. */
    close_range(3, ~0u, 0);
    execve(g_exe, g_argv, g_envp);
    _exit(127);
}

/* Reads the helper's answer until its end or the deadline; the byte count
 * (what came before the deadline, when it passed first). */
static size_t read_answer(int fd, int64_t deadline)
{
    size_t got = 0;
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0)
            return got;
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, (int)left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || got == sizeof g_answer)
            return got;
        ssize_t n = read(fd, g_answer + got, sizeof g_answer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return got;
        got += (size_t)n;
    }
}

typedef enum HelperEnd { HELPER_ANSWERED, HELPER_FAILED, HELPER_KILLED } HelperEnd;

/* Waits for the helper to end until the deadline; one still running then is
 * killed. Only an end by itself with status 0 is an answer. */
static HelperEnd reap(pid_t pid, int64_t deadline)
{
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? HELPER_ANSWERED : HELPER_FAILED;
        if (r < 0 && errno != EINTR) /* reaped by the system: the answer, read to its end, decides */
            return errno == ECHILD ? HELPER_ANSWERED : HELPER_FAILED;
        if (now_ms() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return HELPER_KILLED;
        }
        struct timespec ts = {0, 2000000};
        nanosleep(&ts, NULL);
    }
}

static const char *next_field(const char *p, const char *end, char *dst, size_t size)
{
    size_t n = 0;
    while (p < end && *p) {
        if (n + 1 < size)
            dst[n++] = *p;
        p++;
    }
    dst[n] = 0;
    return p < end ? p + 1 : NULL;
}

/* n answers of three fields, then the notes, each ended by a NUL byte. */
static int parse_answer(size_t len, int n, PlatSymbol *out, PlatSymbolNotes *notes)
{
    const char *p = g_answer, *end = g_answer + len;
    for (int i = 0; i < n; i++) {
        char line[24];
        if (!p || !(p = next_field(p, end, out[i].name, sizeof out[i].name)) ||
            !(p = next_field(p, end, out[i].file, sizeof out[i].file)) ||
            !(p = next_field(p, end, line, sizeof line)))
            return 0;
        unsigned long v = 0;
        for (const char *c = line; *c >= '0' && *c <= '9'; c++)
            v = v * 10 + (unsigned long)(*c - '0');
        out[i].line = v;
    }
    while (p && p < end) {
        char note[sizeof notes->text[0]];
        p = next_field(p, end, note, sizeof note);
        plat_symbol_note(notes, note);
    }
    return 1;
}

static void clear(PlatSymbol *out, int n)
{
    for (int i = 0; i < n; i++) {
        out[i].name[0] = 0;
        out[i].file[0] = 0;
        out[i].line = 0;
    }
}

int plat_symbolize_in_helper(const uint64_t *pcs, int n, PlatSymbol *out, int wait_ms, const char **why,
                             PlatSymbolNotes *notes)
{
    if (n > PLAT_SYMBOL_MAX)
        n = PLAT_SYMBOL_MAX;
    clear(out, n);
    if (!g_prepared) {
        *why = "no symbol helper in this program";
        return 0;
    }
    int in[2], back[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        *why = plat_errno_text(errno);
        return 0;
    }
    if (pipe2(back, O_CLOEXEC) != 0) {
        *why = plat_errno_text(errno);
        close(in[0]);
        close(in[1]);
        return 0;
    }
    pid_t pid = _Fork();
    if (pid == 0)
        exec_helper(in[0], back[1]);
    int fork_errno = errno;
    close(in[0]);
    close(back[1]);
    if (pid < 0) {
        close(in[1]);
        close(back[0]);
        *why = plat_errno_text(fork_errno);
        return 0;
    }
    /* Under Yama's ptrace scope a child may read its parent's memory (the
     * vDSO's symbols) only when the parent names it. */
    prctl(PR_SET_PTRACER, (unsigned long)pid, 0, 0, 0);
    int64_t deadline = now_ms() + wait_ms;
    /* At most 12 KiB: within a pipe's buffer, so this never waits. */
    int sent = plat_write_all(in[1], pcs, (size_t)n * sizeof pcs[0]);
    close(in[1]);
    size_t len = sent ? read_answer(back[0], deadline) : 0;
    close(back[0]);
    HelperEnd end = reap(pid, sent ? deadline : now_ms());
    if (!sent) {
        *why = "the symbol helper could not be reached";
        return 0;
    }
    if (end == HELPER_KILLED) {
        *why = "the symbol helper did not answer in time";
        return 0;
    }
    if (end != HELPER_ANSWERED || !parse_answer(len, n, out, notes)) {
        clear(out, n);
        *why = "the symbol helper failed";
        return 0;
    }
    return 1;
}
