/* Facts for crash reports: loaded modules, the system, the build time, and
 * symbol, file and line of an address (libdw). */
#include "platform/posix/crash_layer.h"

#include <elfutils/libdwfl.h>
#include <stdio.h>
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

typedef struct ModuleWalk {
    PlatModule *out;
    int max;
    int count;
} ModuleWalk;

static void copy_text(char *dst, size_t size, const char *src)
{
    size_t n = 0;
    for (; src && src[n] && n + 1 < size; n++)
        dst[n] = src[n];
    dst[n] = 0;
}

static int module_cb(struct dl_phdr_info *info, size_t size, void *data)
{
    (void)size;
    ModuleWalk *w = (ModuleWalk *)data;
    if (w->count >= w->max)
        return 1;
    uint64_t lo = UINT64_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD)
            continue;
        if (ph->p_vaddr < lo)
            lo = ph->p_vaddr;
        if (ph->p_vaddr + ph->p_memsz > hi)
            hi = ph->p_vaddr + ph->p_memsz;
    }
    if (hi <= lo)
        return 0;
    PlatModule *m = &w->out[w->count++];
    m->base = (uint64_t)info->dlpi_addr + lo;
    m->size = hi - lo;
    if (info->dlpi_name && info->dlpi_name[0]) {
        copy_text(m->path, sizeof m->path, info->dlpi_name);
    } else {
        ssize_t n = readlink("/proc/self/exe", m->path, sizeof m->path - 1);
        m->path[n > 0 ? n : 0] = 0;
    }
    return 0;
}

int plat_list_modules(PlatModule *out, int max)
{
    ModuleWalk w = {out, max, 0};
    dl_iterate_phdr(module_cb, &w);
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

/* The helper's whole run (it never returns): addresses (native 64-bit words) until end of
 * input; for each, in order, its name, file and decimal line, each ended
 * by a NUL byte. */
void plat_crash_helper_main(void)
{
    static uint64_t pcs[PLAT_SYMBOL_MAX];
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
    FILE *out = stdout;
    for (size_t i = 0; i < got / sizeof pcs[0]; i++) {
        char name[256], file[512];
        unsigned long line = 0;
        symbolize_in(crashed, pcs[i], name, sizeof name, file, sizeof file, &line);
        fprintf(out, "%s%c%s%c%lu%c", name, 0, file, 0, line, 0);
    }
    /* Ended without exit handlers: nothing else of the program ran, and a
     * leak check of a sanitizer build would only report the symbol session. */
    _exit(fflush(out) == 0 ? 0 : 1);
}
