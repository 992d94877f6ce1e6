/* Crash-report sections of the recompiled runtime. They are composed by an
 * allocation-free formatter, since the crash path runs in a signal handler;
 * the stream forms write the same text. */
#include <stdio.h>
#include <stdlib.h>

#include "core/aot/aot.h"
#include "core/runtime/game_info.h"
#include "core/interp/interp_cpu.h"
#include "platform/posix/sig_text.h"

/* Holds the abandon counters and renders four crash-report sections as JSON members. Each section
   ends in a comma, so another member has to follow it in the enclosing object. The format
   functions only read global state and append to the caller's text buffer. The write functions run
   the same formatters into a heap buffer and then a stdio stream, so a signal handler must use the
   format functions instead. */
AbandonSite recomp_abandon_sites[RECOMP_ABANDON_MAX];
int32_t recomp_abandon_distinct;
uint64_t recomp_abandon_total_hits;
uint64_t recomp_abandon_overflowed_hits;

void recomp_format_abandons_json(PlatText *out)
{
    plat_text_fmt(out,
                  "  \"unresolved_abandons\": {\n    \"total_hits\": %llu,\n    \"distinct_sites\": %d,\n    "
                  "\"overflowed_hits\": %llu,\n    \"sites\": [",
                  (unsigned long long)recomp_abandon_total_hits, (int)recomp_abandon_distinct,
                  (unsigned long long)recomp_abandon_overflowed_hits);
    /* The header above prints the raw count, but the loop uses a clamped copy, so a damaged or
       oversized count cannot lead it outside the table. */
    int32_t n = recomp_abandon_distinct;
    if (n < 0)
        n = 0;
    if (n > RECOMP_ABANDON_MAX)
        n = RECOMP_ABANDON_MAX;
    for (int32_t k = 0; k < n; k++) {
        const AbandonSite *s = &recomp_abandon_sites[k];
        /* The comma goes before each site except the first, which keeps the list valid for zero,
           one or more entries. */
        plat_text_fmt(out,
                      "%s\n      {\"site\": \"0x%06X\", \"hits\": %llu, \"first_frame\": %d, \"last_frame\": %d, "
                      "\"last_hrv\": %u}",
                      k ? "," : "", (unsigned)s->site, (unsigned long long)s->hits, (int)s->first_frame,
                      (int)s->last_frame, (unsigned)s->last_hrv);
    }
    plat_text_put(out, "\n    ]\n  },\n");
}

/* Emits fixed text: an empty list and a flag that tells a reader the balance was not measured. */
void recomp_format_stack_balance_json(PlatText *out)
{
    plat_text_put(out, "  \"stack_balance\": [],\n");
    plat_text_put(out, "  \"stack_balance_disabled\": true,\n");
}

void recomp_format_dispatch_log_json(PlatText *out)
{
    plat_text_put(out, "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}

void recomp_format_execution_share_json(PlatText *out)
{
    uint64_t insns = interp_total_instructions();
    uint64_t cycles = interp_total_cycles();
    double interp_pct = 0.0, aot_pct = 0.0;
    /* Before any cycle has run, both percentages stay 0 and the division is avoided. */
    if (g_cpu.cpu_cycles) {
        /* With 250 interpreted cycles out of 1000 this gives 25 percent, leaving 75 for recompiled
           code. */
        interp_pct = (double)cycles * 100.0 / (double)g_cpu.cpu_cycles;
        /* The two counters are kept separately; the cap keeps the recompiled share from going
           negative. */
        if (interp_pct > 100.0)
            interp_pct = 100.0;
        aot_pct = 100.0 - interp_pct;
    }
    plat_text_fmt(out,
                  "  \"execution_share\": {\"frame\": %d, \"interp_insns\": %llu, \"interp_cycles\": %llu, "
                  "\"cpu_cycles\": %llu, \"master_cycles\": %llu, \"interp_cycle_pct\": %.4f, \"aot_cycle_pct\": "
                  "%.4f},\n",
                  (int)snes_frame, (unsigned long long)insns, (unsigned long long)cycles,
                  (unsigned long long)g_cpu.cpu_cycles, (unsigned long long)g_cpu.master_clock, interp_pct, aot_pct);
}

/* The abandon table at its fullest is about 30 KB of text. */
#define SECTION_BYTES (64 * 1024)

/* Renders a whole section in memory before writing it. If the buffer cannot be allocated, the
   section is left out silently. */
static void write_section(FILE *out, void (*format)(PlatText *))
{
    char *buf = (char *)malloc(SECTION_BYTES);
    if (!buf)
        return;
    PlatText t;
    plat_text_init(&t, buf, SECTION_BYTES);
    format(&t);
    /* The length comes from the text record, so the write does not depend on a terminator. */
    fwrite(buf, 1, t.len, out);
    free(buf);
}

void recomp_write_abandons_json(FILE *out)
{
    write_section(out, recomp_format_abandons_json);
}

void recomp_write_stack_balance_json(FILE *out)
{
    write_section(out, recomp_format_stack_balance_json);
}

void recomp_write_dispatch_log_json(FILE *out)
{
    write_section(out, recomp_format_dispatch_log_json);
}

void recomp_write_execution_share_json(FILE *out)
{
    write_section(out, recomp_format_execution_share_json);
}
