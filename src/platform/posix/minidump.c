/* Minidump writer: the "MDMP" container with system info, thread list
 * (x86-64 contexts and stack memory), module list and exception streams,
 * written field by field, little-endian, through a raw file descriptor. */
#include "platform/posix/crash_layer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#define MD_SIGNATURE 0x504D444Du /* "MDMP" */
#define MD_VERSION 0xA793u
#define MD_THREAD_LIST 3u
#define MD_MODULE_LIST 4u
#define MD_EXCEPTION 6u
#define MD_SYSTEM_INFO 7u
#define MD_HEADER_SIZE 32u
#define MD_DIR_SIZE 12u
#define MD_SYSINFO_SIZE 56u
#define MD_THREAD_SIZE 48u
#define MD_MODULE_SIZE 108u
#define MD_EXCEPTION_SIZE 168u
#define MD_CONTEXT_SIZE 1232u
#define MD_STACK_MAX (32u * 1024u)
#define MD_CONTEXT_AMD64_FULL 0x0010000Bu

/* Filled by plan and written out by write_dump: one 32 KiB slot per thread. It is static, which
   keeps this large buffer off the calling thread's stack, and it is shared, so only one dump can
   be made at a time. */
static uint8_t g_stacks[PLAT_THREAD_MAX][MD_STACK_MAX];

/* Buffered output with a latching error state. Once ok is 0 nothing more reaches fd and err keeps
   the first reason, so the field writers need no checks of their own. pos counts the bytes handed
   in, whether or not they were written. */
typedef struct Out {
    int fd;
    int ok;
    int err; /* errno of the first failed write */
    uint32_t pos;
    size_t used;
    uint8_t buf[4096];
} Out;

/* Empties the buffer across short writes and retries one interrupted by a signal. A write that
   returns 0 counts as EIO, which keeps the loop from spinning. used is reset even after a failure,
   so that out_bytes always has room to go on. */
static void out_flush(Out *o)
{
    size_t done = 0;
    while (o->ok && done < o->used) {
        ssize_t n = write(o->fd, o->buf + done, o->used - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            o->ok = 0;
            o->err = n < 0 ? errno : EIO;
        } else
            done += (size_t)n;
    }
    o->used = 0;
}

static void out_bytes(Out *o, const void *data, size_t len)
{
    const uint8_t *p = (const uint8_t *)data;
    for (size_t i = 0; i < len; i++) {
        /* The flush comes just before a byte that would not fit, so the tail of the data stays in
           the buffer until write_dump's closing out_flush. */
        if (o->used == sizeof o->buf)
            out_flush(o);
        o->buf[o->used++] = p[i];
    }
    o->pos += (uint32_t)len;
}

static void out_u8(Out *o, uint8_t v) { out_bytes(o, &v, 1); }

/* Shifts fix the byte order whatever the host's is: 0xA793 goes out as 93 A7. */
static void out_u16(Out *o, uint16_t v)
{
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    out_bytes(o, b, 2);
}

static void out_u32(Out *o, uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    out_bytes(o, b, 4);
}

static void out_u64(Out *o, uint64_t v)
{
    out_u32(o, (uint32_t)v);
    out_u32(o, (uint32_t)(v >> 32));
}

static void out_zeros(Out *o, size_t n)
{
    for (size_t i = 0; i < n; i++)
        out_u8(o, 0);
}

/* Bytes of the thread's stack from its stack pointer (less the red zone)
 * that can be read, at most MD_STACK_MAX. */
static uint32_t capture_stack(const PlatThread *t, uint8_t *dst, uint64_t *start)
{
    *start = t->rsp >= 128 ? t->rsp - 128 : 0;
    uint32_t got = 0;
    pid_t pid = getpid();
    while (got < MD_STACK_MAX) {
        /* The first chunk ends at a page boundary, so that an unreadable page costs none of the
           bytes before it. A start ending in 0xF80 gives 128 bytes, then seven pages of 4096, then
           the last 3968 up to the 32 KiB limit. */
        uint32_t chunk = 4096u - (uint32_t)((*start + got) & 4095u);
        if (chunk > MD_STACK_MAX - got)
            chunk = MD_STACK_MAX - got;
        struct iovec local = {dst + got, chunk};
        struct iovec remote = {(void *)(uintptr_t)(*start + got), chunk};
        /* Reading its own memory through the kernel makes an unmapped page an error return where a
           plain copy would fault. The capture then ends with what it has, possibly 0 bytes. */
        if (process_vm_readv(pid, &local, 1, &remote, 1, 0) != (ssize_t)chunk)
            break;
        got += chunk;
    }
    return got;
}

/* The x86-64 CONTEXT record from the captured general registers. */
static void write_context(Out *o, const PlatThread *t)
{
    const uint64_t *g = t->gregs;
    out_zeros(o, 48); /* P1Home..P6Home */
    out_u32(o, MD_CONTEXT_AMD64_FULL);
    out_u32(o, 0x1F80); /* MxCsr */
#if defined(__x86_64__)
    /* One 64-bit slot packs CS in bits 0-15, GS in 16-31 and FS in 32-47. The record wants FS
       before GS, hence the shift by 32 ahead of the one by 16. */
    uint64_t csgsfs = g[REG_CSGSFS];
    out_u16(o, (uint16_t)csgsfs);         /* SegCs */
    out_zeros(o, 4);                      /* SegDs, SegEs */
    out_u16(o, (uint16_t)(csgsfs >> 32)); /* SegFs */
    out_u16(o, (uint16_t)(csgsfs >> 16)); /* SegGs */
    out_u16(o, 0x2B);                     /* SegSs */
    out_u32(o, (uint32_t)g[REG_EFL]);
    out_zeros(o, 48); /* Dr0-Dr3, Dr6, Dr7 */
    /* The record's register order differs from the numbering of the REG_ indexes, so each value is
       looked up by name. */
    static const int order[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                                  REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; i++)
        out_u64(o, g[order[i]]);
    out_u64(o, g[REG_RIP]);
#else
    (void)g;
    out_zeros(o, 12 + 4 + 48 + 16 * 8 + 8);
#endif
    /* The fields above add up to 256 bytes on either branch (48 + 8 + 12 + 4 + 48 + 128 + 8), so
       this fills the record to MD_CONTEXT_SIZE. A field added above must be taken off here. */
    out_zeros(o, MD_CONTEXT_SIZE - 256); /* floating-point and vector state */
}

/* MINIDUMP_STRING: byte length, UTF-16LE text (ASCII widened; other bytes
 * as "?"), terminator. */
static uint32_t string_size(const char *s)
{
    /* Must agree with what write_string emits, since plan places everything after a string by it:
       "6.1" takes 4 + 6 + 2 = 12 bytes. */
    return 4u + 2u * (uint32_t)strlen(s) + 2u;
}

static void write_string(Out *o, const char *s)
{
    size_t n = strlen(s);
    out_u32(o, (uint32_t)(2 * n));
    for (size_t i = 0; i < n; i++)
        out_u16(o, (unsigned char)s[i] < 128 ? (unsigned char)s[i] : '?');
    out_u16(o, 0);
}

static void write_system_info(Out *o, const PlatSystemInfo *sys, uint32_t csd_rva)
{
    out_u16(o, (uint16_t)sys->arch);
    /* Bits 8-11 of the version word: 0x906EA gives family 6. */
    out_u16(o, (uint16_t)((sys->cpu_version >> 8) & 0xF)); /* family */
    out_u16(o, (uint16_t)(sys->cpu_version & 0xFFFF));
    /* The field is one byte wide; without the cap 256 processors would be stored as 0. */
    out_u8(o, (uint8_t)(sys->cpus > 255 ? 255 : sys->cpus));
    out_u8(o, 1); /* workstation */
    out_u32(o, (uint32_t)sys->major);
    out_u32(o, (uint32_t)sys->minor);
    out_u32(o, (uint32_t)sys->build);
    out_u32(o, 0x8201u); /* Linux */
    out_u32(o, csd_rva);
    out_u16(o, 0);
    out_u16(o, 0);
    out_u32(o, sys->cpu_vendor[0]);
    out_u32(o, sys->cpu_vendor[1]);
    out_u32(o, sys->cpu_vendor[2]);
    out_u32(o, sys->cpu_version);
    out_u32(o, sys->cpu_features);
    out_u32(o, 0);
}

/* File offsets in the order in which the parts are written, then the captured length and start
   address of each thread's stack. end is the expected file size. */
typedef struct Layout {
    uint32_t nstreams, dir, sysinfo, csd, threads, modules, exception, contexts, exc_context, stacks, names, end;
    uint32_t stack_len[PLAT_THREAD_MAX];
    uint64_t stack_start[PLAT_THREAD_MAX];
} Layout;

/* Fixes every offset before the first byte is written, because the output is sequential and its
   early records point forward. With an exception the directory is at 32, the system info at 32 + 4
   * 12 = 80 and the release string at 136; release "6.1" puts the thread list at 148, and two
   threads put the module list at 148 + 4 + 96 = 248. */
static void plan(Layout *l, const PlatThread *threads, int nthreads, const PlatModule *modules, int nmodules,
                 const PlatSystemInfo *sys, const PlatException *e)
{
    l->nstreams = e ? 4u : 3u;
    l->dir = MD_HEADER_SIZE;
    l->sysinfo = l->dir + l->nstreams * MD_DIR_SIZE;
    l->csd = l->sysinfo + MD_SYSINFO_SIZE;
    l->threads = l->csd + string_size(sys->release);
    l->modules = l->threads + 4u + (uint32_t)nthreads * MD_THREAD_SIZE;
    l->exception = l->modules + 4u + (uint32_t)nmodules * MD_MODULE_SIZE;
    /* Without an exception its record and context take no space, so the offsets that follow simply
       coincide. */
    l->contexts = l->exception + (e ? MD_EXCEPTION_SIZE : 0u);
    l->exc_context = l->contexts + (uint32_t)nthreads * MD_CONTEXT_SIZE;
    l->stacks = l->exc_context + (e ? MD_CONTEXT_SIZE : 0u);
    uint32_t pos = l->stacks;
    for (int i = 0; i < nthreads; i++) {
        /* Stacks have to be captured during planning, as their lengths decide where the module
           names start. */
        l->stack_len[i] = capture_stack(&threads[i], g_stacks[i], &l->stack_start[i]);
        pos += l->stack_len[i];
    }
    l->names = pos;
    for (int i = 0; i < nmodules; i++)
        pos += string_size(modules[i].path);
    l->end = pos;
}

static void write_dump(Out *o, const Layout *l, const PlatThread *threads, int nthreads, const PlatModule *modules,
                       int nmodules, const PlatSystemInfo *sys, const PlatException *e)
{
    out_u32(o, MD_SIGNATURE);
    out_u32(o, MD_VERSION);
    out_u32(o, l->nstreams);
    out_u32(o, l->dir);
    out_u32(o, 0);
    out_u32(o, (uint32_t)time(NULL));
    out_u64(o, 0);
    /* The exception stream must stay last in these tables: without one, nstreams is 3 and the loop
       stops before it. */
    const uint32_t types[4] = {MD_SYSTEM_INFO, MD_THREAD_LIST, MD_MODULE_LIST, MD_EXCEPTION};
    const uint32_t rvas[4] = {l->sysinfo, l->threads, l->modules, l->exception};
    /* A list's size covers its count and entries only; contexts, stacks and names lie outside the
       streams and are reached by offset. */
    const uint32_t sizes[4] = {MD_SYSINFO_SIZE, l->modules - l->threads, l->exception - l->modules,
                               MD_EXCEPTION_SIZE};
    for (uint32_t i = 0; i < l->nstreams; i++) {
        out_u32(o, types[i]);
        out_u32(o, sizes[i]);
        out_u32(o, rvas[i]);
    }
    write_system_info(o, sys, l->csd);
    write_string(o, sys->release);

    out_u32(o, (uint32_t)nthreads);
    /* A running offset that must advance in the same order and by the same lengths as the loop
       that writes the stacks below. */
    uint32_t stack_rva = l->stacks;
    for (int i = 0; i < nthreads; i++) {
        out_u32(o, (uint32_t)threads[i].tid);
        out_u32(o, 0); /* suspend count */
        out_u32(o, 0); /* priority class */
        out_u32(o, 0); /* priority */
        out_u64(o, 0); /* TEB */
        out_u64(o, l->stack_start[i]);
        out_u32(o, l->stack_len[i]);
        out_u32(o, stack_rva);
        out_u32(o, MD_CONTEXT_SIZE);
        out_u32(o, l->contexts + (uint32_t)i * MD_CONTEXT_SIZE);
        stack_rva += l->stack_len[i];
    }

    out_u32(o, (uint32_t)nmodules);
    uint32_t name_rva = l->names;
    for (int i = 0; i < nmodules; i++) {
        out_u64(o, modules[i].base);
        out_u32(o, (uint32_t)modules[i].size);
        out_u32(o, 0); /* checksum */
        out_u32(o, 0); /* time stamp */
        out_u32(o, name_rva);
        /* 24 bytes are written above and 84 here, which makes MD_MODULE_SIZE. */
        out_zeros(o, 52 + 8 + 8 + 8 + 8); /* version info, CodeView and misc records, reserved */
        name_rva += string_size(modules[i].path);
    }

    if (e) {
        out_u32(o, (uint32_t)e->tid);
        out_u32(o, 0);
        out_u32(o, e->code);
        out_u32(o, 0); /* flags */
        out_u64(o, 0); /* nested record */
        out_u64(o, e->address);
        out_u32(o, e->nparams);
        out_u32(o, 0);
        /* The record has 15 fixed parameter slots whatever nparams is; slots past the second are
           written as zero. */
        for (int i = 0; i < 15; i++)
            out_u64(o, i < 2 && (uint32_t)i < e->nparams ? e->params[i] : 0);
        out_u32(o, MD_CONTEXT_SIZE);
        out_u32(o, l->exc_context);
    }

    /* From here on the order must be the one plan assumed: thread contexts, exception context,
       stacks, names. */
    for (int i = 0; i < nthreads; i++)
        write_context(o, &threads[i]);
    if (e) {
        /* The faulting thread's context is the caller's entry (index 0). */
        if (nthreads > 0)
            write_context(o, &threads[0]);
        else
            out_zeros(o, MD_CONTEXT_SIZE);
    }
    for (int i = 0; i < nthreads; i++)
        out_bytes(o, g_stacks[i], l->stack_len[i]);
    for (int i = 0; i < nmodules; i++)
        write_string(o, modules[i].path);
    out_flush(o);
}

/* Returns 1 when the complete dump is at path, else 0 with errno set. Threads beyond
   PLAT_THREAD_MAX are left out. The layout and writer are static, like the stacks, so calls must
   not overlap. */
int plat_write_minidump(const char *path, const PlatThread *threads, int nthreads, const PlatModule *modules,
                        int nmodules, const PlatSystemInfo *sys, const PlatException *e)
{
    if (nthreads > PLAT_THREAD_MAX)
        nthreads = PLAT_THREAD_MAX;
    static Layout layout;
    plan(&layout, threads, nthreads, modules, nmodules, sys, e);
    static Out out;
    memset(&out, 0, sizeof out);
    out.fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0)
        return 0;
    out.ok = 1;
    write_dump(&out, &layout, threads, nthreads, modules, nmodules, sys, e);
    /* Two separate checks: every write succeeded, and the byte count matches the plan. A mismatch
       would mean wrong offsets inside the file and is reported as EIO. */
    int ok = out.ok && out.pos == layout.end;
    int err = out.ok ? EIO : out.err;
    /* close can report a late write error, which turns success into failure; an earlier error
       keeps its own errno. */
    if (close(out.fd) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    if (!ok) {
        /* A partial dump is not left behind. errno is set afterwards because unlink may change it. */
        unlink(path);
        errno = err; /* the reason, for the caller */
    }
    return ok;
}
