/* Per-frame dumps for --framedump: work RAM and its CRC every guest frame,
 * and optionally the presented picture and the video memories. */
#ifndef ORVANE_HOST_DIAG_FRAMEDUMP_H
#define ORVANE_HOST_DIAG_FRAMEDUMP_H

#include <stdint.h>

#include "host/diag/state_dump.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PpuState;

/* Set-up for the folder: reads the switches, creates the folder, installs
 * the per-frame hook. */
void framedump(const char *folder);
/* Per guest frame: "frame_%06u.json" and "frame_%06u_wram.bin". */
void framedump_frame_hook(uint32_t frame, uint8_t *wram);
/* Per presented frame (the frame number minus 1, at least 0). */
void framedump_bmp(uint32_t frame, const uint32_t *pixels, uint32_t pitch, int width, int height);
void framedump_video(uint32_t frame, const struct PpuState *ppu);
/* The video files from plain values. */
void framedump_video_write(uint32_t frame, const DiagPpuRegs *regs, const uint16_t *vram, const uint16_t *cgram);
/* Installs the per-frame hook in the frame runner (live: the runtime). */
void framedump_set_hook_installer(void (*install)(void (*hook)(uint32_t frame, uint8_t *wram)));
void framedump_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
