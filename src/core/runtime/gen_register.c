/* Generated code installs its tables and hooks here; each lands where the
 * unit that calls it looks for it. */
#include "core/runtime/gen_api.h"
#include "core/aot/aot.h"
#include "core/coverage/coverage.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"

#include <stdio.h>
#include <string.h>

/* Keeps one registry record and passes what generated code hands over to the globals and setters
   of the units that use it. AOT tables, the coverage resolver and flush, and the identity strings
   go to both places, while the APU hooks, watches and DMA hooks go only to their consumers'
   globals. A setter that can refuse returns -1 and leaves the earlier state as it was. Tables,
   GameInfo and strings are kept here as pointers, so they must outlive the registry's use of them. */
static SnesGenRegistry g_registry;

const SnesGenRegistry *snes_gen_registry(void)
{
    return &g_registry;
}

void snes_gen_reset(void)
{
    /* Clearing the registry alone would leave the hooks installed, since they live in other units'
       globals. A new hook setter in this file needs its own clearing line here. */
    memset(&g_registry, 0, sizeof g_registry);
    recomp_aot_set_tables(NULL, 0, NULL, 0);
    memset(g_apu_write_filters, 0, sizeof g_apu_write_filters);
    g_apu_write_filter_count = 0;
    memset(g_apu_read_hooks, 0, sizeof g_apu_read_hooks);
    g_apu_read_hook_count = 0;
    g_snes_wram_watch = NULL;
    g_cpu_wram_watch = NULL;
    g_snes_dma_cost_hook = NULL;
    g_dma_vram_hook = NULL;
    title_audio_object = NULL;
    recomp_coverage_set_hooks(NULL, NULL);
}

int snes_gen_begin(uint32_t api_version)
{
    /* Only an exact match passes, so older and newer generated code are both refused. */
    if (api_version != SNES_GEN_API_VERSION) {
        fprintf(stderr, "[gen] generated code targets registration API %u, this runtime has %u\n", api_version,
                SNES_GEN_API_VERSION);
        return -1;
    }
    g_registry.api_version = api_version;
    return 0;
}

int snes_gen_set_game_info(const GameInfo *info)
{
    /* Only these two callbacks are checked. Readers must test any other optional member
       themselves, as snes_console_reset does with reset. */
    if (!info || !info->run_frame || !info->draw) {
        fputs("[gen] GameInfo refused: run_frame and draw are required\n", stderr);
        return -1;
    }
    g_registry.game_info = info;
    return 0;
}

int snes_gen_set_aot_tables(const struct AotEntry *rows, uint32_t count, const struct AotGuard *guards,
                            uint32_t guard_count)
{
    if ((count && !rows) || (guard_count && !guards)) {
        fputs("[gen] AOT tables refused: a row count without rows\n", stderr);
        return -1;
    }
    /* A pointer that comes with a count of 0 is accepted but stored as NULL, so a non-null table
       in the registry has at least one row. */
    g_registry.aot_rows = count ? rows : NULL;
    g_registry.aot_count = count;
    g_registry.guard_rows = guard_count ? guards : NULL;
    g_registry.guard_count = guard_count;
    recomp_aot_set_tables(g_registry.aot_rows, count, g_registry.guard_rows, guard_count);
    return 0;
}

int snes_gen_add_apu_write_filter(SnesGenApuWriteFilter fn)
{
    /* The bound keeps the store below inside the array: at CPU_HOOK_MAX - 1 the last slot is
       filled and the next call is refused. Duplicates are not looked for, so adding one function
       twice takes two slots. */
    if (!fn || g_apu_write_filter_count < 0 || g_apu_write_filter_count >= CPU_HOOK_MAX) {
        fputs("[gen] APU-port write filter refused\n", stderr);
        return -1;
    }
    g_apu_write_filters[g_apu_write_filter_count++] = fn;
    return 0;
}

int snes_gen_add_apu_read_hook(SnesGenApuReadHook fn)
{
    if (!fn || g_apu_read_hook_count < 0 || g_apu_read_hook_count >= CPU_HOOK_MAX) {
        fputs("[gen] APU-port read hook refused\n", stderr);
        return -1;
    }
    g_apu_read_hooks[g_apu_read_hook_count++] = fn;
    return 0;
}

void snes_gen_set_wram_watch(SnesGenWramWatch fn) { g_snes_wram_watch = fn; }
void snes_gen_set_cpu_wram_watch(SnesGenCpuWramWatch fn) { g_cpu_wram_watch = fn; }
void snes_gen_set_dma_cost_hook(SnesGenDmaCostHook fn) { g_snes_dma_cost_hook = fn; }
void snes_gen_set_vram_dma_hook(SnesGenVramDmaHook fn) { g_dma_vram_hook = fn; }

void snes_gen_set_coverage_hooks(SnesGenAotCallObserver observer, SnesGenSiteResolver resolver,
                                 SnesGenCoverageFlush flush)
{
    /* The call observer stays in the registry only; the resolver and flush are also handed to the
       coverage unit. */
    g_registry.aot_call_observer = observer;
    g_registry.site_resolver = resolver;
    g_registry.coverage_flush = flush;
    recomp_coverage_set_hooks(resolver, flush);
}

void snes_gen_set_identity(const char *rom_sha256, const char *generator_version)
{
    g_registry.rom_sha256 = rom_sha256;
    g_registry.generator_version = generator_version;
    recomp_coverage_set_identity(rom_sha256, NULL, NULL, generator_version, NULL);
}

void snes_gen_set_title_audio_object(TitleAudioObject *object)
{
    title_audio_object = object;
}
