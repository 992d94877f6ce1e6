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
struct CpuState;

typedef int (*SnesApuWriteFilter)(uint16_t address, uint8_t value);
typedef int (*SnesApuReadHook)(uint16_t address, uint8_t *value);
typedef void (*SnesWramWatch)(uint32_t offset, uint32_t value, const char *tag);
typedef void (*SnesCpuWramWatch)(uint32_t offset, uint32_t pc24, uint32_t extra);
typedef void (*SnesDmaCostHook)(uint32_t master_clocks);
typedef void (*SnesVramDmaHook)(int channel);
typedef void (*SnesAotCallObserver)(uint32_t address, int32_t status);
typedef const char *(*SnesSiteResolver)(uint32_t site, uint32_t target);
typedef void (*SnesCoverageFlushHook)(void);

/* Everything generated code installed; the runtime units read it from here. */
typedef struct SnesGenRegistry {
    uint32_t api_version;        /* version the generated code was built for */
    const GameInfo *game_info;
    const struct AotEntry *aot_rows;
    uint32_t aot_count;
    const struct AotGuard *guard_rows;
    uint32_t guard_count;
    SnesApuWriteFilter apu_write_filters[SNES_GEN_HOOK_LIST_MAX];
    int apu_write_filter_count;
    SnesApuReadHook apu_read_hooks[SNES_GEN_HOOK_LIST_MAX];
    int apu_read_hook_count;
    SnesWramWatch wram_watch;          /* machine bus writes */
    SnesCpuWramWatch cpu_wram_watch;   /* recompiled-bus writes */
    SnesDmaCostHook dma_cost_hook;
    SnesVramDmaHook vram_dma_hook;
    SnesAotCallObserver aot_call_observer;
    SnesSiteResolver site_resolver;
    SnesCoverageFlushHook coverage_flush_hook;
    const char *rom_sha256;            /* tier-2 identity texts */
    const char *generator_version;
} SnesGenRegistry;

/* Defined by generated code; the game build calls it once at start. */
void snes_gen_install(void);

/* Returns 0 on success, -1 when refused (message on standard error). */
int snes_gen_begin(uint32_t api_version);
int snes_gen_set_game_info(const GameInfo *info);
int snes_gen_set_aot_tables(const struct AotEntry *rows, uint32_t count, const struct AotGuard *guards,
                            uint32_t guard_count);
int snes_gen_add_apu_write_filter(SnesApuWriteFilter fn);
int snes_gen_add_apu_read_hook(SnesApuReadHook fn);
void snes_gen_set_wram_watch(SnesWramWatch fn);
void snes_gen_set_cpu_wram_watch(SnesCpuWramWatch fn);
void snes_gen_set_dma_cost_hook(SnesDmaCostHook fn);
void snes_gen_set_vram_dma_hook(SnesVramDmaHook fn);
void snes_gen_set_aot_call_observer(SnesAotCallObserver fn);
void snes_gen_set_coverage_hooks(SnesSiteResolver resolver, SnesCoverageFlushHook flush);
void snes_gen_set_identity(const char *rom_sha256, const char *generator_version);
void snes_gen_set_title_audio_object(TitleAudioObject *object);

/* Read side for the runtime units. */
const SnesGenRegistry *snes_gen_registry(void);
/* Clears every registration (tests). */
void snes_gen_reset(void);

#ifdef __cplusplus
}
#endif
#endif
