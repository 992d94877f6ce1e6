/* post_mortem: the run report, section by section, composed in pre-allocated
 * memory and then written to "last_run_report.json". */
#include "host/crash/crash_internal.h"

#include <SDL3/SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "core/aot/aot.h"
#include "core/cpu/cpu_state.h"
#include "core/runtime/game_info.h"

#define REPORT_BYTES (4u * 1024u * 1024u)

static pthread_mutex_t g_records_mutex = PTHREAD_MUTEX_INITIALIZER;
static atomic_long g_report_owner;
static char *g_report_buf;
static FILE *g_report;
static CrashFacts g_facts;
static HostLogEntry g_crumbs[HOST_LOG_RING];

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
    if (g_report)
        return;
    void *mem = mmap(NULL, REPORT_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return;
    g_report_buf = (char *)mem;
    g_report = fmemopen(g_report_buf, REPORT_BYTES, "w");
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
static void put_text(FILE *f, const char *text, size_t room)
{
    char buf[1024];
    if (room > sizeof buf)
        room = sizeof buf;
    crash_json_escape(buf, room, text);
    fputs(buf, f);
}

static void section_head(FILE *f, const char *reason)
{
    char stamp[64] = "";
    time_t now = time(NULL);
    struct tm tm;
    if (now != (time_t)-1 && gmtime_r(&now, &tm))
        snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    fputs("{\n  \"reason\": \"", f);
    put_text(f, reason, 128);
    fprintf(f, "\",\n  \"timestamp\": \"%s\",\n", stamp);
    fputs("  \"build\": {\"game\": \"", f);
    put_text(f, g_crash.game, 128);
    fputs("\", \"version\": \"", f);
    put_text(f, g_crash.version, 128);
    fprintf(f, "\", \"pe_timestamp\": %u},\n", (unsigned)plat_build_time());
}

static void section_os(FILE *f, const PlatSystemInfo *s)
{
    fprintf(f, "  \"os\": {\"platform\": \"linux\", \"version\": \"%lu.%lu.%lu\", \"arch\": %u, \"cpus\": %lu, "
               "\"cpu_brand\": \"",
            s->major, s->minor, s->build, s->arch, s->cpus);
    put_text(f, s->cpu_brand, 128);
    fprintf(f, "\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n", s->ram_total_mb, s->ram_avail_mb);
}

static void section_sdl(FILE *f)
{
    int v = SDL_GetVersion();
    /* After SDL_Quit no driver is current. */
    const char *video = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : NULL;
    const char *audio = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : NULL;
    fprintf(f, "  \"sdl\": {\"compiled\": \"%u.%u.%u\", \"linked\": \"%u.%u.%u\", \"video_driver\": \"",
            (unsigned)SDL_MAJOR_VERSION, (unsigned)SDL_MINOR_VERSION, (unsigned)SDL_MICRO_VERSION,
            (unsigned)(v / 1000000), (unsigned)(v / 1000 % 1000), (unsigned)(v % 1000));
    put_text(f, video ? video : "(none)", 64);
    fputs("\", \"audio_driver\": \"", f);
    put_text(f, audio ? audio : "(none)", 64);
    fputs("\"},\n", f);
}

static void section_modules(FILE *f, const CrashFacts *facts)
{
    fputs("  \"modules\": [", f);
    for (int i = 0; i < facts->nmodules; i++) {
        const PlatModule *m = &facts->modules[i];
        fprintf(f, "%s\n    {\"base\": %llu, \"size\": %lu, \"path\": \"", i ? "," : "", (unsigned long long)m->base,
                (unsigned long)m->size);
        put_text(f, m->path, 1024);
        fputs("\"}", f);
    }
    fputs("\n  ],\n", f);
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

static void section_saves(FILE *f)
{
    fputs("  \"saves\": [", f);
    for (int i = 0; i < g_save_note_count; i++) {
        fputs(i ? ",\n    {\"event\": \"" : "\n    {\"event\": \"", f);
        put_text(f, g_save_notes[i].event, sizeof g_save_notes[i].event);
        fputs("\", \"file\": \"", f);
        put_text(f, g_save_notes[i].file, 1024);
        if (g_save_notes[i].newer[0]) {
            fputs("\", \"newer\": \"", f);
            put_text(f, g_save_notes[i].newer, 1024);
        }
        fputs("\"}", f);
    }
    fputs(g_save_note_count ? "\n  ],\n" : "],\n", f);
}

static void section_breadcrumbs(FILE *f)
{
    uint32_t write_idx = 0;
    int n = crash_host_log_snapshot(g_crumbs, &write_idx);
    fprintf(f, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [", write_idx);
    for (int i = 0; i < n; i++) {
        fprintf(f, "%s\n    {\"t_ms\": %u, \"msg\": \"", i ? "," : "", g_crumbs[i].t_ms);
        put_text(f, g_crumbs[i].text, 384);
        fputs("\"}", f);
    }
    fputs("\n  ]},\n", f);
}

static const char *current_func(void)
{
    const char *name = g_recomp_stack.current_name;
    return name && name[0] ? name : "(none)";
}

static void section_exception(FILE *f, const PlatException *e)
{
    if (g_crash.has_fatal) {
        fputs("  \"fatal\": \"", f);
        put_text(f, g_crash.fatal, 1024);
        fputs("\",\n", f);
    }
    if (!e) {
        fputs("  \"seh\": null,\n", f);
        return;
    }
    fprintf(f, "  \"seh\": {\n    \"code\": %lu,\n    \"address\": %llu,\n    \"last_recomp_func\": \"",
            (unsigned long)e->code, (unsigned long long)e->address);
    put_text(f, current_func(), 256);
    fputs("\"", f);
    if (e->code == PLAT_EXC_ACCESS_VIOLATION && e->nparams >= 2)
        fprintf(f, ",\n    \"access\": \"%s\",\n    \"fault_addr\": %llu",
                e->params[0] == 0 ? "read" : e->params[0] == 1 ? "write" : "execute",
                (unsigned long long)e->params[1]);
    fputs("\n  },\n", f);
}

/* The signal that ends the process on the signal path, and who sent it when
 * another process (or this one, by kill or abort) did: a sent signal is no
 * fault, and the sender is where to look. */
static void section_signal(FILE *f)
{
    long pid, uid;
    if (!g_crash.signo)
        return;
    if (plat_crash_signal_sender(&pid, &uid))
        fprintf(f, "  \"signal\": {\"number\": %d, \"sender_pid\": %ld, \"sender_uid\": %ld},\n", g_crash.signo, pid,
                uid);
    else
        fprintf(f, "  \"signal\": {\"number\": %d, \"sender_pid\": null, \"sender_uid\": null},\n", g_crash.signo);
}

static void section_machine(FILE *f)
{
    const CpuState *c = &g_cpu;
    fprintf(f,
            "  \"status\": {\n    \"frame\": %d,\n    \"main_cycles\": %llu,\n    \"trace_write_idx\": %llu,\n    "
            "\"dbpb_write_idx\": %llu\n  },\n",
            (int)snes_frame, (unsigned long long)g_cpu_apu_port_accesses, 0ull, 0ull);
    fprintf(f,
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
    fputs("  \"wram\": {\n", f);
    size_t count = sizeof windows / sizeof windows[0];
    for (size_t w = 0; w < count; w++) {
        fprintf(f, "    \"%s\": [", windows[w].name);
        for (uint32_t i = 0; wram && i < windows[w].bytes; i++)
            fprintf(f, "%s%u", i ? "," : "", wram[windows[w].offset + i]);
        fputs(w + 1 < count ? "],\n" : "]\n", f);
    }
    fputs("  },\n", f);
}

static void section_recomp_stack(FILE *f)
{
    const RecompCallStack *st = &g_recomp_stack;
    int32_t depth = st->depth < 0 ? 0 : st->depth > RECOMP_STACK_MAX ? RECOMP_STACK_MAX : st->depth;
    fprintf(f, "  \"recomp_stack\": {\n    \"top\": %d,\n    \"last_func\": \"", (int)st->depth);
    put_text(f, current_func(), 256);
    fputs("\",\n    \"frames\": [", f);
    for (int32_t k = depth - 1, n = 0; k >= 0 && n < 64; k--, n++) {
        fputs(n ? ",\"" : "\"", f);
        put_text(f, st->names[k] ? st->names[k] : "?", 256);
        fputs("\"", f);
    }
    fputs("]\n  },\n", f);
}

static void section_runtime(FILE *f)
{
    recomp_write_stack_balance_json(f);
    recomp_write_abandons_json(f);
    recomp_write_dispatch_log_json(f);
    fputs("  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n", f);
    fputs("  \"wram_probes\": {\"disabled\":true},\n", f);
    fputs("  \"dma_events\": {\"disabled\":true,\"events\":[]},\n", f);
    recomp_write_execution_share_json(f);
    fputs("  \"trace_recent\": {\"disabled\": true},\n", f);
    fputs("  \"dbpb_recent\": {\"disabled\": true},\n", f);
    fputs("  \"scoped_tripwire\": {\"disabled\": true},\n", f);
    fputs("  \"px_tripwire\": {\"disabled\": true},\n", f);
}

static void section_threads(FILE *f, const CrashFacts *facts)
{
    if (facts->nthreads < 1) {
        fputs("  \"threads\": [],\n  \"threads_error\": \"snapshot_failed\"\n", f);
        return;
    }
    fputs("  \"threads\": [\n", f);
    for (int t = 0; t < facts->nthreads; t++) {
        const PlatThread *th = &facts->threads[t];
        fprintf(f, "%s    {\"tid\":%lu,\"name\":\"", t ? ",\n" : "", (unsigned long)th->tid);
        put_text(f, th->name, 256);
        fprintf(f, "\",\"rip\":%llu,\"rsp\":%llu,\"rbp\":%llu,\"frames\":[", (unsigned long long)th->rip,
                (unsigned long long)th->rsp, (unsigned long long)th->rbp);
        for (int i = 0; i < th->nframes; i++) {
            char name[256], file[512];
            unsigned long line = 0;
            /* Return addresses point past their call: look up the call. */
            uint64_t pc = th->frames[i];
            plat_symbolize(i ? pc - 1 : pc, name, sizeof name, file, sizeof file, &line);
            fprintf(f, "%s{\"i\":%d,\"pc\":%llu,\"name\":\"", i ? "," : "", i, (unsigned long long)pc);
            put_text(f, name[0] ? name : "?", 256);
            fputs("\",\"file\":\"", f);
            put_text(f, file[0] ? file : "?", 512);
            fprintf(f, "\",\"line\":%lu}", line);
        }
        fputs("]}", f);
    }
    fputs("\n  ]\n", f);
}

static int write_all(int fd, const char *data, size_t len)
{
    while (len) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        data += n;
        len -= (size_t)n;
    }
    return 1;
}

/* One report at a time; a report on another thread is waited for (up to
 * about 2 s), the same thread never re-enters. */
static int take_report(void)
{
    long me = plat_gettid();
    for (int i = 0; i < 2000; i++) {
        long expected = 0;
        if (atomic_compare_exchange_strong(&g_report_owner, &expected, me))
            return 1;
        if (expected == me)
            return 0;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, NULL);
    }
    return 0;
}

static void compose(FILE *f, const char *reason, const PlatException *e, const CrashFacts *facts)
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
    section_threads(f, facts);
    fputs("}\n", f);
}

void post_mortem(const char *reason, const PlatException *e)
{
    if (!reason)
        reason = "unknown";
    if (!take_report())
        return;
    int crash = strcmp(reason, "seh") == 0 || strcmp(reason, "signal") == 0;
    crash_prepare_buffers();
    crash_facts_forget();
    CrashFacts *facts = crash_gather_facts(e);
    if (crash)
        crash_write_minidump(e);
    int fd = open(CRASH_REPORT_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "[post_mortem] cannot write %s: %s\n", CRASH_REPORT_NAME, strerror(errno));
        atomic_store(&g_report_owner, 0);
        return;
    }
    if (g_report) {
        rewind(g_report);
        compose(g_report, reason, e, facts);
        fflush(g_report);
        long len = ftell(g_report);
        write_all(fd, g_report_buf, len > 0 ? (size_t)len : 0);
    }
    close(fd);
    if (crash || g_crash.has_fatal) {
        const char *copy = crash_report_preserve(CRASH_REPORT_NAME);
        if (copy)
            fprintf(stderr, "[post_mortem] crash report preserved: %s\n", copy);
    }
    fflush(stderr);
    atomic_store(&g_report_owner, 0);
}
