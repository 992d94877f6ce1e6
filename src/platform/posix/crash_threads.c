/* Thread snapshots: the thread list from /proc/self/task, names from each
 * thread's comm file, contexts and stack walks. Another thread is asked by
 * a real-time signal; its handler copies its context and walks its own
 * stack while the caller waits (at most 200 ms). A walk goes through the
 * compiler's unwinder, which finds each code address's unwind table with
 * _dl_find_object: no lock, where dl_iterate_phdr (libunwind's way) waits
 * for the loader's lock that another thread may hold. */
#include <unwind.h>

#include "platform/posix/crash_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#define ANSWER_WAIT_MS 200

static atomic_long g_request_tid;
static atomic_int g_answered;
static PlatThread *g_answer;
static atomic_int g_handler_installed;

static void fill_registers(PlatThread *t, const ucontext_t *uc)
{
#if defined(__x86_64__)
    for (int i = 0; i < 23; i++)
        t->gregs[i] = (uint64_t)uc->uc_mcontext.gregs[i];
    t->rip = (uint64_t)uc->uc_mcontext.gregs[REG_RIP];
    t->rsp = (uint64_t)uc->uc_mcontext.gregs[REG_RSP];
    t->rbp = (uint64_t)uc->uc_mcontext.gregs[REG_RBP];
#else
    (void)t;
    (void)uc;
#endif
}

/* A walk of the calling thread's stack, kept from the frame that start_pc
 * names (the interrupted frame of a signal, whose address is exact) or from
 * the first frame when start_pc is 0. */
typedef struct Walk {
    PlatThread *t;
    uint64_t start_pc;
    int started;
} Walk;

static _Unwind_Reason_Code walk_frame(struct _Unwind_Context *ctx, void *arg)
{
    Walk *w = (Walk *)arg;
    int exact = 0;
    uint64_t pc = (uint64_t)_Unwind_GetIPInfo(ctx, &exact);
    if (!w->started) {
        /* Frames of the handler itself, up to the signal's frame. */
        if (w->start_pc && !(exact && pc == w->start_pc))
            return _URC_NO_REASON;
        w->started = 1;
    }
    if (pc == 0)
        return _URC_END_OF_STACK;
    w->t->frames[w->t->nframes++] = pc;
    return w->t->nframes < PLAT_FRAME_MAX ? _URC_NO_REASON : _URC_END_OF_STACK;
}

/* Walks the calling thread's stack from the frame at start_pc (0: from this
 * function's own frame). Stops at 24 frames, a failed step or pc 0. A
 * walk that never reaches start_pc keeps that address as its only frame. */
static __attribute__((noinline)) void walk_stack(PlatThread *t, uint64_t start_pc)
{
    t->nframes = 0;
    Walk w = {t, start_pc, 0};
    _Unwind_Backtrace(walk_frame, &w);
    if (!w.started && start_pc) {
        t->frames[0] = start_pc;
        t->nframes = 1;
    }
}

static void snapshot_handler(int sig, siginfo_t *si, void *ucontext)
{
    (void)sig;
    (void)si;
    long me = plat_gettid();
    if (atomic_load(&g_request_tid) != me || !g_answer)
        return;
    PlatThread *t = g_answer;
    fill_registers(t, (const ucontext_t *)ucontext);
    walk_stack(t, t->rip);
    atomic_store(&g_answered, 1);
}

static void install_snapshot_handler(void)
{
    if (atomic_exchange(&g_handler_installed, 1))
        return;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = snapshot_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigaction(PLAT_SNAPSHOT_SIGNAL, &sa, NULL);
}

void plat_thread_walks_prepare(void)
{
    install_snapshot_handler();
    static PlatThread self;
    walk_stack(&self, 0);
}

/* "/proc/self/task/<tid>/<leaf>", built by hand: no formatting in a
 * handler path. */
static void task_path(long tid, const char *leaf, char path[64])
{
    char digits[24];
    int n = 0;
    unsigned long v = (unsigned long)tid;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v && n < (int)sizeof digits);
    size_t k = 0;
    for (const char *head = "/proc/self/task/"; *head;)
        path[k++] = *head++;
    while (n)
        path[k++] = digits[--n];
    path[k++] = '/';
    while (*leaf && k < 63)
        path[k++] = *leaf++;
    path[k] = 0;
}

static ssize_t read_task_file(long tid, const char *leaf, char *out, size_t size)
{
    char path[64];
    task_path(tid, leaf, path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t got = read(fd, out, size - 1);
    close(fd);
    out[got > 0 ? got : 0] = 0;
    return got;
}

static void read_name(long tid, char *out, size_t size)
{
    ssize_t got = read_task_file(tid, "comm", out, size);
    if (got > 0 && out[got - 1] == '\n')
        out[got - 1] = 0;
}

/* True when the thread blocks the snapshot signal (it would never answer). */
static int blocks_snapshot_signal(long tid)
{
    char text[2048];
    if (read_task_file(tid, "status", text, sizeof text) <= 0)
        return 0;
    for (const char *p = text; *p; p++) {
        if (p[0] != 'S' || p[1] != 'i' || p[2] != 'g' || p[3] != 'B' || p[4] != 'l' || p[5] != 'k' || p[6] != ':')
            continue;
        p += 7;
        while (*p == ' ' || *p == '\t')
            p++;
        uint64_t mask = 0;
        for (;; p++) {
            int d = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : -1;
            if (d < 0)
                break;
            mask = mask << 4 | (uint64_t)d;
        }
        return (mask >> (PLAT_SNAPSHOT_SIGNAL - 1)) & 1;
    }
    return 0;
}

static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int ask_thread(long tid, PlatThread *t)
{
    g_answer = t;
    atomic_store(&g_answered, 0);
    atomic_store(&g_request_tid, tid);
    if (syscall(SYS_tgkill, (long)getpid(), tid, PLAT_SNAPSHOT_SIGNAL) != 0) {
        atomic_store(&g_request_tid, 0);
        return 0;
    }
    int64_t until = now_ms() + ANSWER_WAIT_MS;
    while (!atomic_load(&g_answered) && now_ms() < until) {
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, NULL);
    }
    atomic_store(&g_request_tid, 0);
    int ok = atomic_load(&g_answered);
    g_answer = NULL;
    return ok;
}

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

int plat_capture_threads(const void *context, PlatThread *out, int max)
{
    install_snapshot_handler();
    long me = plat_gettid();
    int count = 0;
    if (max < 1)
        return 0;
    /* The caller first. */
    PlatThread *self = &out[count++];
    memset(self, 0, sizeof *self);
    self->tid = me;
    read_name(me, self->name, sizeof self->name);
    if (context) {
        fill_registers(self, (const ucontext_t *)context);
        walk_stack(self, self->rip);
    } else {
        ucontext_t uc;
        getcontext(&uc);
        fill_registers(self, &uc);
        walk_stack(self, 0);
    }

    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return count;
    char buf[4096] __attribute__((aligned(8)));
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            struct linux_dirent64 *d = (struct linux_dirent64 *)(buf + off);
            off += d->d_reclen;
            long tid = 0;
            const char *p = d->d_name;
            if (*p < '0' || *p > '9')
                continue;
            for (; *p >= '0' && *p <= '9'; p++)
                tid = tid * 10 + (*p - '0');
            if (tid == me || count >= max || blocks_snapshot_signal(tid))
                continue;
            PlatThread *t = &out[count];
            memset(t, 0, sizeof *t);
            t->tid = tid;
            if (!ask_thread(tid, t))
                continue;
            read_name(tid, t->name, sizeof t->name);
            count++;
        }
    }
    close(fd);
    return count;
}
