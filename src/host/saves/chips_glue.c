/* The chip parts of save states and snapshots. */
#include "host/saves/chips_glue.h"

#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "chips/apu/module/apu.h"
#include "chips/apu/output/apu_output.h"
#include "chips/ppu/ppu.h"
#include "core/bridge/bridge.h"
#include "core/cpu/cpu_state.h"
#include "core/machine/snes_machine.h"

/* Moves sound, bridge and picture state between the live machine and fixed-size byte blocks, so
   callers need none of the chips' types. Each block passes through a local struct, which spares
   the byte array any alignment demand. With no machine or chip present, the sound and picture
   saves give zeros and their loads do nothing. The DSP ring instead waits in one static copy, so a
   keep must precede its restore, and a second keep overwrites the first. */
_Static_assert(sizeof(ApuQueueSnapshot) <= APU_QUEUE_SNAPSHOT_BYTES, "queue snapshot fits its slot");
/* Must be equal, not merely fit: the bridge copies use the slot size, while the queue and picture
   copies use the struct's own size. */
_Static_assert(INTERP_BRIDGE_STATE_SIZE == BRIDGE_STATE_BYTES, "bridge block size");
_Static_assert(sizeof(PpuHostState) <= PPU_HOST_STATE_BYTES, "picture host state fits its slot");

static DspRingSnapshot g_ring_keep;

static DspState *machine_dsp(void)
{
    return (g_snes && g_snes->apu) ? g_snes->apu->dsp : NULL;
}

void savestate_dsp_ring_keep(void)
{
    if (machine_dsp())
        dsp_ring_save(machine_dsp(), &g_ring_keep);
}

void savestate_dsp_ring_restore(void)
{
    if (machine_dsp())
        dsp_ring_load(machine_dsp(), &g_ring_keep);
}

void savestate_apu_queue_save(uint8_t out[APU_QUEUE_SNAPSHOT_BYTES])
{
    ApuQueueSnapshot snap;
    memset(&snap, 0, sizeof snap);
    if (g_snes && g_snes->apu)
        apu_queue_save(g_snes->apu, &snap);
    /* Writes only the struct's size; when the slot is larger, its tail keeps what the caller had
       there. */
    memcpy(out, &snap, sizeof snap);
}

void savestate_apu_queue_load(const uint8_t in[APU_QUEUE_SNAPSHOT_BYTES])
{
    ApuQueueSnapshot snap;
    memcpy(&snap, in, sizeof snap);
    if (g_snes && g_snes->apu)
        apu_queue_load(g_snes->apu, &snap);
}

void savestate_apu_pacing_get(uint64_t *io_at_tick, uint64_t *clock_at_tick)
{
    *io_at_tick = apu_pacing_touch();
    *clock_at_tick = apu_pacing_point();
}

void savestate_apu_pacing_set(uint64_t io_at_tick, uint64_t clock_at_tick)
{
    apu_set_pacing_touch(io_at_tick);
    apu_set_pacing_point(clock_at_tick);
}

void savestate_bridge_save(uint8_t out[BRIDGE_STATE_BYTES], uint8_t *interp_running)
{
    BridgeState st;
    interp_bridge_save(&st);
    memcpy(out, st.bytes, BRIDGE_STATE_BYTES);
    *interp_running = interp_bridge_inside() ? 1 : 0;
}

void savestate_bridge_load(const uint8_t in[BRIDGE_STATE_BYTES], uint8_t interp_running)
{
    BridgeState st;
    memcpy(st.bytes, in, BRIDGE_STATE_BYTES);
    interp_bridge_restore(&st);
    interp_bridge_set_inside(interp_running);
}

void savestate_ppu_host_save(uint8_t out[PPU_HOST_STATE_BYTES])
{
    PpuHostState st;
    /* Cleared first so that no stray stack bytes reach the block when there is no picture
       processor. */
    memset(&st, 0, sizeof st);
    if (g_snes && g_snes->ppu)
        ppu_host_state_save(g_snes->ppu, &st);
    memcpy(out, &st, sizeof st);
}

void savestate_ppu_host_load(const uint8_t in[PPU_HOST_STATE_BYTES])
{
    PpuHostState st;
    memcpy(&st, in, sizeof st);
    if (g_snes && g_snes->ppu)
        ppu_host_state_load(g_snes->ppu, &st);
}
