/* The chips' firmware files: the owner's dump of a chip's on-board ROM,
 * named by an environment variable or found beside the executable. */
#ifndef ORVANE_CHIPS_FIRMWARE_FIRMWARE_FILE_H
#define ORVANE_CHIPS_FIRMWARE_FIRMWARE_FILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the firmware into out[size]: the file the environment variable
 * env_name names when it is set, else the first of names[count] beside the
 * executable that holds exactly size bytes. A file of another length is
 * reported on standard error as "[<tag>] <path> is not <what>" and passed
 * over; one that is not a readable regular file (never waited on) as
 * "[<tag>] <path> cannot be used: <why>", a missing one only when the
 * variable named it. 1 when out was filled. */
int chip_firmware_read(const char *env_name, const char *const *names, int count, uint8_t *out, size_t size,
                       const char *tag, const char *what);

#ifdef __cplusplus
}
#endif
#endif
