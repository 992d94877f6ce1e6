/* Fatal and build records, the crash drill, the exit paths, and the files
 * beside the report (minidump, preserved copy). */
#include "host/crash/crash_report.h"
#include "host/crash/crash_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/aot/aot.h"
#include "core/cpu/cpu_state.h"
#include "core/runtime/game_info.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/sig_text.h"

CrashRecords g_crash = {.game = "unknown", .version = "dev"};

static void copy_text(char *dst, size_t size, const char *src)
{
    size_t n = 0;
    for (; src[n] && n + 1 < size; n++)
        dst[n] = src[n];
    dst[n] = 0;
}

void crash_fatal(const char *text)
{
    if (!text)
        text = "(null)";
    crash_records_lock();
    copy_text(g_crash.fatal, sizeof g_crash.fatal, text);
    g_crash.has_fatal = 1;
    crash_records_unlock();
    crash_host_log("FATAL: %s", text);
}

int crash_has_fatal(void)
{
    return g_crash.has_fatal;
}

void host_report(const char *game, const char *version)
{
    crash_records_lock();
    if (game)
        copy_text(g_crash.game, sizeof g_crash.game, game);
    if (version)
        copy_text(g_crash.version, sizeof g_crash.version, version);
    crash_records_unlock();
    crash_host_log("host_report: %s %s", g_crash.game, g_crash.version);
}

void crash_report_reset(void)
{
    crash_records_lock();
    g_crash.fatal[0] = 0;
    g_crash.has_fatal = 0;
    strcpy(g_crash.game, "unknown");
    strcpy(g_crash.version, "dev");
    crash_save_notes_reset();
    crash_records_unlock();
}

void crash_test_tick(void)
{
    static int known;
    static const char *mode;
    static unsigned calls;
    if (!known) {
        known = 1;
        const char *v = plat_env_switch("ORVANE_CRASH_TEST");
        mode = v && v[0] ? v : NULL;
    }
    if (!mode || ++calls != 120)
        return;
    crash_host_log("ORVANE_CRASH_TEST firing (mode=%s)", mode);
    if (strcmp(mode, "die") == 0)
        snes_runtime_fatal("ORVANE_CRASH_TEST=die drill");
    volatile int *volatile target = (volatile int *)(uintptr_t)16;
    *target = 1;
}

/* The crash paths below write standard error straight to its descriptor
 * through an allocation-free formatter: stdio's locks may be held by the
 * thread that crashed. */
void crash_print_cpu_state(void)
{
    const CpuState *c = &g_cpu;
    plat_fd_printf(2, "  CpuState: A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X PB=%02X P=%02X m=%u x=%u e=%u\n",
                   c->a, c->x, c->y, c->s, c->d, c->db, c->pb, c->p, (unsigned)(c->m & 1), (unsigned)(c->xf & 1),
                   (unsigned)(c->e & 1));
}

static void print_call_stack(void)
{
    static char buf[RECOMP_STACK_MAX * 300 + 64];
    PlatText t;
    plat_text_init(&t, buf, sizeof buf);
    recomp_format_call_stack(&t);
    plat_write_all(2, buf, t.len);
}

static const char *current_func(void)
{
    const char *name = g_recomp_stack.current_name;
    return name && name[0] ? name : NULL;
}

void crash_signal_handler(int sig)
{
    g_crash.signo = sig;
    const char *fn = current_func();
    plat_fd_printf(2, "\n*** CRASH (signal %d) in recomp func: %s ***\n", sig, fn ? fn : "(unknown)");
    long pid, uid;
    if (plat_crash_signal_sender(&pid, &uid) && pid != (long)getpid())
        plat_fd_printf(2, "    signal %d sent by process %ld (user %ld), not a fault\n", sig, pid, uid);
    crash_print_cpu_state();
    print_call_stack();
    post_mortem("signal", NULL);
    _exit(128 + sig);
}

static const char *access_name(uint64_t kind)
{
    return kind == 0 ? "read" : kind == 1 ? "write" : "execute";
}

void crash_seh_filter(const PlatException *e)
{
    const char *fn = current_func();
    plat_fd_printf(2, "\n*** SEH CRASH code=0x%08lX at 0x%llx, last recomp func: %s ***\n",
                   (unsigned long)e->code, (unsigned long long)e->address, fn ? fn : "(unknown)");
    if (e->code == PLAT_EXC_ACCESS_VIOLATION)
        plat_fd_printf(2, "    access violation: %s at 0x%llx\n", access_name(e->params[0]),
                       (unsigned long long)e->params[1]);
    crash_print_cpu_state();
    print_call_stack();
    post_mortem("seh", e);
    _exit(128 + e->signo);
}

/* A crash on another thread after exit() began (or during the exit
 * report) is reported as a crash: the exit path waits for its handler to
 * end the process rather than ending it first. */
void crash_atexit(void)
{
    plat_crash_wait_if_crashing();
    post_mortem("atexit", NULL);
    plat_crash_wait_if_crashing();
}

void crash_install(void)
{
    crash_prepare_buffers();
    plat_crash_helper_prepare();
    plat_thread_walks_prepare();
    plat_crash_install(crash_signal_handler, crash_seh_filter);
    atexit(crash_atexit);
}

/* "%Y%m%d_%H%M%S" in UTC, or "unknown"; by arithmetic on the real-time
 * clock, since the library's calendar functions read time-zone files and
 * allocate. */
static void file_stamp(char out[64])
{
    PlatUtc u;
    PlatText t;
    plat_text_init(&t, out, 64);
    if (!plat_utc_now(&u)) {
        plat_text_put(&t, "unknown");
        return;
    }
    plat_text_fmt(&t, "%04d%02d%02d_%02d%02d%02d", u.year, u.month, u.day, u.hour, u.minute, u.second);
}

/* Creates "./<prefix><stamp><suffix>" exclusively; a second file in the
 * same second gets "_2", "_3" and so on after the stamp. On failure path
 * holds the last name tried and errno the reason. */
int crash_create_stamped(const char *prefix, const char *suffix, char *path, size_t size)
{
    char stamp[64];
    file_stamp(stamp);
    for (int n = 1; n < 100; n++) {
        PlatText t;
        plat_text_init(&t, path, size);
        if (n == 1)
            plat_text_fmt(&t, "./%s%s%s", prefix, stamp, suffix);
        else
            plat_text_fmt(&t, "./%s%s_%d%s", prefix, stamp, n, suffix);
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

static void cannot_write(const char *path, int err)
{
    plat_fd_printf(2, "[post_mortem] cannot write %s: %s\n", path, plat_errno_text(err));
}

/* Signal-safe. A copy that fails is removed and named on standard error. */
const char *crash_report_preserve(const char *path)
{
    static char copy[512];
    /* Only the regular file the report was written to is copied: something
     * else put at its name (a FIFO) is never waited on. */
    int in = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return NULL;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return NULL;
    }
    int out = crash_create_stamped("crash_report_", ".json", copy, sizeof copy);
    if (out < 0) {
        cannot_write(copy, errno);
        close(in);
        return NULL;
    }
    char block[4096];
    int err = 0;
    for (;;) {
        ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n == 0 ? 0 : errno;
            break;
        }
        if (!plat_write_all(out, block, (size_t)n)) {
            err = errno;
            break;
        }
    }
    close(in);
    if (close(out) != 0 && !err)
        err = errno;
    if (err) {
        cannot_write(copy, err);
        unlink(copy);
        return NULL;
    }
    return copy;
}

/* Signal-safe: the stamped file, the threads and modules gathered for the
 * report, and the dump written through a raw descriptor. */
const char *crash_write_minidump(const PlatException *e)
{
    static char path[512];
    int fd = crash_create_stamped("crash_minidump_", ".dmp", path, sizeof path);
    if (fd < 0) {
        cannot_write(path, errno);
        return NULL;
    }
    close(fd);
    CrashFacts *f = crash_gather_facts(e);
    if (!plat_write_minidump(path, f->threads, f->nthreads, f->modules, f->nmodules, &f->sys, e)) {
        cannot_write(path, errno);
        unlink(path);
        return NULL;
    }
    crash_host_log_signal_safe("minidump written: %s", path);
    return path;
}
