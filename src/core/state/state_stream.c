/*
 * Moves state through one transfer function pointer, so the same serialiser code can write a file,
 * fill or read a buffer, count bytes or check that they are there. An init function picks the kind
 * by setting that pointer, and later code recognises the kind by comparing it. Failure is sticky:
 * after the first one, transfers do nothing, so a serialiser can run to its end and the owner
 * checks failed once. Peeking neither moves the position nor sets failed.
 */
#include "core/state/state_stream.h"

#include <string.h>

static void file_transfer(StateStream *base, void *bytes, uint64_t length)
{
    /* The cast relies on base being the first member of the concrete stream; the other kinds do
       the same. */
    StateStreamFile *s = (StateStreamFile *)base;
    if (s->failed || length == 0)
        return;
    if (fwrite(bytes, 1, (size_t)length, s->file) != (size_t)length)
        s->failed = 1;
}

static void buffer_transfer(StateStream *base, void *bytes, uint64_t length)
{
    StateStreamBuffer *s = (StateStreamBuffer *)base;
    if (s->failed)
        return;
    /* Catches a sum that wraps, which would slip past the capacity test below: position 10 plus a
       length of 2^64 - 1 gives 9. */
    if (s->position + length < s->position) {
        s->failed = 1;
        return;
    }
    if (s->data) {
        /* The whole range is checked before copying, so a transfer that fails copies nothing and
           leaves the position alone. */
        if (s->position + length > s->capacity) {
            s->failed = 1;
            return;
        }
        if (length) {
            if (s->writing)
                memcpy(s->data + s->position, bytes, (size_t)length);
            else
                memcpy(bytes, s->data + s->position, (size_t)length);
        }
    } else if (!s->writing) {
        /* With no base a writer falls through and just counts, whatever its capacity, but a reader
           has nothing to read. */
        s->failed = 1;
        return;
    }
    s->position += length;
}

static void skip_transfer(StateStream *base, void *bytes, uint64_t length)
{
    (void)bytes;
    StateStreamBuffer *s = (StateStreamBuffer *)base;
    if (s->failed)
        return;
    /* Subtracting after the first test cannot wrap. With capacity 100 and position 96, a length of
       8 fails because 4 bytes remain. */
    if (s->position <= s->capacity && s->capacity - s->position >= length)
        s->position += length;
    else
        s->failed = 1;
}

int savestate_stream_peek(StateStream *base, uint64_t distance, void *dest, uint64_t length)
{
    /* Only these two kinds are a StateStreamBuffer, so this must come before the cast; a file
       stream gets 0. */
    if (base->transfer != buffer_transfer && base->transfer != skip_transfer)
        return 0;
    StateStreamBuffer *s = (StateStreamBuffer *)base;
    if (s->writing || s->failed || !s->data || s->position > s->capacity)
        return 0;
    uint64_t remain = s->capacity - s->position;
    /* Testing distance first keeps the subtraction from wrapping. With 10 bytes remaining and
       distance 4, a length of 6 passes and 7 is refused. */
    if (distance > remain || length > remain - distance)
        return 0;
    if (length)
        memcpy(dest, s->data + s->position + distance, (size_t)length);
    return 1;
}

void savestate_stream_file(StateStreamFile *s, FILE *f)
{
    memset(s, 0, sizeof *s);
    s->base.transfer = file_transfer;
    s->base.peek = NULL;
    s->file = f;
    s->writing = 1;
}

void savestate_stream_buffer(StateStreamBuffer *s, void *base, uint64_t capacity, int writing)
{
    memset(s, 0, sizeof *s);
    s->base.transfer = buffer_transfer;
    /* Writers get no peek, so a serialiser must test the pointer before calling it. */
    s->base.peek = writing ? NULL : savestate_stream_peek;
    s->data = (uint8_t *)base;
    s->capacity = capacity;
    s->writing = writing ? 1 : 0;
}

void savestate_stream_skip(StateStreamBuffer *s, const void *base, uint64_t capacity)
{
    memset(s, 0, sizeof *s);
    s->base.transfer = skip_transfer;
    s->base.peek = savestate_stream_peek;
    /* The cast drops const, but a skipping stream only uses data as the source of a peek. */
    s->data = (uint8_t *)base;
    s->capacity = capacity;
    s->writing = 0;
}

int state_stream_is_reading(const StateStream *base)
{
    /* The skipping reader counts as reading too; state_stream_copies tells it apart. */
    if (base->transfer == buffer_transfer || base->transfer == skip_transfer)
        return !((const StateStreamBuffer *)base)->writing;
    return 0;
}

int state_stream_copies(const StateStream *base)
{
    return base->transfer == buffer_transfer && !((const StateStreamBuffer *)base)->writing;
}

/* Values travel little-endian. A reader leaves the value untouched when the
 * stream fails (the bytes are zero-initialised and only used on success). */
#define STATE_LE(name, type, n)                                  \
    void name(StateStream *s, type *v)                           \
    {                                                            \
        uint8_t b[n];                                            \
        uint64_t u = 0;                                          \
        memcpy(&u, v, sizeof(type));                             \
        for (int i = 0; i < n; i++)                              \
            b[i] = (uint8_t)(u >> (8 * i));                      \
        s->transfer(s, b, n);                                    \
        if (state_stream_is_reading(s)) {                        \
            u = 0;                                               \
            for (int i = 0; i < n; i++)                          \
                u |= (uint64_t)b[i] << (8 * i);                  \
            memcpy(v, &u, sizeof(type));                         \
        }                                                        \
    }

/* The buffer is filled from the current value before the transfer. If a read fails or only skips,
   those bytes are decoded again and the value comes back unchanged. */
STATE_LE(state_u8, uint8_t, 1)
STATE_LE(state_u16, uint16_t, 2)
STATE_LE(state_u32, uint32_t, 4)
STATE_LE(state_u64, uint64_t, 8)
STATE_LE(state_i16, int16_t, 2)
STATE_LE(state_i32, int32_t, 4)
STATE_LE(state_f64, double, 8)

void state_bytes(StateStream *s, void *bytes, uint64_t length)
{
    s->transfer(s, bytes, length);
}

void state_pad(StateStream *s, unsigned n)
{
    uint8_t zero[64] = {0};
    /* A reader's bytes land in this local array and are lost. An n above 64 is cut to 64, so
       larger gaps need several calls. */
    s->transfer(s, zero, n < sizeof zero ? n : sizeof zero);
}
