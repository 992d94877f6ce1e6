/* The state-dump file set. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/diag/audio_log.h"
#include "core/state/le_bytes.h"
#include "host/diag/diag_bmp.h"
#include "host/diag/state_dump.h"

/* Joins the parts into the caller's path buffer: "out", "a" and ".wram.bin" give out/a.wram.bin,
   and an empty folder gives a path relative to the current one. folder must not be null;
   state_dump_write sees to that. A failed open is reported here, so callers only handle the null
   result. */
static FILE *open_part(const char *folder, const char *name, const char *suffix, char *path, size_t size)
{
    snprintf(path, size, "%s%s%s%s", folder, folder[0] ? "/" : "", name, suffix);
    FILE *f = fopen(path, "wb");
    if (!f)
        fprintf(stderr, "state_dump: cannot open '%s'\n", path);
    return f;
}

/* Closes f; returns 0 when everything written and the close succeeded. */
static int close_part(FILE *f, int ok)
{
    if (fclose(f) != 0)
        ok = 0;
    return ok ? 0 : -1;
}

static int write_bytes_file(const char *folder, const char *name, const char *suffix, const void *data,
                            size_t len)
{
    char path[1100];
    FILE *f = open_part(folder, name, suffix, path, sizeof path);
    if (!f)
        return -1;
    return close_part(f, fwrite(data, 1, len, f) == len);
}

/* Converts the whole array before writing, low byte first, so 0x1234 is stored as 34 12 on any
   host. */
static int write_words_file(const char *folder, const char *name, const char *suffix, const uint16_t *words,
                            size_t count)
{
    uint8_t *bytes = malloc(count * 2);
    if (!bytes)
        return -1;
    for (size_t i = 0; i < count; i++)
        le_put16(bytes + i * 2, words[i]);
    int rc = write_bytes_file(folder, name, suffix, bytes, count * 2);
    free(bytes);
    return rc;
}

/* Writes the 256 picture columns twice, as raw four-byte pixels from the top row down and as a
   24-bit BMP. If the raw file fails, the BMP is still tried, and either failure gives -1. */
static int write_fb(const char *folder, const char *name, const StateDumpInput *in)
{
    char path[1100];
    int rc = 0;
    FILE *f = open_part(folder, name, ".fb.bgrx", path, sizeof path);
    if (f) {
        uint8_t row[1024];
        int ok = 1;
        for (int y = 0; ok && y < in->height; y++) {
            /* Steps down by bytes, then skips the left margin in pixels, so the widescreen columns
               stay out of the picture. */
            const uint32_t *src = (const uint32_t *)((const uint8_t *)in->fb + (size_t)y * in->pitch) + in->left_margin;
            for (int x = 0; x < 256; x++)
                le_put32(row + x * 4, src[x]);
            ok = fwrite(row, 1, sizeof row, f) == sizeof row;
        }
        if (close_part(f, ok) != 0)
            rc = -1;
    } else {
        rc = -1;
    }
    f = open_part(folder, name, ".fb.bmp", path, sizeof path);
    if (!f)
        return -1;
    int ok = bmp_write24_stream(f, in->fb, in->pitch, in->left_margin, 256, in->height) == 0;
    if (close_part(f, ok) != 0)
        rc = -1;
    return rc;
}

/* Appends formatted text to a bounded buffer. */
typedef struct TextOut {
    char *buf;
    int size;
    /* The length the text would have in full, which can exceed size. */
    int len;
} TextOut;

/* Adds the length vsnprintf wanted, not what it stored. With size 10 and len 8, five more
   characters store one and the terminator and set len to 13. From then on there is no room, and
   further calls only measure, so the buffer is never overrun. */
static void put(TextOut *t, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void put(TextOut *t, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int room = t->size - t->len;
    int n = vsnprintf(room > 0 ? t->buf + t->len : NULL, room > 0 ? (size_t)room : 0, fmt, ap);
    va_end(ap);
    if (n > 0)
        t->len += n;
}

/* Returns the full length of the text even when it did not fit, so a result of size or more means
   it was cut. Without a picture processor it returns 0 and leaves an empty string, and the DMA
   channels are left out too. */
int state_dump_regs_json(const StateDumpInput *in, char *out, int size)
{
    TextOut t = {out, size, 0};
    if (size > 0)
        out[0] = '\0';
    if (!in->has_ppu)
        return 0;
    const DiagPpuRegs *r = &in->regs;
    put(&t, "{\n  \"frame\": %u,\n", in->frame);
    put(&t, "  \"inidisp\": %u, \"obsel\": %u, \"bgmode\": %u, \"mosaic\": %u,\n", r->inidisp, r->obsel, r->bgmode,
        r->mosaic);
    put(&t, "  \"bgsc\": [%u, %u, %u, %u], \"bg_tile_adr\": %u,\n", r->bgsc[0], r->bgsc[1], r->bgsc[2], r->bgsc[3],
        r->bg_tile_adr);
    put(&t, "  \"hscroll\": [%u, %u, %u, %u], \"vscroll\": [%u, %u, %u, %u],\n", r->hscroll[0], r->hscroll[1],
        r->hscroll[2], r->hscroll[3], r->vscroll[0], r->vscroll[1], r->vscroll[2], r->vscroll[3]);
    put(&t, "  \"m7sel\": %u, \"setini\": %u, \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n", r->m7sel,
        r->setini, r->m7matrix[0], r->m7matrix[1], r->m7matrix[2], r->m7matrix[3], r->m7matrix[4], r->m7matrix[5],
        r->m7matrix[6], r->m7matrix[7]);
    put(&t, "  \"fixed_color\": %u, \"windowsel\": %u, \"wbgobjlog\": %u,\n", r->fixed_color, r->windowsel,
        r->wbgobjlog);
    put(&t, "  \"window\": [%u, %u, %u, %u],\n", r->window[0], r->window[1], r->window[2], r->window[3]);
    put(&t, "  \"tm\": %u, \"ts\": %u, \"tmw\": %u, \"tsw\": %u,\n", r->tm, r->ts, r->tmw, r->tsw);
    put(&t, "  \"cgwsel\": %u, \"cgadsub\": %u,\n", r->cgwsel, r->cgadsub);
    put(&t, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", in->hdmaen_last);
    for (int ch = 0; ch < 8; ch++) {
        const DiagDmaChannel *c = &in->dma[ch];
        /* The last channel gets no comma, because JSON does not allow one before the closing
           bracket. */
        put(&t,
            "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, \"aBank\": %u, \"aAdr\": "
            "%u, \"indBank\": %u, \"size\": %u, \"hdmaActive\": %d}%s\n",
            ch, c->mode, c->indirect, c->from_b, c->b_addr, c->a_bank, c->a_addr, c->ind_bank, c->size,
            c->hdma_active, ch < 7 ? "," : "");
    }
    put(&t, "  ]\n}\n");
    return t.len;
}

static const char *ppu_source_name(uint8_t s)
{
    switch (s) {
    case 0: return "cpu";
    case 1: return "dma";
    case 2: return "hdma";
    case 3: return "replay";
    /* An unknown source is still listed, with a mark instead of a name. */
    default: return "?";
    }
}

/* Has no result: a failed open is only printed. With len 0 it creates an empty file and does not
   touch text, which may then be null. */
static void write_text_file(const char *folder, const char *name, const char *suffix, const char *text, int len)
{
    char path[1100];
    FILE *f = open_part(folder, name, suffix, path, sizeof path);
    if (!f)
        return;
    if (len > 0)
        fwrite(text, 1, (size_t)len, f);
    fclose(f);
}

/* The heading is written before the events are fetched, so a failed allocation leaves a file with
   the heading alone and returns -1. */
static int write_apu_tsv(const char *folder, const char *name)
{
    char path[1100];
    FILE *f = open_part(folder, name, ".apu.tsv", path, sizeof path);
    if (!f)
        return -1;
    int ok = fputs("# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n", f) >= 0;
    AudioPortEvent *events = malloc(AUDIO_LOG_RING * sizeof *events);
    if (!events) {
        fprintf(stderr, "state_dump: cannot allocate audio-port snapshot\n");
        ok = 0;
    } else {
        /* The array has room for AUDIO_LOG_RING events, the same limit that is passed to the
           reader. */
        int n = audio_log_read_events(0, (int)AUDIO_LOG_RING, events, NULL, NULL);
        for (int i = 0; ok && i < n; i++) {
            const AudioPortEvent *e = &events[i];
            ok = fprintf(f, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", e->frame, e->scanline, e->hclock,
                         audio_log_event_name(e->event), e->port, e->value, (unsigned long long)e->sample) > 0;
        }
        free(events);
    }
    return close_part(f, ok);
}

/* Carries on after a failure so that one bad file does not cost the others. The result is -1 when
   the frame buffer, a memory image or the APU events could not be written. Missing work RAM counts
   as a failure, while a missing frame buffer, picture processor or battery RAM just leaves its
   files out. Trouble with the register, table and summary files does not change the result. */
int state_dump_write(const char *folder, const char *name, const StateDumpInput *in)
{
    if (!folder)
        folder = "";
    char path[1100];
    int rc = 0;
    /* 1. Frame buffer. */
    if (in->fb && in->height > 0 && write_fb(folder, name, in) != 0)
        rc = -1;
    /* 2. Work RAM. */
    if (!in->wram || write_bytes_file(folder, name, ".wram.bin", in->wram, 0x20000) != 0)
        rc = -1;
    /* 3. Video memories. */
    if (in->has_ppu) {
        if (!in->vram || write_words_file(folder, name, ".vram.bin", in->vram, 32768) != 0)
            rc = -1;
        if (!in->cgram || write_words_file(folder, name, ".cgram.bin", in->cgram, 256) != 0)
            rc = -1;
        FILE *f = open_part(folder, name, ".oam.bin", path, sizeof path);
        /* The file is opened before the pointers are checked, so it has to be closed on this path
           when only a table is missing. */
        if (!f || !in->oam_low || !in->oam_high) {
            if (f)
                fclose(f);
            rc = -1;
        } else {
            /* The 512-byte low table and the 32-byte high table follow each other in one file of
               544 bytes. */
            int ok = fwrite(in->oam_low, 1, 512, f) == 512 && fwrite(in->oam_high, 1, 32, f) == 32;
            if (close_part(f, ok) != 0)
                rc = -1;
        }
    }
    /* 4. Battery RAM. */
    if (in->sram && in->sram_size > 0 && write_bytes_file(folder, name, ".sram.bin", in->sram, in->sram_size) != 0)
        rc = -1;
    /* 5. Registers. */
    {
        char *text = malloc(8192);
        int len = text ? state_dump_regs_json(in, text, 8192) : 0;
        /* A length of 8192 or more means the text was cut; the buffer then holds 8191 characters
           and the terminator, which is not written. */
        write_text_file(folder, name, ".regs.json", text, len < 8192 ? len : 8191);
        free(text);
    }
    /* 6. Picture-processor register writes. */
    FILE *f = open_part(folder, name, ".ppuw.tsv", path, sizeof path);
    if (f) {
        fprintf(f, "# frame\tline\taddr\tvalue\tsource%s\n",
                in->ppu_log_truncated ? "\t(ring evicted part of this frame)" : "");
        /* Caps the count at the size of the buffer that diag_live_state allocates. */
        int n = in->ppu_write_count < DIAG_PPU_WRITES_MAX ? in->ppu_write_count : DIAG_PPU_WRITES_MAX;
        for (int i = 0; in->ppu_writes && i < n; i++) {
            const DiagPpuWrite *w = &in->ppu_writes[i];
            fprintf(f, "%u\t%d\t%04X\t%02X\t%s\n", w->frame, w->line, w->reg, w->value, ppu_source_name(w->source));
        }
        fclose(f);
    }
    /* 7. DMA events: the head only. */
    f = open_part(folder, name, ".dma.tsv", path, sizeof path);
    if (f) {
        fprintf(f, "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize%s\n", "");
        fclose(f);
    }
    /* 8. SuperFX runs. */
    if (in->has_gsu) {
        f = open_part(folder, name, ".gsu.tsv", path, sizeof path);
        if (f) {
            fputs("# start_master\tstop_master\tclocks\tpc24\n", f);
            int n = in->gsu_run_count < DIAG_GSU_RUNS_MAX ? in->gsu_run_count : DIAG_GSU_RUNS_MAX;
            for (int i = 0; in->gsu_runs && i < n; i++) {
                const DiagGsuRun *g = &in->gsu_runs[i];
                /* A stop clock of 0 marks a run that has not ended and gives -1; a run from 1000
                   to 1600 gives 600. */
                long long clocks = g->stop ? (long long)(g->stop - g->start) : -1;
                fprintf(f, "%llu\t%llu\t%lld\t%06X\n", (unsigned long long)g->start, (unsigned long long)g->stop,
                        clocks, g->pc24 & 0xFFFFFFu);
            }
            fclose(f);
        }
    }
    /* 9. APU-port events. */
    if (write_apu_tsv(folder, name) != 0)
        rc = -1;
    /* 10. Summary. */
    f = open_part(folder, name, ".info.json", path, sizeof path);
    if (f) {
        /* The height is given as 0 when no frame buffer was passed, which tells a reader that
           there are no picture files. */
        fprintf(f,
                "{\"frame\": %u, \"fb_width\": 256, \"fb_height\": %d, \"pixel_format\": \"BGRX8888\", \"source\": "
                "\"orvane\", \"layer_mask\": %u, \"sram_size\": %u, \"master_clock\": %llu, \"vpos\": %u, \"hpos\": "
                "%u}\n",
                in->frame, in->fb ? (in->height > 0 ? in->height : 0) : 0, in->layer_mask, in->sram_size,
                (unsigned long long)in->master_clock, in->vpos, in->hpos);
        fclose(f);
    }
    return rc;
}

/* Dumps the live machine together with a picture supplied by the caller. The record is zeroed and
   given its frame number before diag_live_state, which relies on both. The picture fields are set
   afterwards, and a null fb gets height 0 so that its files are skipped. */
int state_dump(const char *folder, const char *name, const uint32_t *fb, uint32_t pitch, int left_margin,
               int height, uint32_t frame)
{
    StateDumpInput in;
    memset(&in, 0, sizeof in);
    in.frame = frame;
    diag_live_state(&in);
    in.fb = fb;
    in.pitch = pitch;
    in.left_margin = left_margin < 0 ? 0 : left_margin;
    in.height = fb ? height : 0;
    return state_dump_write(folder, name, &in);
}
