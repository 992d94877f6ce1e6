/* S-DSP output ring: 8,192 stereo frames, free-running indices. */
#include <string.h>

#include "chips/apu/dsp/dsp.h"
#include "core/diag/audio_log.h"

uint32_t dsp_ring_available(const DspState *dsp)
{
    /* The indices are never wrapped to the ring size, and unsigned subtraction stays right when
       they pass 2^32: write 5 and read $FFFFFFFE give 7. */
    return dsp ? dsp->ring_write - dsp->ring_read : 0;
}

DspFrame dsp_ring_peek(const DspState *dsp, uint32_t offset)
{
    DspFrame zero = {0, 0};
    if (!dsp)
        return zero;
    /* The mask works because the ring size is a power of two. The offset is not checked against
       the frames available. */
    return dsp->ring[(dsp->ring_read + offset) & (DSP_RING_FRAMES - 1)];
}

void dsp_ring_consume(DspState *dsp, uint32_t count)
{
    if (!dsp)
        return;
    uint32_t avail = dsp->ring_write - dsp->ring_read;
    /* Taking more than is there would move the read index past the write index, and the unsigned
       difference would become huge. */
    if (count > avail)
        count = avail;
    dsp->ring_read += count;
    audio_log_consumed_block(count, avail - count);
}

uint32_t dsp_ring_write_index(const DspState *dsp)
{
    return dsp ? dsp->ring_write : 0;
}

void dsp_ring_set_write_index(DspState *dsp, uint32_t value)
{
    if (!dsp)
        return;
    /* "before the read index" in free-running terms */
    if ((int32_t)(value - dsp->ring_read) < 0)
        value = dsp->ring_read;
    /* At most a full ring may be pending: with read 100, a value of 9000 becomes 8292. */
    if (value - dsp->ring_read > DSP_RING_FRAMES)
        value = dsp->ring_read + DSP_RING_FRAMES;
    dsp->ring_write = value;
}

void dsp_ring_save(const DspState *dsp, DspRingSnapshot *snap)
{
    if (!dsp || !snap)
        return;
    memcpy(snap->ring, dsp->ring, sizeof snap->ring);
    snap->write_index = dsp->ring_write;
    snap->read_index = dsp->ring_read;
}

void dsp_ring_load(DspState *dsp, const DspRingSnapshot *snap)
{
    if (!dsp || !snap)
        return;
    memcpy(dsp->ring, snap->ring, sizeof dsp->ring);
    dsp->ring_write = snap->write_index;
    dsp->ring_read = snap->read_index;
    /* Keeps the newest frames when a snapshot claims more than a full ring: write 10000 and read 0
       give read 1808. */
    if (dsp->ring_write - dsp->ring_read > DSP_RING_FRAMES)
        dsp->ring_read = dsp->ring_write - DSP_RING_FRAMES;
}
