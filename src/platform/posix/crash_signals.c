/* Fatal-signal handlers: an alternate stack on every thread that runs the
 * program's code, a guard against faults inside the handler path and
 * against signals during it, descriptors reserved for the report, a
 * 10-second alarm, and the fault as an exception record. */
#include "platform/posix/crash_layer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#define CRASH_ALT_STACK_BYTES (256 * 1024)

static PlatSignalPath g_on_signal;
static PlatExceptionPath g_on_exception;
/* The sender of the signal being handled, when it was sent (si_code <= 0:
 * kill, sigqueue, tgkill, raise) rather than raised by a fault. */
static volatile sig_atomic_t g_sent;
static volatile long g_sender_pid, g_sender_uid;
static atomic_long g_crash_tid;
static uint8_t g_alt_stack[CRASH_ALT_STACK_BYTES] __attribute__((aligned(16)));

long plat_gettid(void)
{
    return (long)syscall(SYS_gettid);
}

void plat_exception_from_signal(int sig, const void *siginfo, const void *ucontext, PlatException *out)
{
    const siginfo_t *si = (const siginfo_t *)siginfo;
    const ucontext_t *uc = (const ucontext_t *)ucontext;
    memset(out, 0, sizeof *out);
    out->signo = sig;
    out->tid = plat_gettid();
    out->context = ucontext;
#if defined(__x86_64__)
    uint64_t pc = uc ? (uint64_t)uc->uc_mcontext.gregs[REG_RIP] : 0;
    uint64_t err = uc ? (uint64_t)uc->uc_mcontext.gregs[REG_ERR] : 0;
#else
    uint64_t pc = 0, err = 0;
    (void)uc;
#endif
    out->address = pc;
    uint64_t fault = si ? (uint64_t)(uintptr_t)si->si_addr : 0;
    switch (sig) {
    case SIGILL:
        out->code = PLAT_EXC_ILLEGAL_INSTRUCTION;
        break;
    case SIGFPE:
        out->code = si && si->si_code == FPE_INTDIV   ? PLAT_EXC_INT_DIVIDE_BY_ZERO
                    : si && si->si_code == FPE_INTOVF ? PLAT_EXC_INT_OVERFLOW
                                                      : PLAT_EXC_FLT_INVALID;
        break;
    default: /* SIGSEGV, SIGBUS */
        out->code = PLAT_EXC_ACCESS_VIOLATION;
        out->nparams = 2;
        /* Page-fault error code: bit 1 a write, bit 4 an instruction fetch. */
        out->params[0] = (err & 16u) || (fault && fault == pc) ? 8u : (err & 2u) ? 1u : 0u;
        out->params[1] = fault;
        break;
    }
}

/* ---- alternate stacks ---- */

/* The main thread's stack is static; any other thread maps its own, with a
 * guard page below it, and gives it back when it ends (restoring the stack
 * it had before, which a sanitizer runtime may own and free itself). */
static pthread_key_t g_stack_key;
static pthread_once_t g_stack_key_once = PTHREAD_ONCE_INIT;
static __thread int t_has_stack;
static __thread stack_t t_previous;
static __thread size_t t_map_bytes;

static void thread_leaves(void *map)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    stack_t now;
    /* Only a stack still in place is taken back; one replaced by someone
     * else since is left to them. */
    if (sigaltstack(NULL, &now) != 0 || now.ss_sp != (uint8_t *)map + page || (now.ss_flags & SS_ONSTACK))
        return;
    stack_t before = t_previous;
    before.ss_flags &= SS_DISABLE;
    if (sigaltstack(&before, NULL) == 0)
        munmap(map, t_map_bytes);
}

static void make_stack_key(void)
{
    pthread_key_create(&g_stack_key, thread_leaves);
}

int plat_crash_thread_enter(void)
{
    if (t_has_stack)
        return 1;
    pthread_once(&g_stack_key_once, make_stack_key);
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t bytes = page + CRASH_ALT_STACK_BYTES;
    void *map = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED)
        return 0;
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = (uint8_t *)map + page;
    ss.ss_size = CRASH_ALT_STACK_BYTES;
    if (mprotect(map, page, PROT_NONE) != 0 || sigaltstack(&ss, &t_previous) != 0) {
        munmap(map, bytes);
        return 0;
    }
    t_map_bytes = bytes;
    t_has_stack = 1;
    pthread_setspecific(g_stack_key, map);
    return 1;
}

/* ---- reserved descriptors ---- */

static int g_reserved[PLAT_CRASH_RESERVED_FDS];
static volatile sig_atomic_t g_nreserved;
static volatile sig_atomic_t g_reserve_wanted; /* from plat_crash_install on */

void plat_crash_renew_reserve(void)
{
    while (g_reserve_wanted && g_nreserved < PLAT_CRASH_RESERVED_FDS) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        g_reserved[g_nreserved++] = fd;
    }
}

void plat_crash_release_reserve(void)
{
    while (g_nreserved > 0)
        close(g_reserved[--g_nreserved]);
}

/* ---- the handler path ---- */

/* One thread at a time runs a handler path; a thread crashing while another
 * reports waits for the first to end the process. On the reporting thread a
 * signal sent from outside is let go (the report goes on and the process
 * ends with the first signal's status); a fault inside the handler path ends
 * the process at once, with the first signal's status too. Returns 1 when
 * the handler is to go on, 0 when it is to return at once. */
static volatile sig_atomic_t g_first_sig;

static int enter_guard(int sig, const siginfo_t *si)
{
    long me = plat_gettid();
    long expected = 0;
    if (atomic_compare_exchange_strong(&g_crash_tid, &expected, me)) {
        g_first_sig = sig;
        return 1;
    }
    if (expected == me) {
        if (si && si->si_code <= 0)
            return 0;
        _exit(128 + g_first_sig);
    }
    for (;;) {
        struct timespec ts = {1, 0};
        nanosleep(&ts, NULL);
    }
}

void plat_crash_wait_if_crashing(void)
{
    long owner = atomic_load(&g_crash_tid);
    if (owner == 0 || owner == plat_gettid())
        return;
    for (;;) {
        struct timespec ts = {1, 0};
        nanosleep(&ts, NULL);
    }
}

/* The signals a handler path must still receive: the crash signals (a
 * second crash waits in the guard; a fault ends the path), the alarm that
 * bounds it, its helper's end, the thread-snapshot request, and the two
 * that cannot be caught. */
static int keeps_its_action(int sig)
{
    return sig == SIGABRT || sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGALRM ||
           sig == SIGCHLD || sig == SIGKILL || sig == SIGSTOP || sig == PLAT_SNAPSHOT_SIGNAL;
}

/* Every other signal would end (or stop) the process in the middle of its
 * report: a terminal's interrupt, a polite kill, a user signal, a reader of
 * standard error gone, a file size or CPU limit. They are ignored from here
 * on, for the whole process. */
static void hold_off_other_endings(void)
{
    for (int sig = 1; sig < NSIG; sig++) {
        if (keeps_its_action(sig) && sig != SIGCHLD)
            continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        /* SIGCHLD at its default: the symbol helper's end is to be waited
         * for, not reaped by the system. */
        sa.sa_handler = sig == SIGCHLD ? SIG_DFL : SIG_IGN;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, NULL); /* the C library's own signals refuse: fine */
    }
}

int plat_crash_signal_sender(long *pid, long *uid)
{
    if (!g_sent)
        return 0;
    if (pid)
        *pid = g_sender_pid;
    if (uid)
        *uid = g_sender_uid;
    return 1;
}

static void crash_handler(int sig, siginfo_t *si, void *ucontext)
{
    if (!enter_guard(sig, si))
        return;
    hold_off_other_endings();
    alarm(10);
    /* A SIGSEGV, SIGBUS, SIGILL or SIGFPE that a process sent is no fault:
     * it has no faulting address (si_addr would read the sender's ids), so
     * it takes the path of the abort signal. */
    if (si && si->si_code <= 0) {
        g_sender_pid = (long)si->si_pid;
        g_sender_uid = (long)si->si_uid;
        g_sent = 1;
    }
    if (sig == SIGABRT || g_sent) {
        if (g_on_signal)
            g_on_signal(sig);
    } else if (g_on_exception) {
        PlatException e;
        plat_exception_from_signal(sig, si, ucontext, &e);
        g_on_exception(&e);
    }
    _exit(128 + sig);
}

void plat_crash_install(PlatSignalPath on_signal, PlatExceptionPath on_exception)
{
    g_on_signal = on_signal;
    g_on_exception = on_exception;
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof g_alt_stack;
    if (sigaltstack(&ss, NULL) == 0)
        t_has_stack = 1;
    g_reserve_wanted = 1;
    plat_crash_renew_reserve();
    static const int sigs[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
    for (size_t i = 0; i < sizeof sigs / sizeof sigs[0]; i++) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = crash_handler;
        /* From its first instruction the handler holds off, on its own
         * thread, what hold_off_other_endings then ignores everywhere. */
        sigemptyset(&sa.sa_mask);
        for (int sig = 1; sig < NSIG; sig++)
            if (!keeps_its_action(sig))
                sigaddset(&sa.sa_mask, sig);
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(sigs[i], &sa, NULL);
    }
}
