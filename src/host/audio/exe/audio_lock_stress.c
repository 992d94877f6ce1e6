/* Thread stress of the emulation lock against the audio callback: the main
 * thread runs the sound module to guest time (releasing the lock between
 * slices), throttles, pauses, resyncs and resets the output path while SDL's
 * audio thread drains the ring. Built with ThreadSanitizer. */
#include <SDL3/SDL.h>
#include <stdio.h>
#include <stdlib.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/output/apu_output.h"
#include "chips/apu/spc/spc700.h"
#include "core/lock/emulation_lock.h"
#include "host/audio/audio_output.h"

/* Runs a looping tone through the real callback while the main thread advances the sound module,
   to bring out races and deadlocks around the emulation lock. Each round syncs the module under
   the lock with throttling enabled, and some rounds then pause, resync or reset the output. Only
   failed syncs count towards the exit code. */
static ApuState *g_module;

static ApuState *module_source(void)
{
    return g_module;
}

static void play_tone(ApuState *apu)
{
    static const uint8_t block[9] = {0xB3, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99};
    for (int k = 0; k < 9; k++)
        apu->ram[0x0300 + k] = block[k];
    /* Sample directory entry, low bytes first: the start and loop addresses are both 0x0300, where
       the block was just copied. */
    apu->ram[0x0200] = 0x00;
    apu->ram[0x0201] = 0x03;
    apu->ram[0x0202] = 0x00;
    apu->ram[0x0203] = 0x03;
    apu->ram[0x0400] = 0xFF; /* the SPC700 stops at once */
    apu->boot_rom_enabled = 0;
    /* Execution begins right at the stop byte, so no sound program runs that could disturb the
       registers written below. */
    apu->spc->pc = 0x0400;
    static const uint8_t regs[][2] = {{0x5D, 0x02}, {0x6C, 0x20}, {0x0C, 0x7F}, {0x1C, 0x7F}, {0x00, 0x7F},
                                      {0x01, 0x7F}, {0x02, 0x00}, {0x03, 0x08}, {0x05, 0x8F}, {0x06, 0xE0},
                                      {0x4C, 0x01}};
    for (size_t k = 0; k < sizeof regs / sizeof regs[0]; k++)
        dsp_write_register(apu->dsp, regs[k][0], regs[k][1]);
}

int main(void)
{
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    if (!SDL_Init(SDL_INIT_AUDIO)) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    g_module = apu_create();
    play_tone(g_module);
    /* The module must exist before this, as the callback may ask for it as soon as the stream
       opens. */
    audio_set_module_source(module_source);
    int rate = 0, ch = 0;
    if (!audio_open_stream(48000, 2, 512, &rate, &ch)) {
        fprintf(stderr, "audio_open_stream: %s\n", SDL_GetError());
        return 1;
    }
    emulation_lock_set_release_hook(audio_throttle);
    EmulationLockThread *me = emulation_lock_thread();
    apu_queue_port_write(g_module, 0, 0, 0);
    uint64_t target = 0;
    int failures = 0;
    for (int frame = 0; frame < 150; frame++) {
        target += APU_CLOCKS_PER_FRAME * 2;
        /* audio_throttle returns at once unless this flag is set, so only the sync's lock releases
           can wait for the device. */
        me->run_throttle = 1;
        emulation_lock();
        if (!apu_sync_module_to(g_module, target))
            failures++;
        emulation_unlock();
        me->run_throttle = 0;
        /* The differing periods spread the disturbances out: pauses first come at frame 36,
           resyncs at 22 and resets at 40. Pause and resync run with the lock released, as the
           callback takes it. */
        if (frame % 37 == 36) {
            audio_pause(1);
            SDL_Delay(1);
            audio_pause(0);
        }
        if (frame % 23 == 22)
            audio_resync();
        if (frame % 41 == 40) {
            apu_sfx_stop_all();
            emulation_lock();
            apu_output_reset();
            emulation_unlock();
        }
    }
    /* Closing ends the callback and clearing the hook ends the throttle, the two other users of
       the module, before it is destroyed. */
    audio_close();
    emulation_lock_set_release_hook(NULL);
    uint32_t produced = dsp_ring_write_index(g_module->dsp);
    apu_destroy(g_module);
    SDL_Quit();
    printf("audio lock stress: %d sync failures, %u frames produced\n", failures, produced);
    printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
