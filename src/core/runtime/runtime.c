/* GameInfo installation, console reset, machine-constructor slot and the
 * small audio and host hooks around a frame. */
#include "core/runtime/game_info.h"
#include "core/runtime/apu_link.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/output/apu_output.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/joypad/joypad.h"
#include "core/machine/machine_access.h"
#include "core/machine/snes_machine.h"
#include "chips/msu1/msu1.h"
#include "core/coverage/coverage.h"
#include "core/lock/emulation_lock.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Holds the frame and audio state shared across the runtime, and the slots where other units
   install the game description, machine constructor, fatal handler and hooks. The main path is
   snes_console_reset, which zeroes the frame marks, resets sound, machine, CPU block and output in
   a fixed order, and calls the game's own reset last. Access to the output ring index is made
   under the emulation lock. Releasing that lock can run the audio throttle, so flags the throttle
   reads must be right before the unlock. */
uint32_t snes_frame;
uint64_t frame_start_clock;
uint64_t continuous_start_clock;
uint64_t frame_start_apu;
uint64_t frame_end_apu;
uint64_t last_frame_apu;
uint8_t continuous_apu;
uint8_t guest_sync_active;
uint8_t audio_suppressed;
uint64_t state_generation;
uint8_t reset_suppress;
TitleAudioObject *title_audio_object;

static const GameInfo *g_game_info;
static double g_output_rate = 32040.0;
static void (*g_audio_throttle_hook)(void);
static uint64_t (*g_host_snapshot_size_hook)(void);
static SnesInitFn g_constructor;
static SnesFatalFn g_fatal;
static SnesCpuBlock *g_cpu_block;

void (*snes_frame_host_hook)(uint32_t frame, uint8_t *wram);

const char snes_setup_build_message[] =
    "This is a setup build with no recompiled game code.\n"
    "Start it with --launcher and use \"Generate & rebuild\" with your own ROM; "
    "the rebuilt executable in build/ is the playable one.";

void snes_set_game_info(const GameInfo *info)
{
    g_game_info = info;
    /* Installing a GameInfo drops the snapshot size hook, so a game that needs one must set it
       after this call, not before. */
    g_host_snapshot_size_hook = NULL;
    recomp_coverage_set_title_default(info && info->coverage_default != 0 ? 1 : 0);
    msu1_init(snes_machine_msu1());
}

const GameInfo *snes_get_game_info(void)
{
    return g_game_info;
}

const char *snes_game_title(void)
{
    return (g_game_info && g_game_info->title_id) ? g_game_info->title_id : "unknown";
}

void snes_set_fatal_handler(SnesFatalFn fn)
{
    g_fatal = fn;
}

void snes_runtime_fatal(const char *message)
{
    static int entered;
    /* The flag is set before the handler runs, so a handler that ends up here again skips itself
       and goes straight to the message and exit. A handler that returns does not stop the exit
       either. */
    if (g_fatal && !entered) {
        entered = 1;
        g_fatal(message);
    }
    fprintf(stderr, "Error: %s\n", message);
    fflush(stderr);
    exit(1);
}

void snes_set_machine_constructor(SnesInitFn fn)
{
    g_constructor = fn;
}

struct SnesMachine *SnesInit(const uint8_t *rom, uint32_t size)
{
    /* snes_runtime_fatal ends the process, so the call below has a constructor. */
    if (!g_constructor)
        snes_runtime_fatal(snes_setup_build_message);
    return g_constructor(rom, size);
}

void snes_set_cpu_block_reset_target(SnesCpuBlock *block)
{
    g_cpu_block = block;
}

SnesCpuBlock *snes_cpu_block_reset_target(void)
{
    return g_cpu_block;
}

void snes_reset_cpu_block(void)
{
    SnesCpuBlock *b = g_cpu_block;
    if (!b)
        return;
    /* Only these seven fields are written; the block's other members keep their values. */
    b->s = 0x01FF;
    b->d = 0;
    b->irq_disable = 1;
    b->decimal = 0;
    b->index_width = 0;
    b->acc_width = 0;
    b->emulation = 0;
}

void snes_console_reset(uint32_t flags)
{
    /* The CPU clock is read, not rewound: frame_start_clock and the sound pacing mark both start
       from this one value and so agree. */
    uint64_t m0 = snes_cpu_master_clock();
    state_generation++;
    snes_frame = 0;
    guest_sync_active = 0;
    continuous_start_clock = 0;
    frame_start_apu = 0;
    frame_end_apu = 0;
    last_frame_apu = 0;
    frame_start_clock = m0;
    snes_io_counters_reset();
    apu_reset_pacing(m0);

    apu_sfx_stop_all();
    snes_set_refresh_state(0, snes_cpu_master_clock());

    snes_machine_hard_reset();
    /* Follows the hard reset, so whatever that leaves in the machine's clock is replaced by the
       CPU clock. */
    snes_machine_set_master_clock(snes_cpu_master_clock());

    snes_reset_cpu_block();
    ppu_reset_for_console();

    /* Bit 0 of flags keeps the cartridge RAM: 1 or 3 leaves it alone, 0 or 2 clears it. */
    if (!(flags & 1u) && g_sram && g_sram_size)
        memset(g_sram, 0, g_sram_size);

    emulation_lock();
    apu_output_reset();
    /* Cleared before the unlock, because the release may run the throttle hook, which does nothing
       while this flag is set. */
    reset_suppress = 0;
    if (title_audio_object && title_audio_object->ops && title_audio_object->ops[2])
        title_audio_object->ops[2](title_audio_object);
    emulation_unlock();

    /* Runs last and after this function has released the lock, so the game's code finds the
       console already reset. */
    if (g_game_info && g_game_info->reset)
        g_game_info->reset();
}

double snes_get_output_rate(void)
{
    return g_output_rate;
}

void snes_set_output_rate(uint32_t hz)
{
    /* Both limits are accepted; a rate outside them is ignored and the earlier one stays. */
    if (hz >= 8000 && hz <= 192000)
        g_output_rate = (double)hz;
}

int64_t snes_audio_write_index(void)
{
    if (!snes_machine_exists())
        return 0;
    emulation_lock();
    int64_t idx = dsp_output_write_index();
    emulation_unlock();
    return idx;
}

void snes_audio_rewind_write_index(int64_t index)
{
    if (!snes_machine_exists())
        return;
    emulation_lock();
    dsp_output_rewind_write_index(index);
    emulation_unlock();
}

void snes_set_audio_throttle_hook(void (*hook)(void))
{
    g_audio_throttle_hook = hook;
}

void snes_run_audio_throttle_hook(void)
{
    EmulationLockThread *t = emulation_lock_thread();
    /* The hook may take and release the lock itself, which would lead back here. The guard in the
       thread's record ends that recursion after one level. */
    if (!g_audio_throttle_hook || reset_suppress || audio_suppressed || t->throttle_guard)
        return;
    t->throttle_guard = 1;
    g_audio_throttle_hook();
    t->throttle_guard = 0;
}

void snes_enable_variable_frame_length(void)
{
    continuous_apu = 1;
}

double snes_frame_length_ratio(void)
{
    /* Until a frame has been measured, or without variable length, the ratio is 1.0. A last frame
       of half APU_CLOCKS_PER_FRAME gives 0.5. */
    if (continuous_apu && last_frame_apu != 0)
        return (double)last_frame_apu / APU_CLOCKS_PER_FRAME;
    return 1.0;
}

int snes_seat_count(void)
{
    return joypad_seat_count();
}

void snes_set_pad(int port, uint32_t word)
{
    /* Bits above the low 12 are cut first, then opposite directions: 0x1F031 becomes 0x031 and
       then 0x001. */
    uint32_t w = snes_clear_opposite_directions(word & 0xFFFu);
    joypad_set_pad(port, w);
    /* Only ports 0 and 1 have a pad word in the machine; other seats reach the joypad unit alone. */
    if (port == 0 || port == 1)
        snes_machine_set_pad_word(port, (uint16_t)w);
}

void snes_set_audio_suppressed(uint8_t flag)
{
    if (snes_machine_exists() && apu_exists()) {
        /* Flag and mute change under one lock hold, so code that takes the lock never sees one
           without the other. Without a sound module there is no mute to match. */
        emulation_lock();
        audio_suppressed = flag;
        dsp_set_mute(flag);
        emulation_unlock();
    } else {
        audio_suppressed = flag;
    }
}

void snes_set_host_snapshot_size_hook(uint64_t (*hook)(void))
{
    g_host_snapshot_size_hook = hook;
}

uint64_t (*snes_get_host_snapshot_size_hook(void))(void)
{
    return g_host_snapshot_size_hook;
}

uint64_t snes_state_generation(void)
{
    return state_generation;
}

void snes_bump_state_generation(void)
{
    state_generation++;
}

void snes_set_frame_host_hook(void (*hook)(uint32_t frame, uint8_t *wram))
{
    snes_frame_host_hook = hook;
}

uint32_t snes_clear_opposite_directions(uint32_t word)
{
    /* When both bits of a pair are set, both go, so neither direction wins: 0xF1 becomes 0x01,
       while 0x10 alone stays. */
    if ((word & 0x30u) == 0x30u)
        word &= ~0x30u;
    if ((word & 0xC0u) == 0xC0u)
        word &= ~0xC0u;
    return word;
}

/* The lock's outermost release runs the guarded throttle. */
__attribute__((constructor)) static void runtime_register_release_hook(void)
{
    /* The constructor attribute runs this before main, so no start-up call has to install the
       hook. */
    emulation_lock_set_release_hook(snes_run_audio_throttle_hook);
}

static int g_runahead_frames;

void snes_set_runahead_frames(int frames)
{
    g_runahead_frames = frames;
}

int runahead_active(void)
{
    /* A count of zero or less means off, and a positive count has no effect until a machine
       exists. */
    return g_runahead_frames >= 1 && snes_machine_exists();
}
