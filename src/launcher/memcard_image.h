/* Blank memory-card images of the disc console: a formatted card of 16
 * blocks of 8 KiB, every block 64 frames of 128 bytes, each frame ending in
 * the XOR of its other bytes. */
#ifndef ORVANE_LAUNCHER_MEMCARD_IMAGE_H
#define ORVANE_LAUNCHER_MEMCARD_IMAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PVS_MEMCARD_IMAGE_SIZE = 131072,
    PVS_MEMCARD_FRAME_SIZE = 128,
    PVS_MEMCARD_BLOCK_SIZE = 8192,
};

/* Fills image (PVS_MEMCARD_IMAGE_SIZE bytes) with an empty formatted card. */
void pvs_memcard_format(uint8_t *image);
/* Writes a blank card to a new file; 0 = written, -1 = failed (an existing
 * file is left untouched, and a file that could not be written whole is
 * removed again). */
int pvs_memcard_write_blank(const char *path);

#ifdef __cplusplus
}
#endif
#endif
