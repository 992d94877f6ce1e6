/* A blank memory card of the disc console: block 0 holds the header frame,
 * fifteen free directory frames, twenty reserved frames with no broken
 * sector and a copy of the header in its last frame; blocks 1..15 are
 * erased (0xFF). */
#include "launcher/memcard_image.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum {
    FRAMES_PER_BLOCK = PVS_MEMCARD_BLOCK_SIZE / PVS_MEMCARD_FRAME_SIZE,
    DIRECTORY_FIRST = 1,
    DIRECTORY_LAST = 15,
    RESERVED_FIRST = 16,
    RESERVED_LAST = 35,
    HEADER_COPY = 63,
};

static void seal_frame(uint8_t *frame)
{
    uint8_t x = 0;
    for (int i = 0; i < PVS_MEMCARD_FRAME_SIZE - 1; i++)
        x ^= frame[i];
    frame[PVS_MEMCARD_FRAME_SIZE - 1] = x;
}

static uint8_t *frame_at(uint8_t *image, int n)
{
    return image + (size_t)n * PVS_MEMCARD_FRAME_SIZE;
}

void pvs_memcard_format(uint8_t *image)
{
    if (!image)
        return;
    memset(image, 0, PVS_MEMCARD_BLOCK_SIZE);
    memset(image + PVS_MEMCARD_BLOCK_SIZE, 0xFF, PVS_MEMCARD_IMAGE_SIZE - PVS_MEMCARD_BLOCK_SIZE);
    uint8_t *header = frame_at(image, 0);
    header[0] = 'M';
    header[1] = 'C';
    seal_frame(header);
    for (int n = DIRECTORY_FIRST; n <= DIRECTORY_LAST; n++) {
        uint8_t *f = frame_at(image, n);
        f[0] = 0xA0; /* block free */
        f[8] = 0xFF; /* no next block */
        f[9] = 0xFF;
        seal_frame(f);
    }
    for (int n = RESERVED_FIRST; n <= RESERVED_LAST; n++) {
        uint8_t *f = frame_at(image, n);
        memset(f, 0xFF, 4); /* no broken sector */
        f[8] = 0xFF;
        f[9] = 0xFF;
        seal_frame(f);
    }
    memcpy(frame_at(image, HEADER_COPY), header, PVS_MEMCARD_FRAME_SIZE);
}

/* Writes the whole image to a newly created file; 1 when every byte, the
 * flush and the close succeeded. */
static int write_new_file(int fd, const uint8_t *image)
{
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return 0;
    }
    int ok = fwrite(image, 1, PVS_MEMCARD_IMAGE_SIZE, f) == PVS_MEMCARD_IMAGE_SIZE;
    ok = fflush(f) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    return ok;
}

int pvs_memcard_write_blank(const char *path)
{
    if (!path || !path[0])
        return -1;
    uint8_t *image = malloc(PVS_MEMCARD_IMAGE_SIZE);
    if (!image)
        return -1;
    pvs_memcard_format(image);
    int result = -1;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (write_new_file(fd, image)) {
            result = 0;
        } else {
            /* A card cut short would read as corrupt and block every retry
             * on the same name. */
            int saved = errno;
            unlink(path);
            errno = saved;
        }
    }
    free(image);
    return result;
}
