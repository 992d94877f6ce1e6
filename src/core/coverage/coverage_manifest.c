/* The JSON documents (journal lines and the manifest), the checkpoint that
 * replaces the manifest, and the per-frame tick. */
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/coverage/coverage_internal.h"
#include "core/runtime/game_info.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/file_replace.h"

/* Writes the coverage state in g_coverage as JSON: the head and site rows that journal lines
   share, and the full manifest. A checkpoint raises the sequence number, then writes head, sites,
   routines and costs in that fixed order, since each part stops mid-document and relies on the
   next to continue it. The text goes to a temporary file that takes the target's place at the end.
   The frame tick flushes the journal when the second changes and exports the manifest every five
   seconds or so. */
static const char *site_kind_name(uint8_t kind)
{
    switch (kind) {
    case COVERAGE_KIND_INDIRECT_GOTO: return "indirect_goto";
    case COVERAGE_KIND_BANK_MISS: return "bank_miss";
    case COVERAGE_KIND_CALL_GAP: return "call_gap";
    case COVERAGE_KIND_GOTO_GAP: return "goto_gap";
    default: return "indirect_dispatch";
    }
}

const char *coverage_entry_mx(uint8_t entry)
{
    static const char *const names[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};
    /* Bit 1 of entry is M and bit 0 is X; the mask keeps the index inside the table. Bit 2 is
       written separately as emulation by the row writers, so entry 5 gives M0X1 with emulation 1. */
    return names[entry & 3];
}

/* The title with control characters, quotes and backslashes as "_". */
static void put_title(FILE *f, const char *title)
{
    if (!title)
        title = "";
    for (size_t i = 0; title[i] && i < 127; i++) {
        unsigned char ch = (unsigned char)title[i];
        fputc(ch < 32 || ch == 127 || ch == '"' || ch == '\\' ? '_' : ch, f);
    }
}

/* A text escaped as a JSON string body. */
static void put_json_text(FILE *f, const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if (*p == '"' || *p == '\\')
            fprintf(f, "\\%c", *p);
        else if (*p < 32)
            fprintf(f, "\\u%04x", *p);
        else
            fputc(*p, f);
    }
}

void coverage_write_head(FILE *f, const char *kind, const char *title)
{
    const CoverageCapture *c = &g_coverage;
    /* The object is left open after the identity block, with a trailing comma: the caller must add
       at least one more member and the closing brace. capture_id and build_digest go out unescaped
       because their builders produce only plain characters. */
    fprintf(f, "{\"schema\":\"orvane tier2 %s v2\",\"capture_id\":\"%s\",\"rom_title\":\"", kind, c->capture_id);
    put_title(f, title);
    fprintf(f, "\",\"sequence\":%llu,\"identity\":{\"rom_sha256\":\"", (unsigned long long)c->sequence);
    put_json_text(f, c->rom_sha256);
    fputs("\",\"module_id\":\"", f);
    put_json_text(f, c->module_id);
    fputs("\",\"program_digest\":\"", f);
    put_json_text(f, c->program_digest);
    fprintf(f, "\",\"build_digest\":\"%s\",\"generation_digest\":\"", c->build_digest);
    put_json_text(f, c->generation_digest);
    fputs("\",\"mapper\":\"", f);
    put_json_text(f, c->mapper);
    fputs("\"},", f);
}

void coverage_write_site_row(FILE *f, const CoverageSite *s)
{
    /* fallback_reason is printed without escaping; find_or_add_site has already replaced quotes,
       backslashes and control characters. */
    fprintf(f,
            "{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
            "\"site_kind\":\"%s\",\"fallback_reason\":\"%s\",\"observed_hits\":%llu,\"completed_hits\":%llu,"
            "\"yielded_hits\":%llu,\"pending_hits\":%llu,\"bail_hits\":%llu,\"sequence\":%llu,"
            "\"first_frame\":%d,\"last_frame\":%d}",
            (unsigned)s->site_pc24, (unsigned)s->target_pc24, coverage_entry_mx(s->entry), (unsigned)((s->entry >> 2) & 1),
            site_kind_name(s->site_kind), s->fallback_reason, (unsigned long long)s->observed_hits,
            (unsigned long long)s->completed_hits, (unsigned long long)s->yielded_hits,
            (unsigned long long)s->pending_hits, (unsigned long long)s->bail_hits, (unsigned long long)s->sequence,
            (int)s->first_frame, (int)s->last_frame);
}

static void write_sites(FILE *f)
{
    const CoverageCapture *c = &g_coverage;
    /* A capture marked failed adds one to the reported write failures, so a flush or close error
       shows up even if no single row failed. */
    fprintf(f,
            "\"total_tier_hits\":%ld,\"distinct_sites\":%d,\"overflowed_tuples\":%llu,"
            "\"journal_write_failures\":%llu,\"discoveries\":[",
            (long)c->total_tier_hits, (int)c->distinct_sites, (unsigned long long)c->overflowed_tuples,
            (unsigned long long)(c->journal_write_failures + (c->failed ? 1 : 0)));
    for (int32_t i = 0; i < c->distinct_sites; i++) {
        fputs(i ? ",\n  " : "\n  ", f);
        coverage_write_site_row(f, &c->sites[i]);
    }
}

static void write_routines(FILE *f)
{
    const CoverageCapture *c = &g_coverage;
    fprintf(f, "],\"ram_routines_overflow\":%llu,\"ram_routines\":[", (unsigned long long)c->routines_overflow);
    for (int i = 0; i < c->routine_count; i++) {
        const RamRoutine *r = &c->routines[i];
        /* A likely_len of zero is reported as terminated false, and all COVERAGE_RAM_BYTES are
           dumped. The clamp keeps the hex loop within the bytes that copy_routine filled. */
        unsigned len = r->likely_len ? r->likely_len : COVERAGE_RAM_BYTES;
        if (len > COVERAGE_RAM_BYTES)
            len = COVERAGE_RAM_BYTES;
        fprintf(f,
                "%s{\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%08X\",\"hits\":%llu,"
                "\"first_frame\":%d,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
                "\"nondeterministic\":%s,\"bytes\":\"",
                i ? ",\n  " : "\n  ", (unsigned)r->entry_pc24, (unsigned)r->likely_len,
                r->likely_len ? "true" : "false", (unsigned)r->hash, (unsigned long long)r->hits, (int)r->first_frame,
                (unsigned)r->first_caller, coverage_entry_mx(r->entry), (unsigned)((r->entry >> 2) & 1),
                r->nondeterministic ? "true" : "false");
        for (unsigned k = 0; k < len; k++)
            fprintf(f, "%02X", r->bytes[k]);
        fputs("\"}", f);
    }
    fputs("],", f);
}

static void write_costs(FILE *f)
{
    const CoverageCapture *c = &g_coverage;
    fprintf(f, "\"dropped_cost_samples\":%llu,\"costs\":[", (unsigned long long)c->dropped_cost_samples);
    /* Unused slots are skipped, so the loop index cannot tell which row comes first. Rows come out
       in slot order, not by address, and a table not yet allocated gives an empty array. */
    int first = 1;
    for (uint32_t i = 0; c->costs && i < COVERAGE_TABLE_SLOTS; i++) {
        const CoverageCost *k = &c->costs[i];
        if (!k->used)
            continue;
        fprintf(f,
                "%s{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"%s\",\"target_pc24\":\"0x%06X\","
                "\"entry_mx\":\"M%uX%u\",\"emulation\":%u,\"interpreted_instructions\":%llu,\"guest_cycles\":%llu}",
                first ? "" : ",", k->processor ? "sa1" : "snes_cpu", (unsigned)k->target_pc24,
                (unsigned)((k->mx >> 1) & 1), (unsigned)(k->mx & 1), (unsigned)k->emulation,
                (unsigned long long)k->count, (unsigned long long)k->cycles);
        first = 0;
    }
    fputs("],", f);
}

int recomp_replace_file(const char *src, const char *dst)
{
    return plat_move_replace(src, dst);
}

int recomp_coverage_write_checkpoint(const char *path, const char *title)
{
    if (!g_coverage.enabled || !path || !path[0])
        return 0;
    char tmp[1100];
    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f) {
        fprintf(stderr, "[coverage] cannot write checkpoint: %s\n", tmp);
        return 0;
    }
    /* The number must rise before the head is written, because the head prints the stored value. */
    recomp_coverage_next_sequence();
    coverage_write_head(f, "coverage", title);
    write_sites(f);
    write_routines(f);
    write_costs(f);
    /* This member comes last, so a reader that finds it has the entire document; it also follows
       up the trailing comma of the costs section. */
    fputs("\"checkpoint_complete\":true}\n", f);
    int ok = plat_replace_finish(f, tmp, path, !ferror(f));
    if (!ok)
        fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", path);
    recomp_coverage_flush_journal();
    return ok;
}

static int verbose_export(void)
{
    static int known, on;
    if (!known) {
        const char *v = plat_env_switch("ORVANE_TIER2_VERBOSE");
        /* The switch is read once and cached. Only its first character counts, so 0 and an empty
           value both mean off. */
        on = v && v[0] && v[0] != '0';
        known = 1;
    }
    return on;
}

void recomp_coverage_export_manifest(const char *title)
{
    if (!recomp_coverage_enabled() || !recomp_coverage_has_identity())
        return;
    /* Asking for the path also opens the capture on first use, so it must happen before the
       checkpoint writes the capture id. */
    const char *path = recomp_coverage_manifest_path(title);
    if (recomp_coverage_write_checkpoint(path, title) && verbose_export())
        fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", path);
}

void recomp_coverage_frame_tick(void)
{
    CoverageCapture *c = &g_coverage;
    if (!recomp_coverage_enabled())
        return;
    long long now = (long long)time(NULL);
    /* The first tick only sets both stamps, so it causes neither a flush nor an export. */
    if (!c->tick_started) {
        c->tick_started = 1;
        c->tick_second = now;
        c->tick_export_stamp = now;
    }
    /* Flushing on a change of second limits how long journal lines stay buffered to about a second
       while frames keep coming. */
    if (now != c->tick_second) {
        c->tick_second = now;
        recomp_coverage_flush_journal();
    }
    /* Whole seconds are compared: a stamp of 100 exports at 105, not at 104. The stamp moves
       before the export, so a failed one waits for the next interval instead of being retried each
       frame. */
    if (now - c->tick_export_stamp > 4) {
        c->tick_export_stamp = now;
        recomp_coverage_export_manifest(snes_game_title());
    }
}
