/* Facts for crash reports: loaded modules (from /proc/self/maps), the
 * system, the build time, and symbol, file and line of an address (libdw). */
#include "platform/posix/crash_layer.h"
#include "platform/posix/sig_text.h"

#include <elfutils/libdwfl.h>
#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

static void copy_text(char *dst, size_t size, const char *src)
{
    size_t n = 0;
    for (; src && src[n] && n + 1 < size; n++)
        dst[n] = src[n];
    dst[n] = 0;
}

/* ---- /proc/<pid>/maps, read without allocating ---- */

typedef struct MapLine {
    uint64_t start, end, offset, inode;
    unsigned dev_major, dev_minor;
    char perms[5];
    const char *path; /* empty for an anonymous mapping */
} MapLine;

typedef int (*MapLineFn)(const MapLine *m, void *arg);

static uint64_t take_hex(const char **p)
{
    uint64_t v = 0;
    for (;; (*p)++) {
        char c = **p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            return v;
        v = v << 4 | (uint64_t)d;
    }
}

static void skip_blanks(const char **p)
{
    while (**p == ' ' || **p == '\t')
        (*p)++;
}

/* "start-end perms offset major:minor inode   path"; 0 when malformed. */
static int parse_map_line(const char *p, MapLine *m)
{
    memset(m, 0, sizeof *m);
    m->start = take_hex(&p);
    if (*p++ != '-')
        return 0;
    m->end = take_hex(&p);
    skip_blanks(&p);
    for (int i = 0; i < 4 && *p && *p != ' '; i++)
        m->perms[i] = *p++;
    skip_blanks(&p);
    m->offset = take_hex(&p);
    skip_blanks(&p);
    m->dev_major = (unsigned)take_hex(&p);
    if (*p++ != ':')
        return 0;
    m->dev_minor = (unsigned)take_hex(&p);
    skip_blanks(&p);
    for (; *p >= '0' && *p <= '9'; p++)
        m->inode = m->inode * 10 + (uint64_t)(*p - '0');
    skip_blanks(&p);
    m->path = p;
    return m->end > m->start;
}

/* Calls fn for each line of maps_path until it returns 0. Signal-safe: a
 * fixed buffer on the stack; a line longer than it is skipped. 0 when the
 * file cannot be opened. */
static int for_each_map_line(const char *maps_path, MapLineFn fn, void *arg)
{
    int fd = open(maps_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[8192];
    size_t have = 0;
    int skipping = 0, going = 1;
    while (going) {
        ssize_t n = read(fd, buf + have, sizeof buf - 1 - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += (size_t)n;
        size_t from = 0;
        for (size_t i = 0; i < have && going; i++) {
            if (buf[i] != '\n')
                continue;
            buf[i] = 0;
            MapLine m;
            if (!skipping && parse_map_line(buf + from, &m))
                going = fn(&m, arg);
            skipping = 0;
            from = i + 1;
        }
        memmove(buf, buf + from, have - from);
        have -= from;
        if (have == sizeof buf - 1) {
            skipping = 1;
            have = 0;
        }
    }
    close(fd);
    return 1;
}

/* 1 when the mapping at addr begins like an ELF file, 0 when it does not
 * or cannot be read (a file cut short under its mapping raises no fault
 * here), -1 when this process may not read itself this way (a sandbox
 * that forbids the call): the caller then goes by the mapping alone. */
static int starts_like_elf(uint64_t addr)
{
    unsigned char magic[4];
    struct iovec local = {magic, sizeof magic};
    struct iovec remote = {(void *)(uintptr_t)addr, sizeof magic};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != (ssize_t)sizeof magic)
        return errno == EPERM || errno == ENOSYS ? -1 : 0;
    return magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

typedef struct ModuleWalk {
    PlatModule *out;
    int max;
    int count;
    int open;      /* the last module still takes mappings of its file */
    int has_code;  /* ... and one of them is executable */
    unsigned dev_major, dev_minor;
    uint64_t inode;
} ModuleWalk;

/* A module is kept only when one of its mappings holds code: a file that
 * begins like an ELF file but is mapped for reading only (as a symbol
 * reader maps one) is no module. */
static void close_module(ModuleWalk *w)
{
    if (w->open && !w->has_code)
        w->count--;
    w->open = 0;
}

static int module_line(const MapLine *m, void *arg)
{
    ModuleWalk *w = (ModuleWalk *)arg;
    int is_vdso = strcmp(m->path, "[vdso]") == 0;
    if (m->path[0] != '/' && !is_vdso)
        return 1;
    int same_file = w->open && m->dev_major == w->dev_major && m->dev_minor == w->dev_minor &&
                    m->inode == w->inode && !is_vdso;
    if (same_file && m->offset != 0) {
        PlatModule *mod = &w->out[w->count - 1];
        if (m->end > mod->base)
            mod->size = m->end - mod->base;
        if (m->perms[2] == 'x')
            w->has_code = 1;
        return 1;
    }
    close_module(w);
    if (m->offset != 0 || m->perms[0] != 'r' || w->count >= w->max)
        return 1;
    if (!starts_like_elf(m->start))
        return 1;
    PlatModule *mod = &w->out[w->count++];
    mod->base = m->start;
    mod->size = m->end - m->start;
    copy_text(mod->path, sizeof mod->path, m->path);
    w->open = 1;
    w->has_code = m->perms[2] == 'x';
    w->dev_major = m->dev_major;
    w->dev_minor = m->dev_minor;
    w->inode = m->inode;
    return 1;
}

int plat_list_modules(PlatModule *out, int max)
{
    ModuleWalk w;
    memset(&w, 0, sizeof w);
    w.out = out;
    w.max = max;
    for_each_map_line("/proc/self/maps", module_line, &w);
    close_module(&w);
    return w.count;
}

/* A "Name:   123 kB" line of /proc/meminfo in MiB. */
static unsigned long long meminfo_mb(const char *text, const char *key)
{
    const char *p = strstr(text, key);
    if (!p)
        return 0;
    p += strlen(key);
    while (*p == ' ' || *p == '\t')
        p++;
    unsigned long long kb = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        kb = kb * 10 + (unsigned long long)(*p - '0');
    return kb / 1024;
}

static void read_meminfo(PlatSystemInfo *out)
{
    char text[4096];
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    text[n > 0 ? n : 0] = 0;
    out->ram_total_mb = meminfo_mb(text, "MemTotal:");
    out->ram_avail_mb = meminfo_mb(text, "MemAvailable:");
}

static void read_cpu(PlatSystemInfo *out)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        out->cpu_vendor[0] = b;
        out->cpu_vendor[1] = d;
        out->cpu_vendor[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        out->cpu_version = a;
        out->cpu_features = d;
    }
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
        uint32_t regs[12];
        for (unsigned leaf = 0; leaf < 3; leaf++)
            __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                        &regs[leaf * 4 + 3]);
        memcpy(out->cpu_brand, regs, 48);
        out->cpu_brand[48] = 0;
        /* Leading blanks are padding. */
        size_t skip = 0;
        while (out->cpu_brand[skip] == ' ')
            skip++;
        memmove(out->cpu_brand, out->cpu_brand + skip, 49 - skip);
    }
#else
    (void)out;
#endif
}

void plat_system_info(PlatSystemInfo *out)
{
    memset(out, 0, sizeof *out);
    struct utsname u;
    if (uname(&u) == 0) {
        copy_text(out->release, sizeof out->release, u.release);
        unsigned long *parts[3] = {&out->major, &out->minor, &out->build};
        const char *p = u.release;
        for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; i++) {
            unsigned long v = 0;
            for (; *p >= '0' && *p <= '9'; p++)
                v = v * 10 + (unsigned long)(*p - '0');
            *parts[i] = v;
            if (*p == '.')
                p++;
        }
    }
#if defined(__x86_64__)
    out->arch = 9;
#elif defined(__aarch64__)
    out->arch = 12;
#endif
    /* Read once, at the first call (outside any handler). */
    static long cpus;
    if (!cpus)
        cpus = sysconf(_SC_NPROCESSORS_ONLN);
    out->cpus = cpus > 0 ? (unsigned long)cpus : 0;
    read_cpu(out);
    read_meminfo(out);
}

uint32_t plat_build_time(void)
{
    struct stat st;
    if (stat("/proc/self/exe", &st) != 0 || st.st_mtime <= 0)
        return 0;
    return (uint32_t)st.st_mtime;
}

static Dwfl *g_dwfl;

/* A symbol session for a process (this one or, in the helper, the crashed
 * parent), kept for the rest of the run. */
static Dwfl *session(pid_t pid)
{
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_linux_proc_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
    };
    if (g_dwfl)
        return g_dwfl;
    Dwfl *d = dwfl_begin(&callbacks);
    if (!d)
        return NULL;
    dwfl_report_begin(d);
    if (dwfl_linux_proc_report(d, pid) != 0 || dwfl_report_end(d, NULL, NULL) != 0) {
        dwfl_end(d);
        return NULL;
    }
    g_dwfl = d;
    return d;
}

static int symbolize_in(pid_t pid, uint64_t pc, char *name, size_t name_size, char *file, size_t file_size,
                        unsigned long *line)
{
    name[0] = 0;
    file[0] = 0;
    *line = 0;
    Dwfl *d = session(pid);
    if (!d || pc == 0)
        return 0;
    Dwfl_Module *mod = dwfl_addrmodule(d, (Dwarf_Addr)pc);
    if (!mod)
        return 0;
    const char *sym = dwfl_module_addrname(mod, (GElf_Addr)pc);
    if (sym)
        copy_text(name, name_size, sym);
    /* Source lines come from the module's own file. A system library's
     * lines sit in a separate debug file (libc6-dbg and the like), whose
     * sections are compressed: reading them costs a tenth of a second at
     * every exit, for lines in code that is not ours. Its names are kept. */
    const char *main_file = NULL, *debug_file = NULL;
    dwfl_module_info(mod, NULL, NULL, NULL, NULL, NULL, &main_file, &debug_file);
    if (debug_file && (!main_file || strcmp(debug_file, main_file) != 0))
        return sym != NULL;
    Dwfl_Line *ln = dwfl_module_getsrc(mod, (Dwarf_Addr)pc);
    if (ln) {
        int lineno = 0;
        const char *src = dwfl_lineinfo(ln, NULL, &lineno, NULL, NULL, NULL);
        if (src)
            copy_text(file, file_size, src);
        *line = lineno > 0 ? (unsigned long)lineno : 0;
    }
    return sym != NULL;
}

int plat_symbolize(uint64_t pc, char *name, size_t name_size, char *file, size_t file_size, unsigned long *line)
{
    return symbolize_in(getpid(), pc, name, name_size, file, file_size, line);
}

void plat_symbol_note(PlatSymbolNotes *notes, const char *text)
{
    if (!notes || !text || !text[0])
        return;
    for (int i = 0; i < notes->count; i++)
        if (strcmp(notes->text[i], text) == 0)
            return;
    if (notes->count < PLAT_SYMBOL_NOTE_MAX)
        copy_text(notes->text[notes->count++], sizeof notes->text[0], text);
}

/* A mapping whose file is gone from its name since it was mapped: the
 * kernel names it with " (deleted)" after the path. The file at that name
 * now, if any, is another one. */
typedef struct ChangedFile {
    uint64_t start, end;
    char note[384];
} ChangedFile;

typedef struct ChangedList {
    ChangedFile *items;
    size_t count, room;
} ChangedList;

static const char kDeleted[] = " (deleted)";

static int changed_line(const MapLine *m, void *arg)
{
    ChangedList *list = (ChangedList *)arg;
    size_t len = strlen(m->path), tail = sizeof kDeleted - 1;
    if (m->path[0] != '/' || len <= tail || strcmp(m->path + len - tail, kDeleted) != 0)
        return 1;
    /* Memory the program shares or compiles into, not a file it loaded. */
    if (strncmp(m->path, "/memfd:", 7) == 0 || strncmp(m->path, "/dev/", 5) == 0 ||
        strncmp(m->path, "/SYSV", 5) == 0)
        return 1;
    if (list->count == list->room) {
        size_t room = list->room ? list->room * 2 : 16;
        ChangedFile *grown = (ChangedFile *)realloc(list->items, room * sizeof *grown);
        if (!grown)
            return 0;
        list->items = grown;
        list->room = room;
    }
    char path[1024];
    size_t n = len - tail < sizeof path - 1 ? len - tail : sizeof path - 1;
    memcpy(path, m->path, n);
    path[n] = 0;
    struct stat st;
    ChangedFile *c = &list->items[list->count++];
    c->start = m->start;
    c->end = m->end;
    snprintf(c->note, sizeof c->note, "symbol names of %.300s left out: the file was %s after it was loaded", path,
             stat(path, &st) == 0 ? "replaced" : "deleted");
    return 1;
}

void plat_symbolize_many(long pid, const uint64_t *pcs, int n, PlatSymbol *out, PlatSymbolNotes *notes)
{
    char maps[64];
    snprintf(maps, sizeof maps, "/proc/%ld/maps", pid);
    ChangedList changed = {NULL, 0, 0};
    for_each_map_line(maps, changed_line, &changed);
    for (int i = 0; i < n; i++) {
        const ChangedFile *c = NULL;
        for (size_t k = 0; k < changed.count && !c; k++)
            if (pcs[i] >= changed.items[k].start && pcs[i] < changed.items[k].end)
                c = &changed.items[k];
        if (c) {
            /* Its symbols would be read from whatever is at the name now. */
            out[i].name[0] = 0;
            out[i].file[0] = 0;
            out[i].line = 0;
            plat_symbol_note(notes, c->note);
            continue;
        }
        symbolize_in((pid_t)pid, pcs[i], out[i].name, sizeof out[i].name, out[i].file, sizeof out[i].file,
                     &out[i].line);
    }
    free(changed.items);
}

/* The helper's whole run (it never returns): addresses (native 64-bit
 * words) until end of input; for each, in order, its name, file and decimal
 * line, each ended by a NUL byte; then each note, ended by a NUL byte. */
void plat_crash_helper_main(void)
{
    static uint64_t pcs[PLAT_SYMBOL_MAX];
    static PlatSymbol found[PLAT_SYMBOL_MAX];
    static PlatSymbolNotes notes;
    /* The crashed process may have run out of descriptors under a lowered
     * limit, which the helper inherits; symbol reading keeps a file open
     * per module. */
    struct rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    size_t got = 0;
    char *bytes = (char *)pcs;
    while (got < sizeof pcs) {
        ssize_t n = read(0, bytes + got, sizeof pcs - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    pid_t crashed = getppid();
    if (crashed <= 1)
        _exit(1);
    int n = (int)(got / sizeof pcs[0]);
    plat_symbolize_many(crashed, pcs, n, found, &notes);
    FILE *out = stdout;
    for (int i = 0; i < n; i++)
        fprintf(out, "%s%c%s%c%lu%c", found[i].name, 0, found[i].file, 0, found[i].line, 0);
    for (int i = 0; i < notes.count; i++)
        fprintf(out, "%s%c", notes.text[i], 0);
    /* Ended without exit handlers: nothing else of the program ran, and a
     * leak check of a sanitizer build would only report the symbol session. */
    _exit(fflush(out) == 0 ? 0 : 1);
}
