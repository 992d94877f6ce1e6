/* MSU-1: the streaming extension at $2000-$2007. A data file "<base>.msu"
 * read through a 32-bit seek register, and 44,100 Hz stereo tracks
 * "<base>-<n>.pcm" (optionally headed by "MSU1" and a loop point) mixed into
 * the host's output blocks. Switched on by ORVANE_MSU1. Register access runs
 * on the emulation thread and the mixer on the audio thread, both under the
 * emulation lock. Not part of save states.
 *
 * The machine owns the record (built and freed with it) and passes it to
 * every call; all calls do nothing, or read 0, for a null record. */
#ifndef ORVANE_CHIPS_MSU1_H
#define ORVANE_CHIPS_MSU1_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MSU1_BASE_MAX 1023
#define MSU1_NAME_BUFFER 1056
#define MSU1_CARRY_FRAMES 8
#define MSU1_TRACK_RATE 44100
/* Mixing buffer capacity, reserved at initialisation: a block asks for
 * about 735 track frames whatever the output rate, so this never needs to
 * grow on the audio thread. */
#define MSU1_MIX_CAPACITY 4096
#define MSU1_PACK_PREFIXES 16

/* Names track T of the pack: fills name (size bytes) and returns non-zero
 * when it produced one. */
typedef int (*Msu1TrackResolver)(void *context, const char *base, unsigned track, char *name, int size);

typedef struct Msu1State {
    uint8_t enabled;
    uint8_t waiting_for_rom;
    uint8_t has_base;
    char base[MSU1_BASE_MAX + 1];
    FILE *track;
    uint32_t loop_point;  /* frames */
    uint32_t data_start;  /* bytes: 8 after an "MSU1" header */
    uint8_t playing;
    uint8_t repeat;
    uint8_t track_missing;
    uint8_t volume;
    uint16_t track_number;
    FILE *data;
    uint8_t data_open_tried;
    uint8_t seek[4];
    /* survive initialisation */
    int16_t *mix;         /* frames of two samples */
    int32_t mix_capacity; /* frames */
    int32_t carry_count;
    double position;
    int16_t carry[MSU1_CARRY_FRAMES][2];
    Msu1TrackResolver resolver;
    void *resolver_context;
} Msu1State;

/* A record that is off (until msu1_init finds ORVANE_MSU1) with its mixing
 * buffer reserved; null when out of memory. Destroying closes its files and
 * frees it. */
Msu1State *msu1_create(void);
void msu1_destroy(Msu1State *msu);

/* Reads ORVANE_MSU1 and starts over (called when the machine is built and
 * when a GameInfo is installed on a built machine). */
void msu1_init(Msu1State *msu);
/* The ROM's path gives the base when ORVANE_MSU1 asked to wait for it. */
void msu1_set_rom_path(Msu1State *msu, const char *path);
int msu1_is_active(const Msu1State *msu);
uint8_t msu1_read(Msu1State *msu, uint16_t addr);
void msu1_write(Msu1State *msu, uint16_t addr, uint8_t value);
/* Adds the playing track to a stereo block at the host's output rate. */
void msu1_mix(Msu1State *msu, int16_t *block, int frames);
/* Narrows a folder base to its most common "<prefix>-<n>.pcm" prefix. */
void msu1_detect_pack(Msu1State *msu);
void msu1_set_track_resolver(Msu1State *msu, Msu1TrackResolver resolver, void *context);

/* Inside the unit. */
void msu1_open_track(Msu1State *msu, uint16_t track);
FILE *msu1_open_pcm(const char *name);
void msu1_close_files(Msu1State *msu);

#ifdef __cplusplus
}
#endif
#endif
