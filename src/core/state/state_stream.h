/* The serialisation stream every serialiser writes, reads or counts through.
 * Serialisers see only `transfer` and `peek`; the rest belongs to the kind. */
#ifndef ORVANE_CORE_STATE_STREAM_H
#define ORVANE_CORE_STATE_STREAM_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StateStream StateStream;

typedef void (*StateTransferFn)(StateStream *s, void *bytes, uint64_t length);
typedef int (*StatePeekFn)(StateStream *s, uint64_t distance, void *dest, uint64_t length);

struct StateStream {
    StateTransferFn transfer; /* required */
    StatePeekFn peek;         /* null unless the stream reads from memory */
};

/* File writer: writes each transfer with one fwrite; a short write fails it. */
typedef struct StateStreamFile {
    StateStream base;
    FILE *file;
    uint8_t writing;
    uint8_t failed;
} StateStreamFile;

/* Memory stream: with a base, copies within capacity; without a base, a
 * writer only counts (the size counter) and a reader fails. */
typedef struct StateStreamBuffer {
    StateStream base;
    uint8_t *data;
    uint64_t capacity;
    uint64_t position;
    uint8_t writing;
    uint8_t failed;
} StateStreamBuffer;

void savestate_stream_file(StateStreamFile *s, FILE *f);
void savestate_stream_buffer(StateStreamBuffer *s, void *base, uint64_t capacity, int writing);
/* Skipping reader: moves the position over bytes that are there, copies nothing. */
void savestate_stream_skip(StateStreamBuffer *s, const void *base, uint64_t capacity);
int savestate_stream_peek(StateStream *s, uint64_t distance, void *dest, uint64_t length);

/* Serialiser helpers: move one little-endian value, whatever the host order. */
void state_u8(StateStream *s, uint8_t *v);
void state_u16(StateStream *s, uint16_t *v);
void state_u32(StateStream *s, uint32_t *v);
void state_u64(StateStream *s, uint64_t *v);
void state_i16(StateStream *s, int16_t *v);
void state_i32(StateStream *s, int32_t *v);
void state_f64(StateStream *s, double *v);
void state_bytes(StateStream *s, void *bytes, uint64_t length);
/* n (at most 64) reserved bytes: zeros when writing, ignored when reading. */
void state_pad(StateStream *s, unsigned n);
/* 1 when the stream reads into memory (the values just moved are loaded ones). */
int state_stream_is_reading(const StateStream *s);
/* 1 when a reading stream copies what it reads; 0 for the skipping reader,
 * through which the state reader checks a part before it loads it. */
int state_stream_copies(const StateStream *s);

#ifdef __cplusplus
}
#endif
#endif
