/* The crash layer: fatal-signal handlers on an alternate stack that turn a
 * fault into an exception record, thread snapshots with stack walks, module
 * and system facts, symbol lookup, and a minidump writer. The handler paths
 * use pre-allocated memory and raw file descriptors, and take no lock they
 * could wait on: stacks are walked through the C library's lock-free object
 * lookup and modules read from /proc/self/maps, never through the loader's
 * list, whose lock another thread may hold. */
#ifndef ORVANE_PLATFORM_CRASH_LAYER_H
#define ORVANE_PLATFORM_CRASH_LAYER_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_EXC_ACCESS_VIOLATION 0xC0000005u
#define PLAT_EXC_ILLEGAL_INSTRUCTION 0xC000001Du
#define PLAT_EXC_INT_DIVIDE_BY_ZERO 0xC0000094u
#define PLAT_EXC_INT_OVERFLOW 0xC0000095u
#define PLAT_EXC_FLT_INVALID 0xC0000090u

/* A fault, in the form of an exception record. */
typedef struct PlatException {
    uint32_t code;
    uint64_t address;     /* instruction address */
    uint32_t nparams;
    uint64_t params[2];   /* access violation: 0 read, 1 write, 8 execute; fault address */
    int signo;
    long tid;
    const void *context;  /* the fault's ucontext_t */
} PlatException;

/* SIGABRT, and any of the signals below when a process sent it (kill,
 * sigqueue, raise: si_code <= 0), calls on_signal; SIGSEGV, SIGBUS, SIGILL
 * and SIGFPE raised by a fault call on_exception. Both then end the process
 * with 128 + signal, without exit handlers. A fault inside a handler path
 * ends the process at once with the first signal's status; every other
 * catchable signal is held off from the start of the path (ignored: a
 * write past a file size limit fails with EFBIG, one to a reader that has
 * gone with EPIPE), but SIGALRM: a 10-second alarm bounds the whole path.
 * The calling thread gets its alternate stack here; every other thread
 * that runs the program's code calls plat_crash_thread_enter. Also reserves
 * PLAT_CRASH_RESERVED_FDS descriptors for the handler path (see below). */
typedef void (*PlatSignalPath)(int sig);
typedef void (*PlatExceptionPath)(const PlatException *e);
void plat_crash_install(PlatSignalPath on_signal, PlatExceptionPath on_exception);

/* Gives the calling thread an alternate signal stack of its own (once per
 * thread; taken back when the thread ends), so that a stack overflow on it
 * still reaches the handlers. Every thread that runs the program's code
 * calls it first: threads the program starts, and the callbacks that SDL
 * runs on threads of its own (the audio callback). 1 when the thread has
 * its stack. */
int plat_crash_thread_enter(void);

/* For the exit path: when a handler path runs on another thread, waits for
 * it to end the process (never returns); else returns at once. */
void plat_crash_wait_if_crashing(void);

/* Descriptors kept open (on /dev/null) from plat_crash_install on, so that
 * a process out of descriptors can still write its report: released when
 * the report starts, reserved again when a report returns (the exit path;
 * nothing without plat_crash_install). Both are signal-safe. */
#define PLAT_CRASH_RESERVED_FDS 8
void plat_crash_release_reserve(void);
void plat_crash_renew_reserve(void);
/* Inside on_signal: 1 with the sender's process and user id when the
 * signal was sent rather than raised by a fault, else 0. */
int plat_crash_signal_sender(long *pid, long *uid);
/* Maps a fault (signal, siginfo_t, ucontext_t) to an exception record. */
void plat_exception_from_signal(int sig, const void *siginfo, const void *ucontext, PlatException *out);

/* ---- threads ---- */
#define PLAT_THREAD_MAX 64
#define PLAT_FRAME_MAX 24

typedef struct PlatThread {
    long tid;
    char name[128];
    uint64_t rip, rsp, rbp;
    uint64_t gregs[23];   /* the x86-64 general registers of the context */
    int nframes;
    uint64_t frames[PLAT_FRAME_MAX];
} PlatThread;

/* Every thread of the process: the caller from context (a ucontext_t, or its
 * own current one when null), the others by a real-time signal answered
 * within 200 ms (no answer: left out). Returns the count. Each stack is
 * walked by the compiler's unwinder, which finds a code address's unwind
 * table through _dl_find_object: lock-free, unlike dl_iterate_phdr. */
int plat_capture_threads(const void *context, PlatThread *out, int max);
long plat_gettid(void);
/* At start, outside any handler: installs the snapshot signal's handler and
 * walks the caller's stack once, so that the unwinder's one-time setup is
 * done before a crash needs it. */
void plat_thread_walks_prepare(void);
/* The real-time signal that asks a thread for its snapshot. */
#define PLAT_SNAPSHOT_SIGNAL (SIGRTMIN + 6)

/* ---- modules and the system ---- */
#define PLAT_MODULE_MAX 256

typedef struct PlatModule {
    uint64_t base;
    uint64_t size;
    char path[1024]; /* as /proc/self/maps names it: " (deleted)" after a file gone since */
} PlatModule;

/* The ELF files mapped with code (and the vDSO as "[vdso]"), read from
 * /proc/self/maps: signal-safe, no lock. Returns the count. */
int plat_list_modules(PlatModule *out, int max);

typedef struct PlatSystemInfo {
    unsigned long major, minor, build;
    unsigned arch;          /* 9 x86-64, 12 arm64, 0 other */
    unsigned long cpus;
    char cpu_brand[49];
    uint32_t cpu_vendor[3];
    uint32_t cpu_version, cpu_features;
    unsigned long long ram_total_mb, ram_avail_mb;
    char release[65];
} PlatSystemInfo;

void plat_system_info(PlatSystemInfo *out);
/* The executable's modification time (its link time), or 0. */
uint32_t plat_build_time(void);

/* Symbol, source file and line of an address; 1 when a symbol was found.
 * It reads debugging information through a library that allocates: never
 * from a signal handler (see the symbol helper below). */
int plat_symbolize(uint64_t pc, char *name, size_t name_size, char *file, size_t file_size, unsigned long *line);

typedef struct PlatSymbol {
    char name[256];   /* empty when none */
    char file[512];   /* empty when none */
    unsigned long line;
} PlatSymbol;

/* Why frames have no names, one text per cause (a module whose file was
 * deleted or replaced after it was loaded, a helper that failed). */
#define PLAT_SYMBOL_NOTE_MAX 8
typedef struct PlatSymbolNotes {
    int count;
    char text[PLAT_SYMBOL_NOTE_MAX][384];
} PlatSymbolNotes;

/* Adds a note (dropped when the list is full). Signal-safe. */
void plat_symbol_note(PlatSymbolNotes *notes, const char *text);

/* Symbols of n addresses of process pid (this one or, in the helper, the
 * crashed parent). A module whose file is no longer the one loaded (deleted,
 * or another file put at its name) is not read: its addresses stay unnamed
 * and a note says why. Allocates: never from a signal handler. */
void plat_symbolize_many(long pid, const uint64_t *pcs, int n, PlatSymbol *out, PlatSymbolNotes *notes);

/* ---- the symbol helper ----
 * A crash handler may not call what allocates or locks, and symbol lookup
 * does both. So the handler starts the program itself again in its helper
 * mode (fork and exec, the arguments prepared at start): the helper reads
 * addresses on its standard input, looks them up in the crashed process (its
 * parent, through /proc) and answers on its standard output. */
#define PLAT_CRASH_HELPER_SWITCH "--crash-symbol-helper"
#define PLAT_SYMBOL_MAX (PLAT_THREAD_MAX * PLAT_FRAME_MAX)

/* At start, from a program whose entry runs plat_crash_helper_main for
 * PLAT_CRASH_HELPER_SWITCH: prepares the helper's arguments and its
 * environment, which holds only LD_LIBRARY_PATH as it is now (the program's
 * libraries may come through it; nothing is preloaded into the helper). */
void plat_crash_helper_prepare(void);
/* The helper mode: answers the addresses on standard input and ends the
 * process (status 0 answered, 1 not) without exit handlers. */
__attribute__((noreturn)) void plat_crash_helper_main(void);
/* Signal-safe: looks up n addresses in a helper started now, waiting at
 * most wait_ms for it to answer and end. 1 when it answered and ended by
 * itself with status 0 (out[i] for pcs[i], its notes added to notes); 0
 * with the reason in *why (out is then all empty): a helper still running
 * at the deadline is killed and counts as not answering in time. */
int plat_symbolize_in_helper(const uint64_t *pcs, int n, PlatSymbol *out, int wait_ms, const char **why,
                             PlatSymbolNotes *notes);

/* ---- minidump ---- */
/* Writes a minidump ("MDMP": system info, thread list with contexts and
 * stack memory, module list, exception record when e is given) to path,
 * replacing it. 1 on success; a failed file is removed and errno names the
 * reason. Signal-safe. */
int plat_write_minidump(const char *path, const PlatThread *threads, int nthreads, const PlatModule *modules,
                        int nmodules, const PlatSystemInfo *sys, const PlatException *e);

#ifdef __cplusplus
}
#endif
#endif
