/* Capture id, manifest and journal paths, the journal stream, and the
 * executable's digest. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/coverage/coverage_internal.h"
#include "core/hash/hash.h"
#include "core/runtime/game_info.h"
#include "platform/posix/env_switches.h"

/* Names one coverage capture, works out where its manifest and journal go, and owns the journal
   stream. recomp_coverage_open_capture hashes the executable, builds the id and derives the
   manifest path, from which the journal path follows. Asking for the journal opens the capture
   first, so its path is set before fopen. The results live in g_coverage, where the failed flag
   keeps a broken capture from opening a new stream. */
#define JOURNAL_BUFFER_BYTES (64 * 1024)
#define EXE_HASH_MAX_BYTES (256ull * 1024 * 1024)

/* SHA-256 of the running executable, read block by block. */
static void hash_executable(char out[65])
{
    out[0] = 0;
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 1 || (unsigned long long)st.st_size > EXE_HASH_MAX_BYTES) {
        close(fd);
        return;
    }
    uint32_t state[8];
    sha256_init(state);
    static uint8_t block[64 * 1024];
    uint64_t total = 0;
    size_t have = 0;
    for (;;) {
        /* A read may return any length, so up to 63 bytes can remain after the whole 64-byte
           blocks. After a first read of 100 bytes, 64 are hashed and 36 move to the front, where
           the next read appends. The space asked for therefore never shrinks to zero, which would
           look like the end of the file. */
        ssize_t n = read(fd, block + have, sizeof block - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return;
        }
        if (n == 0)
            break;
        have += (size_t)n;
        total += (uint64_t)n;
        size_t whole = have & ~(size_t)63;
        for (size_t off = 0; off < whole; off += 64)
            sha256_block(state, block + off);
        memmove(block, block + whole, have - whole);
        have -= whole;
    }
    close(fd);
    uint8_t digest[32];
    sha256_finish(state, block, have, total, digest);
    for (int i = 0; i < 32; i++)
        snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

static void sanitise_title(const char *title, char out[80])
{
    if (!title || !title[0])
        title = "unknown";
    size_t n = 0;
    /* Letters, digits and hyphens pass; other bytes become underscores, and the text is cut at 79.
       No dot, slash or quote remains, which lets the result serve as a folder name and go into the
       JSON head unescaped. */
    for (; title[n] && n < 79; n++) {
        unsigned char ch = (unsigned char)title[n];
        int keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-';
        out[n] = keep ? (char)ch : '_';
    }
    out[n] = 0;
}

/* mkdir -p; an existing folder is fine. */
static int make_folders(const char *path)
{
    char buf[COVERAGE_PATH_MAX];
    if (snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf)
        return 0;
    /* Starting past the first character keeps a leading slash from producing an empty name. For
       /a/b/c the loop makes /a and /a/b, and the mkdir after it makes /a/b/c. */
    for (char *p = buf + 1; *p; p++) {
        if (*p != '/')
            continue;
        *p = 0;
        if (mkdir(buf, 0755) != 0 && errno != EEXIST)
            return 0;
        *p = '/';
    }
    if (mkdir(buf, 0755) != 0 && errno != EEXIST)
        return 0;
    /* EEXIST is also reported for a plain file, so only the stat shows that the path is really a
       folder. */
    struct stat st;
    return stat(buf, &st) == 0 && S_ISDIR(st.st_mode);
}

/* The per-user data folder: $XDG_DATA_HOME, else $HOME/.local/share, else ".". */
static int coverage_base_folder(char *out, size_t size)
{
    /* ORVANE_COVERAGE_DIR wins over the other choices and is taken as it stands, without the
       orvane-coverage suffix. */
    const char *dir = plat_env_switch("ORVANE_COVERAGE_DIR");
    if (dir && dir[0])
        return snprintf(out, size, "%s", dir) < (int)size;
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    int n;
    if (xdg && xdg[0])
        n = snprintf(out, size, "%s/orvane-coverage", xdg);
    else if (home && home[0])
        n = snprintf(out, size, "%s/.local/share/orvane-coverage", home);
    else
        n = snprintf(out, size, "./orvane-coverage");
    return n > 0 && n < (int)size;
}

static int compute_manifest_path(const char *clean_title)
{
    CoverageCapture *c = &g_coverage;
    const char *forced = plat_env_switch("ORVANE_TIER2_MANIFEST");
    if (forced && forced[0])
        return strlen(forced) <= 1023 && snprintf(c->manifest_path, sizeof c->manifest_path, "%s", forced) > 0;
    char dir[COVERAGE_PATH_MAX], sub[COVERAGE_PATH_MAX];
    if (!coverage_base_folder(dir, sizeof dir))
        return 0;
    if (snprintf(sub, sizeof sub, "%s/%s", dir, clean_title) >= (int)sizeof sub)
        return 0;
    /* A disabled capture still gets a path to report but creates nothing on disk. */
    if (c->enabled && (!make_folders(dir) || !make_folders(sub)))
        return 0;
    return snprintf(c->manifest_path, sizeof c->manifest_path, "%s/%s.json", sub, c->capture_id) <
           (int)sizeof c->manifest_path;
}

static int compute_journal_path(void)
{
    CoverageCapture *c = &g_coverage;
    const char *forced = plat_env_switch("ORVANE_TIER2_JOURNAL");
    if (forced && forced[0] && strcmp(forced, "0") != 0)
        return strlen(forced) <= 1023 && snprintf(c->journal_path, sizeof c->journal_path, "%s", forced) > 0;
    /* Without an override the journal sits beside the manifest, so the manifest path must be set
       first: run.json gives run.jsonl, and a forced path such as run.out gives run.out.jsonl. */
    size_t n = strlen(c->manifest_path);
    if (n >= 5 && strcmp(c->manifest_path + n - 5, ".json") == 0)
        n -= 5;
    return snprintf(c->journal_path, sizeof c->journal_path, "%.*s.jsonl", (int)n, c->manifest_path) <
           (int)sizeof c->journal_path;
}

void recomp_coverage_open_capture(const char *title)
{
    CoverageCapture *c = &g_coverage;
    if (!c->evaluated)
        recomp_coverage_refresh();
    if (c->opened)
        return;
    /* Set before the work starts, so a failed open is not tried again by later calls. */
    c->opened = 1;
    c->disabled_at_open = !c->enabled;
    if (c->enabled && !c->build_digest[0])
        hash_executable(c->build_digest);
    c->failed = 0;
    char clean[80];
    sanitise_title(title, clean);
    /* The count keeps ids apart when one process opens captures within the same second. The title
       My Game gives an id such as My_Game_1700000000_p42_s1. */
    c->open_count++;
    snprintf(c->capture_id, sizeof c->capture_id, "%s_%lld_p%ld_s%u", clean, (long long)time(NULL), (long)getpid(),
             c->open_count);
    if (!compute_manifest_path(clean) || !compute_journal_path()) {
        c->manifest_path[0] = 0;
        c->journal_path[0] = 0;
        c->failed = 1;
        fputs("[coverage] cannot create capture directory/path\n", stderr);
        return;
    }
    fprintf(stderr, "[coverage] %s (%s); export: %s\n", c->enabled ? "enabled" : "disabled", c->source,
            c->manifest_path);
}

const char *recomp_coverage_manifest_path(const char *title)
{
    recomp_coverage_open_capture(title);
    return g_coverage.manifest_path;
}

const char *recomp_coverage_journal_path(void)
{
    return g_coverage.journal_path;
}

const char *recomp_coverage_capture_id(void)
{
    return g_coverage.capture_id;
}

/* At exit the last seconds of play are exported too, then the journal closes. */
static void close_at_exit(void)
{
    recomp_coverage_export_manifest(snes_game_title());
    recomp_coverage_close_journal();
}

FILE *recomp_coverage_journal(const char *title)
{
    CoverageCapture *c = &g_coverage;
    if (!recomp_coverage_enabled())
        return NULL;
    recomp_coverage_open_capture(title);
    /* An open stream is handed back even after failed is set; the flag only stops a new fopen. */
    if (c->journal)
        return c->journal;
    if (c->failed || !c->journal_path[0])
        return NULL;
    c->journal = fopen(c->journal_path, "a");
    if (!c->journal) {
        fprintf(stderr, "[coverage] cannot open journal: %s\n", c->journal_path);
        c->failed = 1;
        return NULL;
    }
    /* setvbuf must come before any other operation on the stream, and the buffer has to outlive
       it. It therefore stays in g_coverage and is reused if the journal is reopened. Without
       memory for it, stdio's own buffering serves. */
    if (!c->journal_buffer)
        c->journal_buffer = malloc(JOURNAL_BUFFER_BYTES);
    if (c->journal_buffer)
        setvbuf(c->journal, c->journal_buffer, _IOFBF, JOURNAL_BUFFER_BYTES);
    if (!c->close_registered) {
        c->close_registered = 1;
        atexit(close_at_exit);
    }
    return c->journal;
}

uint64_t recomp_coverage_next_sequence(void)
{
    return ++g_coverage.sequence;
}

int coverage_flush_stream(void)
{
    FILE *j = g_coverage.journal;
    return !j || (fflush(j) == 0 && !ferror(j));
}

void recomp_coverage_flush_journal(void)
{
    if (!coverage_flush_stream())
        g_coverage.failed = 1;
}

void recomp_coverage_close_journal(void)
{
    CoverageCapture *c = &g_coverage;
    if (!c->journal)
        return;
    /* The error flag must be read before fclose, which ends the stream's life. The |= does not
       short-circuit, so fclose runs either way. */
    int bad = ferror(c->journal) != 0;
    bad |= fclose(c->journal) != 0;
    c->journal = NULL;
    if (bad) {
        fputs("[coverage] journal close failed\n", stderr);
        c->failed = 1;
    }
}
