/* post_mortem: the run report, section by section, composed in memory
 * reserved at start by an allocation-free formatter and then written to
 * "last_run_report.json". On a crash it runs inside the signal handler. */
#include "host/crash/crash_internal.h"

#include <SDL3/SDL.h>
#include <stdio.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/aot/aot.h"
#include "core/cpu/cpu_state.h"
#include "core/runtime/game_info.h"
#include "platform/posix/sig_text.h"

#define REPORT_BYTES (4u * 1024u * 1024u)
/* How long a crash waits for the symbol helper's answer. */
#define CRASH_HELPER_WAIT_MS 4000

static pthread_mutex_t g_records_mutex = PTHREAD_MUTEX_INITIALIZER;
static atomic_long g_report_owner;
static char *g_report_buf;
static PlatText g_report;
static CrashFacts g_facts;
static HostLogEntry g_crumbs[HOST_LOG_RING];
/* Where each frame's symbol is looked up, what was found, and why some
 * frames have no names. */
static uint64_t g_lookup[PLAT_SYMBOL_MAX];
static PlatSymbol g_symbols[PLAT_SYMBOL_MAX];
static PlatSymbolNotes g_symbol_notes;

void crash_records_lock(void)
{
    /* A crashed thread may hold the lock: give up after about 100 ms. */
    for (int i = 0; i < 100; i++) {
        if (pthread_mutex_trylock(&g_records_mutex) == 0)
            return;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, NULL);
    }
}

void crash_records_unlock(void)
{
    pthread_mutex_unlock(&g_records_mutex);
}

void crash_prepare_buffers(void)
{
    if (g_report_buf)
        return;
    void *mem = mmap(NULL, REPORT_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return;
    g_report_buf = (char *)mem;
    /* The system facts that do not change (processor count and brand) are
     * read once here, outside any handler. */
    plat_system_info(&g_facts.sys);
}

void crash_facts_forget(void)
{
    g_facts.ready = 0;
}

CrashFacts *crash_gather_facts(const PlatException *e)
{
    if (g_facts.ready)
        return &g_facts;
    g_facts.nthreads = plat_capture_threads(e ? e->context : NULL, g_facts.threads, PLAT_THREAD_MAX);
    g_facts.nmodules = plat_list_modules(g_facts.modules, PLAT_MODULE_MAX);
    plat_system_info(&g_facts.sys);
    g_facts.ready = 1;
    return &g_facts;
}

/* Writes text escaped within room as a JSON string body. */
static void put_text(PlatText *f, const char *text, size_t room)
{
    char buf[1024];
    if (room > sizeof buf)
        room = sizeof buf;
    crash_json_escape(buf, room, text);
    plat_text_put(f, buf);
}

static void section_head(PlatText *f, const char *reason)
{
    char stamp[64] = "";
    PlatUtc u;
    if (plat_utc_now(&u)) {
        PlatText t;
        plat_text_init(&t, stamp, sizeof stamp);
        plat_text_fmt(&t, "%04d-%02d-%02dT%02d:%02d:%02dZ", u.year, u.month, u.day, u.hour, u.minute, u.second);
    }
    plat_text_put(f, "{\n  \"reason\": \"");
    put_text(f, reason, 128);
    plat_text_fmt(f, "\",\n  \"timestamp\": \"%s\",\n", stamp);
    plat_text_put(f, "  \"build\": {\"game\": \"");
    put_text(f, g_crash.game, 128);
    plat_text_put(f, "\", \"version\": \"");
    put_text(f, g_crash.version, 128);
    plat_text_fmt(f, "\", \"pe_timestamp\": %u},\n", (unsigned)plat_build_time());
}

static void section_os(PlatText *f, const PlatSystemInfo *s)
{
    plat_text_fmt(f, "  \"os\": {\"platform\": \"linux\", \"version\": \"%lu.%lu.%lu\", \"arch\": %u, \"cpus\": %lu, "
                  "\"cpu_brand\": \"",
                  s->major, s->minor, s->build, s->arch, s->cpus);
    put_text(f, s->cpu_brand, 128);
    plat_text_fmt(f, "\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n", s->ram_total_mb, s->ram_avail_mb);
}

static void section_sdl(PlatText *f)
{
    int v = SDL_GetVersion();
    /* After SDL_Quit no driver is current. */
    const char *video = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : NULL;
    const char *audio = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : NULL;
    plat_text_fmt(f, "  \"sdl\": {\"compiled\": \"%u.%u.%u\", \"linked\": \"%u.%u.%u\", \"video_driver\": \"",
                  (unsigned)SDL_MAJOR_VERSION, (unsigned)SDL_MINOR_VERSION, (unsigned)SDL_MICRO_VERSION,
                  (unsigned)(v / 1000000), (unsigned)(v / 1000 % 1000), (unsigned)(v % 1000));
    put_text(f, video ? video : "(none)", 64);
    plat_text_put(f, "\", \"audio_driver\": \"");
    put_text(f, audio ? audio : "(none)", 64);
    plat_text_put(f, "\"},\n");
}

static void section_modules(PlatText *f, const CrashFacts *facts)
{
    plat_text_put(f, "  \"modules\": [");
    for (int i = 0; i < facts->nmodules; i++) {
        const PlatModule *m = &facts->modules[i];
        plat_text_fmt(f, "%s\n    {\"base\": %llu, \"size\": %lu, \"path\": \"", i ? "," : "",
                      (unsigned long long)m->base, (unsigned long)m->size);
        put_text(f, m->path, 1024);
        plat_text_put(f, "\"}");
    }
    plat_text_put(f, "\n  ],\n");
}

/* Saves worth the player's notice (crash_note_save), kept in place so that
 * a report from a signal handler needs no allocation. */
#define SAVE_NOTES 32
static struct {
    char event[32], file[512], newer[512];
} g_save_notes[SAVE_NOTES];
static int g_save_note_count;

void crash_note_save(const char *event, const char *file, const char *newer)
{
    crash_records_lock();
    if (g_save_note_count < SAVE_NOTES && event && file) {
        snprintf(g_save_notes[g_save_note_count].event, sizeof g_save_notes[0].event, "%s", event);
        snprintf(g_save_notes[g_save_note_count].file, sizeof g_save_notes[0].file, "%s", file);
        snprintf(g_save_notes[g_save_note_count].newer, sizeof g_save_notes[0].newer, "%s", newer ? newer : "");
        g_save_note_count++;
    }
    crash_records_unlock();
}

void crash_save_notes_reset(void)
{
    g_save_note_count = 0;
}

static void section_saves(PlatText *f)
{
    plat_text_put(f, "  \"saves\": [");
    for (int i = 0; i < g_save_note_count; i++) {
        plat_text_put(f, i ? ",\n    {\"event\": \"" : "\n    {\"event\": \"");
        put_text(f, g_save_notes[i].event, sizeof g_save_notes[i].event);
        plat_text_put(f, "\", \"file\": \"");
        put_text(f, g_save_notes[i].file, 1024);
        if (g_save_notes[i].newer[0]) {
            plat_text_put(f, "\", \"newer\": \"");
            put_text(f, g_save_notes[i].newer, 1024);
        }
        plat_text_put(f, "\"}");
    }
    plat_text_put(f, g_save_note_count ? "\n  ],\n" : "],\n");
}

static void section_breadcrumbs(PlatText *f)
{
    uint32_t write_idx = 0;
    int n = crash_host_log_snapshot(g_crumbs, &write_idx);
    plat_text_fmt(f, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [", write_idx);
    for (int i = 0; i < n; i++) {
        plat_text_fmt(f, "%s\n    {\"t_ms\": %u, \"msg\": \"", i ? "," : "", g_crumbs[i].t_ms);
        put_text(f, g_crumbs[i].text, 384);
        plat_text_put(f, "\"}");
    }
    plat_text_put(f, "\n  ]},\n");
}

static const char *current_func(void)
{
    const char *name = g_recomp_stack.current_name;
    return name && name[0] ? name : "(none)";
}

static void section_exception(PlatText *f, const PlatException *e)
{
    if (g_crash.has_fatal) {
        plat_text_put(f, "  \"fatal\": \"");
        put_text(f, g_crash.fatal, 1024);
        plat_text_put(f, "\",\n");
    }
    if (!e) {
        plat_text_put(f, "  \"seh\": null,\n");
        return;
    }
    plat_text_fmt(f, "  \"seh\": {\n    \"code\": %lu,\n    \"address\": %llu,\n    \"last_recomp_func\": \"",
                  (unsigned long)e->code, (unsigned long long)e->address);
    put_text(f, current_func(), 256);
    plat_text_put(f, "\"");
    if (e->code == PLAT_EXC_ACCESS_VIOLATION && e->nparams >= 2)
        plat_text_fmt(f, ",\n    \"access\": \"%s\",\n    \"fault_addr\": %llu",
                      e->params[0] == 0 ? "read" : e->params[0] == 1 ? "write" : "execute",
                      (unsigned long long)e->params[1]);
    plat_text_put(f, "\n  },\n");
}

/* The signal that ends the process on the signal path, and who sent it when
 * another process (or this one, by kill or abort) did: a sent signal is no
 * fault, and the sender is where to look. */
static void section_signal(PlatText *f)
{
    long pid, uid;
    if (!g_crash.signo)
        return;
    if (plat_crash_signal_sender(&pid, &uid))
        plat_text_fmt(f, "  \"signal\": {\"number\": %d, \"sender_pid\": %ld, \"sender_uid\": %ld},\n",
                      g_crash.signo, pid, uid);
    else
        plat_text_fmt(f, "  \"signal\": {\"number\": %d, \"sender_pid\": null, \"sender_uid\": null},\n",
                      g_crash.signo);
}

static void section_machine(PlatText *f)
{
    const CpuState *c = &g_cpu;
    plat_text_fmt(f,
                  "  \"status\": {\n    \"frame\": %d,\n    \"main_cycles\": %llu,\n    \"trace_write_idx\": %llu,\n    "
                  "\"dbpb_write_idx\": %llu\n  },\n",
                  (int)snes_frame, (unsigned long long)g_cpu_apu_port_accesses, 0ull, 0ull);
    plat_text_fmt(f,
                  "  \"cpu\": {\n    \"A\": %u, \"X\": %u, \"Y\": %u, \"S\": %u, \"D\": %u,\n    \"DB\": %u, \"PB\": %u, "
                  "\"P\": %u,\n    \"m_flag\": %u, \"x_flag\": %u, \"emulation\": %u\n  },\n",
                  c->a, c->x, c->y, c->s, c->d, c->db, c->pb, c->p, (unsigned)(c->m & 1), (unsigned)(c->xf & 1),
                  (unsigned)(c->e & 1));
    static const struct {
        const char *name;
        uint32_t offset, bytes;
    } windows[] = {{"GameMode_0100", 0x0100, 16},     {"DP_0080", 0x0080, 32},
                   {"DP_low_0000", 0x0000, 32},       {"sprite_type_009E", 0x009E, 12},
                   {"sprite_status_14C8", 0x14C8, 12}, {"player_state_1925", 0x1925, 32},
                   {"init_sig_7F8000", 0x18000, 4}};
    const uint8_t *wram = c->wram;
    plat_text_put(f, "  \"wram\": {\n");
    size_t count = sizeof windows / sizeof windows[0];
    for (size_t w = 0; w < count; w++) {
        plat_text_fmt(f, "    \"%s\": [", windows[w].name);
        for (uint32_t i = 0; wram && i < windows[w].bytes; i++)
            plat_text_fmt(f, "%s%u", i ? "," : "", wram[windows[w].offset + i]);
        plat_text_put(f, w + 1 < count ? "],\n" : "]\n");
    }
    plat_text_put(f, "  },\n");
}

static void section_recomp_stack(PlatText *f)
{
    const RecompCallStack *st = &g_recomp_stack;
    int32_t depth = st->depth < 0 ? 0 : st->depth > RECOMP_STACK_MAX ? RECOMP_STACK_MAX : st->depth;
    plat_text_fmt(f, "  \"recomp_stack\": {\n    \"top\": %d,\n    \"last_func\": \"", (int)st->depth);
    put_text(f, current_func(), 256);
    plat_text_put(f, "\",\n    \"frames\": [");
    for (int32_t k = depth - 1, n = 0; k >= 0 && n < 64; k--, n++) {
        plat_text_put(f, n ? ",\"" : "\"");
        put_text(f, st->names[k] ? st->names[k] : "?", 256);
        plat_text_put(f, "\"");
    }
    plat_text_put(f, "]\n  },\n");
}

static void section_runtime(PlatText *f)
{
    recomp_format_stack_balance_json(f);
    recomp_format_abandons_json(f);
    recomp_format_dispatch_log_json(f);
    plat_text_put(f, "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n");
    plat_text_put(f, "  \"wram_probes\": {\"disabled\":true},\n");
    plat_text_put(f, "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
    recomp_format_execution_share_json(f);
    plat_text_put(f, "  \"trace_recent\": {\"disabled\": true},\n");
    plat_text_put(f, "  \"dbpb_recent\": {\"disabled\": true},\n");
    plat_text_put(f, "  \"scoped_tripwire\": {\"disabled\": true},\n");
    plat_text_put(f, "  \"px_tripwire\": {\"disabled\": true},\n");
}

/* Return addresses point past their call: the call is looked up. */
static int lookup_addresses(const CrashFacts *facts)
{
    int n = 0;
    for (int t = 0; t < facts->nthreads; t++)
        for (int i = 0; i < facts->threads[t].nframes && n < PLAT_SYMBOL_MAX; i++) {
            uint64_t pc = facts->threads[t].frames[i];
            g_lookup[n++] = i && pc ? pc - 1 : pc;
        }
    return n;
}

/* Symbols of every frame: in this process on a normal exit; on a crash in
 * the symbol helper, since the lookup allocates. Frames left without names
 * get a note that says why (on standard error and in the report). */
static void find_symbols(const CrashFacts *facts, int crash)
{
    int n = lookup_addresses(facts);
    g_symbol_notes.count = 0;
    if (!crash) {
        plat_symbolize_many((long)getpid(), g_lookup, n, g_symbols, &g_symbol_notes);
    } else {
        const char *why = "";
        if (!plat_symbolize_in_helper(g_lookup, n, g_symbols, CRASH_HELPER_WAIT_MS, &why, &g_symbol_notes)) {
            char note[sizeof g_symbol_notes.text[0]];
            PlatText t;
            plat_text_init(&t, note, sizeof note);
            plat_text_fmt(&t, "symbol names left out: %s", why);
            plat_symbol_note(&g_symbol_notes, note);
        }
    }
    for (int i = 0; i < g_symbol_notes.count; i++)
        plat_fd_printf(2, "[post_mortem] %s\n", g_symbol_notes.text[i]);
}

/* Why frames below have no names ("?"), when some have none for a known
 * reason. */
static void section_symbol_notes(PlatText *f)
{
    if (!g_symbol_notes.count)
        return;
    plat_text_put(f, "  \"symbol_notes\": [");
    for (int i = 0; i < g_symbol_notes.count; i++) {
        plat_text_put(f, i ? ", \"" : "\"");
        put_text(f, g_symbol_notes.text[i], 1024);
        plat_text_put(f, "\"");
    }
    plat_text_put(f, "],\n");
}

static void section_threads(PlatText *f, const CrashFacts *facts)
{
    if (facts->nthreads < 1) {
        plat_text_put(f, "  \"threads\": [],\n  \"threads_error\": \"snapshot_failed\"\n");
        return;
    }
    plat_text_put(f, "  \"threads\": [\n");
    int k = 0;
    for (int t = 0; t < facts->nthreads; t++) {
        const PlatThread *th = &facts->threads[t];
        plat_text_fmt(f, "%s    {\"tid\":%lu,\"name\":\"", t ? ",\n" : "", (unsigned long)th->tid);
        put_text(f, th->name, 256);
        plat_text_fmt(f, "\",\"rip\":%llu,\"rsp\":%llu,\"rbp\":%llu,\"frames\":[", (unsigned long long)th->rip,
                      (unsigned long long)th->rsp, (unsigned long long)th->rbp);
        for (int i = 0; i < th->nframes; i++) {
            static const PlatSymbol none;
            const PlatSymbol *sym = k < PLAT_SYMBOL_MAX ? &g_symbols[k++] : &none;
            plat_text_fmt(f, "%s{\"i\":%d,\"pc\":%llu,\"name\":\"", i ? "," : "", i,
                          (unsigned long long)th->frames[i]);
            put_text(f, sym->name[0] ? sym->name : "?", 256);
            plat_text_put(f, "\",\"file\":\"");
            put_text(f, sym->file[0] ? sym->file : "?", 512);
            plat_text_fmt(f, "\",\"line\":%lu}", sym->line);
        }
        plat_text_put(f, "]}");
    }
    plat_text_put(f, "\n  ]\n");
}

/* One report at a time. A crash that finds the exit report being written
 * on another thread waits for it to end (up to about 5 s, within the
 * handler's 10-second alarm) and then writes its own over it; the same
 * thread never re-enters. (A crash already reporting holds the exit path
 * in crash_atexit before it gets here.) */
static int take_report(int crash)
{
    long me = plat_gettid();
    int tries = crash ? 5000 : 2000;
    for (int i = 0; i < tries; i++) {
        long expected = 0;
        if (atomic_compare_exchange_strong(&g_report_owner, &expected, me))
            return 1;
        if (expected == me)
            return 0;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, NULL);
    }
    plat_fd_printf(2, "[post_mortem] cannot write %s: the report of another thread did not end\n", CRASH_REPORT_NAME);
    return 0;
}

static void compose(PlatText *f, const char *reason, const PlatException *e, const CrashFacts *facts)
{
    section_head(f, reason);
    section_os(f, &facts->sys);
    section_sdl(f);
    section_modules(f, facts);
    section_breadcrumbs(f);
    section_saves(f);
    section_exception(f, e);
    section_signal(f);
    section_machine(f);
    section_recomp_stack(f);
    section_runtime(f);
    section_symbol_notes(f);
    section_threads(f, facts);
    plat_text_put(f, "}\n");
}

/* Writes the composed report beside "last_run_report.json" (a temporary
 * name of this process) and renames it into place: the report there is
 * always whole, this run's or the previous one. 1 when this run's is in
 * place, else 0 with the reason on standard error and the temporary file
 * removed. */
static int write_report(const PlatText *text)
{
    char tmp[96];
    PlatText t;
    plat_text_init(&t, tmp, sizeof tmp);
    plat_text_fmt(&t, "%s.%ld.tmp", CRASH_REPORT_NAME, (long)getpid());
    unlink(tmp); /* a leftover of an earlier process with this id */
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    int err = errno;
    int ok = fd >= 0;
    if (ok && !plat_write_all(fd, text->buf, text->len)) {
        ok = 0;
        err = errno;
    }
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    if (ok && rename(tmp, CRASH_REPORT_NAME) != 0) {
        ok = 0;
        err = errno;
    }
    if (ok)
        return 1;
    if (fd >= 0)
        unlink(tmp);
    plat_fd_printf(2, "[post_mortem] cannot write %s: %s\n", CRASH_REPORT_NAME, plat_errno_text(err));
    struct stat st;
    if (lstat(CRASH_REPORT_NAME, &st) == 0 && S_ISREG(st.st_mode))
        plat_fd_printf(2, "[post_mortem] %s keeps the report that was there before\n", CRASH_REPORT_NAME);
    return 0;
}

/* Runs in a crash handler too: every call below is signal-safe and works in
 * memory and descriptors reserved at start (crash_prepare_buffers,
 * plat_crash_install). */
void post_mortem(const char *reason, const PlatException *e)
{
    if (!reason)
        reason = "unknown";
    int crash = strcmp(reason, "seh") == 0 || strcmp(reason, "signal") == 0;
    if (!take_report(crash))
        return;
    if (!crash)
        fflush(stderr); /* the lines below are written straight to the descriptor */
    plat_crash_release_reserve();
    crash_prepare_buffers();
    crash_facts_forget();
    CrashFacts *facts = crash_gather_facts(e);
    if (crash)
        crash_write_minidump(e);
    find_symbols(facts, crash);
    int written = 0;
    if (g_report_buf) {
        plat_text_init(&g_report, g_report_buf, REPORT_BYTES);
        compose(&g_report, reason, e, facts);
        written = write_report(&g_report);
    } else {
        plat_fd_printf(2, "[post_mortem] cannot write %s: %s\n", CRASH_REPORT_NAME, "no memory for the report");
    }
    /* A report that is not whole is not copied. */
    if (written && (crash || g_crash.has_fatal)) {
        const char *copy = crash_report_preserve(CRASH_REPORT_NAME);
        if (copy)
            plat_fd_printf(2, "[post_mortem] crash report preserved: %s\n", copy);
    }
    plat_crash_renew_reserve();
    atomic_store(&g_report_owner, 0);
}
