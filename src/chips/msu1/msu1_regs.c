/* MSU-1 registers: status, the data port with its seek, the identity, the
 * track number, volume and control. */
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "chips/msu1/msu1.h"
#include "core/lock/emulation_lock.h"
#include "platform/posix/file_read.h"

#include <errno.h>
#include <sys/stat.h>

/* Handles the eight MSU-1 ports and opens and closes the files behind them. Writes to ports 0 to 3
   build a seek offset for the data file, which port 1 then reads byte by byte. Ports 4 and 5 form
   a track number; port 5 opens the track stopped, and port 7 starts it for the mixer, which uses
   the same file, position and carry-over. Reads and writes do nothing on an inactive record and
   otherwise hold the emulation lock while they work. */
static const char msu1_identity[6] = {'S', '-', 'M', 'S', 'U', '1'};

/* Problems of a pack are said once per run each: a missing track or data
 * file, a loop point past a track's end. */
static uint8_t g_warned_missing[65536 / 8], g_warned_loop[65536 / 8];
/* These marks belong to the process and not to a record, so msu1_init does not make a message
   appear again. */
static uint8_t g_warned_data;

static int first_time(uint8_t *bits, uint16_t track)
{
    /* One bit per track number: track 10 is bit 2 of byte 1. */
    uint8_t bit = (uint8_t)(1u << (track & 7u));
    if (bits[track >> 3] & bit)
        return 0;
    bits[track >> 3] |= bit;
    return 1;
}

/* Why a pack file cannot be used, in a few words. */
static const char *refusal_words(PlatOpenRefusal why, int err)
{
    switch (why) {
    case kPlatOpen_Missing: return "no such file";
    case kPlatOpen_Folder: return "it is a folder";
    case kPlatOpen_Special: return "it is not a regular file";
    default: return err ? strerror(err) : "it cannot be read";
    }
}

void msu1_close_files(Msu1State *m)
{
    if (m->track) {
        fclose(m->track);
        m->track = NULL;
    }
    if (m->data) {
        fclose(m->data);
        m->data = NULL;
    }
    /* Cleared along with the file, so the status port does not report a track that is gone. */
    m->playing = 0;
}

/* The data file is opened once, on first need, until the next start. */
static FILE *data_file(Msu1State *m)
{
    if (!m->data && !m->data_open_tried) {
        /* Set before the attempt, so a missing file is not looked up again on each read of the
           port. msu1_init clears it. */
        m->data_open_tried = 1;
        char name[MSU1_BASE_MAX + 8];
        /* The longest result is 1023 + 4 characters and a terminator, 1028 bytes in a buffer of
           1031. */
        snprintf(name, sizeof name, "%.1023s.msu", m->base);
        PlatOpenRefusal why = kPlatOpen_Ok;
        m->data = plat_open_regular(name, &why);
        if (!m->data && !g_warned_data) {
            g_warned_data = 1;
            fprintf(stderr, "[MSU-1] data file %s cannot be used (%s); the game reads zeros from it\n", name,
                    refusal_words(why, errno));
        }
    }
    return m->data;
}

/* Opens a ".pcm" name; when the exact name is missing, a file in the same
 * folder whose name differs only in the case of the extension. */
FILE *msu1_open_pcm(const char *name)
{
    /* Only a regular file is a track: a folder, or a FIFO that would block
     * the machine, counts as missing. */
    FILE *f = plat_open_regular(name, NULL);
    size_t n = strlen(name);
    /* Ends here with the opened file, or with null for a name without the extension, for which no
       folder search is made. */
    if (f || n < 4 || strcasecmp(name + n - 4, ".pcm") != 0)
        return f;
    const char *slash = strrchr(name, '/');
    size_t folder_len = slash ? (size_t)(slash - name) : 0;
    /* A file directly under the root has folder length 0, so one character is copied to get "/"; a
       name without a slash is looked up in ".". */
    char *folder = slash ? strndup(name, folder_len ? folder_len : 1) : strdup(".");
    const char *leaf = slash ? slash + 1 : name;
    size_t stem = strlen(leaf) - 4;
    DIR *dir = folder ? opendir(folder) : NULL;
    char *found = NULL;
    for (struct dirent *e; dir && !found && (e = readdir(dir)) != NULL;) {
        /* The stem must match exactly and only the extension may differ in case: "a-1.pcm" finds
           "a-1.PCM" but not "A-1.pcm". */
        if (strlen(e->d_name) == stem + 4 && strncmp(e->d_name, leaf, stem) == 0 &&
            strcasecmp(e->d_name + stem, ".pcm") == 0) {
            size_t len = folder_len + 1 + strlen(e->d_name) + 1;
            if ((found = malloc(len)) != NULL)
                snprintf(found, len, "%.*s%s%s", (int)folder_len, name, slash ? "/" : "", e->d_name);
        }
    }
    if (dir)
        closedir(dir);
    /* The match goes through the same check as the exact name, so a folder called "a-1.PCM" is
       refused too. */
    if (found)
        f = plat_open_regular(found, NULL);
    free(found);
    free(folder);
    return f;
}

static int track_name(const Msu1State *m, uint16_t track, char name[MSU1_NAME_BUFFER])
{
    if (m->resolver) {
        name[0] = '\0';
        if (!m->resolver(m->resolver_context, m->base, track, name, MSU1_NAME_BUFFER))
            return 0;
        /* A resolver's name counts only if it is not empty and ends within the buffer; otherwise
           the track is handled as one without a name. */
        return name[0] != '\0' && memchr(name, '\0', MSU1_NAME_BUFFER) != NULL;
    }
    snprintf(name, MSU1_NAME_BUFFER, "%.1023s-%u.pcm", m->base, (unsigned)track);
    return 1;
}

void msu1_open_track(Msu1State *m, uint16_t track)
{
    if (m->track) {
        fclose(m->track);
        m->track = NULL;
    }
    /* Reset before anything can fail, so a missing track leaves playback stopped with no position,
       loop point or carried frames from the track before. */
    m->playing = 0;
    m->position = 0.0;
    m->track_missing = 0;
    m->carry_count = 0;
    m->loop_point = m->data_start = 0;

    char name[MSU1_NAME_BUFFER];
    int named = track_name(m, track, name);
    struct stat st;
    m->track = named ? msu1_open_pcm(name) : NULL;
    /* An empty file counts as missing. st stays filled for the loop check further down. */
    if (m->track && (fstat(fileno(m->track), &st) != 0 || st.st_size == 0)) {
        fclose(m->track);
        m->track = NULL;
    }
    if (!m->track) {
        m->track_missing = 1;
        if (first_time(g_warned_missing, track)) {
            PlatOpenRefusal why = kPlatOpen_Ok;
            /* Opened again only to learn the reason. If this succeeds although no track is open,
               the file is reported as empty. */
            FILE *again = named ? plat_open_regular(name, &why) : NULL;
            if (again)
                fclose(again);
            fprintf(stderr, "[MSU-1] track %u: %s is missing (%s); the game hears no music there\n", (unsigned)track,
                    named ? name : "(no file named for it)",
                    !named ? "the pack names none" : again ? "it is empty" : refusal_words(why, errno));
        }
        return;
    }
    uint8_t head[8];
    /* The header is "MSU1" and a 32-bit little-endian loop point in frames: bytes 0, 16, 0, 0 mean
       frame 4096. After it the file stands at byte 8, on the first sample. */
    if (fread(head, 1, 8, m->track) == 8 && memcmp(head, "MSU1", 4) == 0) {
        m->data_start = 8;
        m->loop_point = (uint32_t)head[4] | (uint32_t)head[5] << 8 | (uint32_t)head[6] << 16 | (uint32_t)head[7] << 24;
        uint64_t frames = (uint64_t)(st.st_size - 8) / 4;
        /* A file of 4008 bytes holds 1000 frames, so loop point 999 passes and 1000 is reported.
           Loop point 0 is the plain start and brings no message. */
        if (m->loop_point >= frames && m->loop_point != 0 && first_time(g_warned_loop, track))
            fprintf(stderr,
                    "[MSU-1] track %u: %s loops back to frame %u, past its end (%llu frames); it stops at its end "
                    "instead of looping\n",
                    (unsigned)track, name, (unsigned)m->loop_point, (unsigned long long)frames);
    } else {
        /* Without a header the bytes just read are samples, and playback must begin with them. */
        rewind(m->track);
    }
}

uint8_t msu1_read(Msu1State *m, uint16_t addr)
{
    if (!msu1_is_active(m))
        return 0;
    emulation_lock();
    uint8_t value = 0;
    unsigned reg = addr & 7u;
    if (reg == 0) {
        /* Bit 0 is set on each read, 8 means missing, 16 playing and 32 repeating: a playing track
           with repeat on reads 1 + 16 + 32 = 49. */
        value = (uint8_t)(1 | (m->track_missing ? 8 : 0) | (m->playing ? 16 : 0) | (m->repeat ? 32 : 0));
    } else if (reg == 1) {
        FILE *f = data_file(m);
        int c = f ? fgetc(f) : EOF;
        /* Past the end, or without a data file, the port reads 0. */
        value = c == EOF ? 0 : (uint8_t)c;
    } else {
        /* Ports 2 to 7 map to the six identity characters; the array has no terminator and needs
           none. */
        value = (uint8_t)msu1_identity[reg - 2];
    }
    emulation_unlock();
    return value;
}

void msu1_write(Msu1State *m, uint16_t addr, uint8_t value)
{
    if (!msu1_is_active(m))
        return;
    emulation_lock();
    switch (addr & 7u) {
    case 0: case 1: case 2:
        /* Only stored: the file does not move until port 3 is written, so that byte has to come
           last. */
        m->seek[addr & 7u] = value;
        break;
    case 3: {
        m->seek[3] = value;
        FILE *f = data_file(m);
        if (f) {
            /* Lowest byte first: 0, 0, 1, 0 in ports 0 to 3 seek to byte 65536. */
            uint32_t offset = (uint32_t)m->seek[0] | (uint32_t)m->seek[1] << 8 | (uint32_t)m->seek[2] << 16 |
                              (uint32_t)m->seek[3] << 24;
            fseeko(f, (off_t)offset, SEEK_SET);
        }
        break;
    }
    case 4:
        /* Also clears the high byte, so the low byte must be written before port 5. */
        m->track_number = value;
        break;
    case 5:
        /* Track 300 is 0x2C to port 4 and then 1 to port 5: 256 + 44. */
        m->track_number = (uint16_t)(value * 256u + (m->track_number & 0xFFu));
        msu1_open_track(m, m->track_number);
        break;
    case 6:
        m->volume = value;
        break;
    default:
        /* Only port 7 gets here. Bit 1 is repeat and bit 0 is play, so 3 plays with repeat. */
        m->repeat = (value >> 1) & 1;
        /* Play is refused without an open track. Stopping leaves position and carry-over alone, so
           a later play goes on from the same place. */
        m->playing = (value & 1) && m->track && !m->track_missing;
        break;
    }
    emulation_unlock();
}
