/* Registration API of generated game code. The game build calls the one
 * function generated code must define, snes_gen_install(), before the host
 * starts; that function installs everything through the calls below. Every
 * table and hook is optional except the GameInfo. Plain C. */
#ifndef ORVANE_CORE_RUNTIME_GEN_API_H
#define ORVANE_CORE_RUNTIME_GEN_API_H

#include <stdint.h>

#include "core/runtime/game_info.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SNES_GEN_API_VERSION 1u
#define SNES_GEN_HOOK_LIST_MAX 8

struct AotEntry;
struct AotGuard;
struct SnesMachine;

/* Non-zero swallows the APU-port write. */
typedef int (*SnesGenApuWriteFilter)(uint16_t address, uint8_t value);
/* May change *value; non-zero stops the later hooks. */
typedef int (*SnesGenApuReadHook)(uint16_t address, uint8_t *value);
/* Machine-bus WRAM writes: offset, value, tag of the path. */
typedef void (*SnesGenWramWatch)(uint32_t offset, uint8_t value, const char *tag);
/* Recompiled-bus WRAM writes at $1E72-$1E79: offset, interpreted PC, next. */
typedef void (*SnesGenCpuWramWatch)(uint32_t offset, uint32_t interp_pc, uint32_t next);
/* Takes over the accounting of a general-DMA cost (master clocks). */
typedef void (*SnesGenDmaCostHook)(struct SnesMachine *machine, uint64_t cost);
/* Told of each VRAM DMA: A bank, A address, VRAM address, size. */
typedef void (*SnesGenVramDmaHook)(uint8_t a_bank, uint16_t a_addr, uint16_t vram_addr, uint16_t size);
/* Tier-2 capture: the AOT-call observer, the site resolver (a fallback
 * reason text for a site, or null) and the coverage flush hook. */
typedef void (*SnesGenAotCallObserver)(uint32_t address, uint8_t m, uint8_t x);
typedef const char *(*SnesGenSiteResolver)(uint32_t site, uint32_t target);
typedef void (*SnesGenCoverageFlush)(void);

/* What generated code registered; tier-2 capture reads its part here. */
typedef struct SnesGenRegistry {
    uint32_t api_version;
    const GameInfo *game_info;
    const struct AotEntry *aot_rows;
    uint32_t aot_count;
    const struct AotGuard *guard_rows;
    uint32_t guard_count;
    SnesGenAotCallObserver aot_call_observer;
    SnesGenSiteResolver site_resolver;
    SnesGenCoverageFlush coverage_flush;
    const char *rom_sha256;        /* identity texts of the recompiled ROM */
    const char *generator_version;
} SnesGenRegistry;

/* Defined by generated code; the game build calls it once at start. */
void snes_gen_install(void);

/* Each returns 0 on success and -1 when refused (with a "[gen]" line). */
int snes_gen_begin(uint32_t api_version);
int snes_gen_set_game_info(const GameInfo *info);
int snes_gen_set_aot_tables(const struct AotEntry *rows, uint32_t count, const struct AotGuard *guards,
                            uint32_t guard_count);
int snes_gen_add_apu_write_filter(SnesGenApuWriteFilter fn);
int snes_gen_add_apu_read_hook(SnesGenApuReadHook fn);
void snes_gen_set_wram_watch(SnesGenWramWatch fn);
void snes_gen_set_cpu_wram_watch(SnesGenCpuWramWatch fn);
void snes_gen_set_dma_cost_hook(SnesGenDmaCostHook fn);
void snes_gen_set_vram_dma_hook(SnesGenVramDmaHook fn);
void snes_gen_set_coverage_hooks(SnesGenAotCallObserver observer, SnesGenSiteResolver resolver,
                                 SnesGenCoverageFlush flush);
void snes_gen_set_identity(const char *rom_sha256, const char *generator_version);
void snes_gen_set_title_audio_object(TitleAudioObject *object);

const SnesGenRegistry *snes_gen_registry(void);
/* Clears every registration, the bus hooks included (tests). */
void snes_gen_reset(void);

#ifdef __cplusplus
}
#endif
#endif
