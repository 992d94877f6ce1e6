/* Crash-report sections of the recompiled runtime. */
#include <stdio.h>

#include "core/aot/aot.h"
#include "core/runtime/game_info.h"
#include "core/interp/interp_cpu.h"

AbandonSite recomp_abandon_sites[RECOMP_ABANDON_MAX];
int32_t recomp_abandon_distinct;
uint64_t recomp_abandon_total_hits;
uint64_t recomp_abandon_overflowed_hits;

void recomp_write_abandons_json(FILE *out)
{
    fprintf(out,
            "  \"unresolved_abandons\": {\n    \"total_hits\": %llu,\n    \"distinct_sites\": %d,\n    "
            "\"overflowed_hits\": %llu,\n    \"sites\": [",
            (unsigned long long)recomp_abandon_total_hits, (int)recomp_abandon_distinct,
            (unsigned long long)recomp_abandon_overflowed_hits);
    int32_t n = recomp_abandon_distinct;
    if (n < 0)
        n = 0;
    if (n > RECOMP_ABANDON_MAX)
        n = RECOMP_ABANDON_MAX;
    for (int32_t k = 0; k < n; k++) {
        const AbandonSite *s = &recomp_abandon_sites[k];
        fprintf(out,
                "%s\n      {\"site\": \"0x%06X\", \"hits\": %llu, \"first_frame\": %d, \"last_frame\": %d, "
                "\"last_hrv\": %u}",
                k ? "," : "", (unsigned)s->site, (unsigned long long)s->hits, (int)s->first_frame,
                (int)s->last_frame, (unsigned)s->last_hrv);
    }
    fprintf(out, "\n    ]\n  },\n");
}

void recomp_write_stack_balance_json(FILE *out)
{
    fprintf(out, "  \"stack_balance\": [],\n");
    fprintf(out, "  \"stack_balance_disabled\": true,\n");
}

void recomp_write_dispatch_log_json(FILE *out)
{
    fprintf(out, "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}

void recomp_write_execution_share_json(FILE *out)
{
    uint64_t insns = interp_total_instructions();
    uint64_t cycles = interp_total_cycles();
    double interp_pct = 0.0, aot_pct = 0.0;
    if (g_cpu.cpu_cycles) {
        interp_pct = (double)cycles * 100.0 / (double)g_cpu.cpu_cycles;
        if (interp_pct > 100.0)
            interp_pct = 100.0;
        aot_pct = 100.0 - interp_pct;
    }
    fprintf(out,
            "  \"execution_share\": {\"frame\": %d, \"interp_insns\": %llu, \"interp_cycles\": %llu, "
            "\"cpu_cycles\": %llu, \"master_cycles\": %llu, \"interp_cycle_pct\": %.4f, \"aot_cycle_pct\": "
            "%.4f},\n",
            (int)snes_frame, (unsigned long long)insns, (unsigned long long)cycles,
            (unsigned long long)g_cpu.cpu_cycles, (unsigned long long)g_cpu.master_clock, interp_pct, aot_pct);
}
