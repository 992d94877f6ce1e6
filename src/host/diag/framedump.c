/* Frame dumps for --framedump. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/hash/hash.h"
#include "core/state/le_bytes.h"
#include "host/diag/diag_bmp.h"
#include "host/diag/diag_machine.h"
#include "host/diag/framedump.h"
#include "platform/posix/env_switches.h"

/* All zero means off: in_range then refuses each frame, so the hook and the picture writers do
   nothing until framedump has run. */
static struct {
    int on;
    char folder[512];
    uint32_t start, end;
    int pixels;
} g_fd;

/* Null selects the live runtime's hook; a frame runner of another kind sets its own installer
   before framedump is called. */
static void (*g_install)(void (*hook)(uint32_t frame, uint8_t *wram));

void framedump_set_hook_installer(void (*install)(void (*hook)(uint32_t frame, uint8_t *wram))) { g_install = install; }

void framedump_reset_for_tests(void)
{
    memset(&g_fd, 0, sizeof g_fd);
    g_install = NULL;
}

/* Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so 0x10 is 16 and 010 is
   8. */
static uint32_t env_u32(const char *name, uint32_t fallback)
{
    const char *v = plat_env_switch(name);
    if (!v || !*v)
        return fallback;
    return (uint32_t)strtoul(v, NULL, 0);
}

/* The range, the folder and the on flag are set before the hook is installed, because the hook
   reads them at its first frame. A null folder changes nothing. */
void framedump(const char *folder)
{
    if (!folder)
        return;
    const char *pixels = plat_env_switch("ORVANE_FRAMEDUMP_PIXELS");
    g_fd.pixels = pixels && strcmp(pixels, "1") == 0;
    g_fd.start = env_u32("ORVANE_FRAMEDUMP_START", 0);
    g_fd.end = env_u32("ORVANE_FRAMEDUMP_END", 4294967295u);
    snprintf(g_fd.folder, sizeof g_fd.folder, "%s", folder);
    /* The result is not checked, since the folder may already exist. Only the last path component
       is created, so its parent has to be there. */
    if (g_fd.folder[0])
        mkdir(g_fd.folder, 0777);
    g_fd.on = 1;
    if (g_install)
        g_install(framedump_frame_hook);
    else
        diag_live_install_frame_hook(framedump_frame_hook);
    fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", g_fd.folder, g_fd.start, g_fd.end);
}

/* Both ends are included: 10 to 12 covers three frames. */
static int in_range(uint32_t frame) { return g_fd.on && frame >= g_fd.start && frame <= g_fd.end; }

void framedump_frame_hook(uint32_t frame, uint8_t *wram)
{
    if (!in_range(frame) || !wram)
        return;
    /* The folder holds at most 511 characters, so the longest file name still fits in 600. */
    char path[600];
    snprintf(path, sizeof path, "%s/frame_%06u.json", g_fd.folder, frame);
    FILE *f = fopen(path, "wb");
    if (f) {
        /* 131072 is the whole work RAM; the hook's pointer must cover that much for both the CRC
           and the binary file. */
        fprintf(f, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n", frame, 131072u,
                crc32_buffer(wram, 131072));
        fclose(f);
    }
    snprintf(path, sizeof path, "%s/frame_%06u_wram.bin", g_fd.folder, frame);
    f = fopen(path, "wb");
    if (f) {
        fwrite(wram, 1, 131072, f);
        fclose(f);
    }
}

void framedump_bmp(uint32_t frame, const uint32_t *pixels, uint32_t pitch, int width, int height)
{
    if (!g_fd.pixels || !in_range(frame) || !pixels)
        return;
    /* A pitch shorter than a row would mix pixels of neighbouring rows and read past the last one.
       The limit of 16384 keeps the picture at 2^30 bytes or less, within the header's 32-bit size. */
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || pitch < (uint32_t)width * 4u)
        return;
    char path[600];
    snprintf(path, sizeof path, "%s/frame_%06u.bmp", g_fd.folder, frame);
    bmp_write32_rows(path, pixels, pitch, width, height);
}

/* Stores each word low byte first on any host. A short write ends the file early, and nothing is
   reported to the caller. */
static void write_words(const char *path, const uint16_t *words, size_t count)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return;
    for (size_t i = 0; i < count; i++) {
        uint8_t b[2];
        le_put16(b, words[i]);
        if (fwrite(b, 1, 2, f) != 2)
            break;
    }
    fclose(f);
}

/* Needs the pixel switch and the video switch both set to exactly 1; the second is read again at
   each call. Each null argument leaves out only its own file, so the memories can be written
   without registers. */
void framedump_video_write(uint32_t frame, const DiagPpuRegs *r, const uint16_t *vram, const uint16_t *cgram)
{
    if (!g_fd.pixels || !in_range(frame))
        return;
    const char *video = plat_env_switch("ORVANE_FRAMEDUMP_VIDEO");
    if (!video || strcmp(video, "1") != 0)
        return;
    char path[600];
    if (vram) {
        snprintf(path, sizeof path, "%s/frame_%06u_vram.bin", g_fd.folder, frame);
        /* 32768 words make a file of 65536 bytes. */
        write_words(path, vram, 32768);
    }
    if (cgram) {
        snprintf(path, sizeof path, "%s/frame_%06u_cgram.bin", g_fd.folder, frame);
        write_words(path, cgram, 256);
    }
    if (!r)
        return;
    snprintf(path, sizeof path, "%s/frame_%06u_ppu.json", g_fd.folder, frame);
    FILE *f = fopen(path, "wb");
    if (!f)
        return;
    fprintf(f,
            "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],\"hscroll\":[%u,%u,%u,%u],"
            "\"vscroll\":[%u,%u,%u,%u],\"screen_enabled\":[%u,%u],\"screen_windowed\":[%u,%u],\"cgadsub\":%u,"
            "\"cgwsel\":%u,\"fixed_color\":%u,\"windowsel\":%u,\"window_positions\":[%u,%u,%u,%u]}\n",
            frame, r->bgmode, r->bg_tile_adr, r->bgsc[0], r->bgsc[1], r->bgsc[2], r->bgsc[3], r->hscroll[0],
            r->hscroll[1], r->hscroll[2], r->hscroll[3], r->vscroll[0], r->vscroll[1], r->vscroll[2], r->vscroll[3],
            r->tm, r->ts, r->tmw, r->tsw, r->cgadsub, r->cgwsel, r->fixed_color, r->windowsel, r->window[0],
            r->window[1], r->window[2], r->window[3]);
    fclose(f);
}

/* The registers are copied to the local record while the memories are read in place, so the
   picture processor must not run until this returns. */
void framedump_video(uint32_t frame, const struct PpuState *ppu)
{
    DiagPpuRegs regs;
    const uint16_t *vram = NULL, *cgram = NULL;
    if (!diag_live_video(ppu, &regs, &vram, &cgram))
        return;
    framedump_video_write(frame, &regs, vram, cgram);
}
