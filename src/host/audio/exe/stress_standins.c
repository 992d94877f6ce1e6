/* Stand-ins for the stress program, which links only the sound module, the
 * audio output and the lock: the runtime state it reads and the few host
 * services it reports to. */
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#include "chips/apu/module/apu.h"
#include "core/cpu/cpu_state.h"


uint32_t snes_frame;
uint64_t frame_start_clock;
uint64_t continuous_start_clock;
uint64_t frame_start_apu;
uint8_t continuous_apu;
uint8_t guest_sync_active;
uint8_t frame_exit_mode;

static double g_output_rate = 32040.0;

double snes_get_output_rate(void)
{
    return g_output_rate;
}

void snes_set_output_rate(uint32_t hz)
{
    if (hz >= 8000 && hz <= 192000)
        g_output_rate = hz;
}


struct ApuState *snes_machine_apu(void) { return NULL; }
struct Msu1State *snes_machine_msu1(void) { return NULL; }
void snes_machine_owe_apu(double clocks) { (void)clocks; }
void snes_machine_apu_catch_up(void) {}
uint64_t snes_cpu_master_clock(void) { return 0; }
uint64_t g_cpu_apu_port_accesses;
CpuApuReadHook g_apu_read_hooks[CPU_HOOK_MAX];
int g_apu_read_hook_count;

int runahead_active(void) { return 0; }


void crash_host_log(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fputs("[host] ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

static int g_volume = 100;

int config_sound_volume(void) { return g_volume; }
void config_set_sound_volume(int volume) { g_volume = volume; }

int interp_bridge_inside(void) { return 0; }
