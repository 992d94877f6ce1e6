/* BMP pictures of frames and the ORVANE_FRAME_BMP frame pictures. */
#ifndef ORVANE_HOST_DIAG_DIAG_BMP_H
#define ORVANE_HOST_DIAG_DIAG_BMP_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BMP_HEAD_SIZE 54u

/* 32-bit top-down BMP from contiguous rows; an unopenable file is skipped.
 * Returns 0 when the whole file was written, -1 otherwise. */
int bmp_write32(const char *path, const uint32_t *pixels, int width, int height);
/* The same from rows pitch bytes apart. */
int bmp_write32_rows(const char *path, const uint32_t *pixels, uint32_t pitch, int width, int height);
/* 24-bit bottom-up BMP of width pixels per row starting left pixels into
 * each row of pitch bytes. Returns 0 when the whole file was written. */
int bmp_write24_rows(const char *path, const uint32_t *pixels, uint32_t pitch, int left, int width, int height);
int bmp_write24_stream(FILE *f, const uint32_t *pixels, uint32_t pitch, int left, int width, int height);

/* Copies the guest frame (contiguous rows of width pixels) into the
 * destination and writes the pictures that the ORVANE_FRAME_BMP switches
 * ask for. */
void framebmp_present(uint32_t *dest, uint32_t dest_pitch, const uint32_t *frame, int width, int height);
/* Forgets the switches read at the first call (tests). */
void framebmp_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
