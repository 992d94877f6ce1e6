/* MSU-1 switch, base path and pack detection. */
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "chips/msu1/msu1.h"
#include "core/lock/emulation_lock.h"

/* Reads ORVANE_MSU1 and settles the base path from which data and track names are built. A keyword
   leaves the base empty until msu1_set_rom_path derives it from the ROM's path; other text becomes
   the base at once, and if it names a folder, msu1_detect_pack appends the track prefix found most
   often there. msu1_is_active needs both the switch and a base, so a record that waits for its ROM
   is still inactive. Settings change under the emulation lock, because the audio thread mixes from
   the same record. */
static int is_wait_keyword(const char *v)
{
    static const char *const words[] = {"1", "on", "auto", "true"};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
        if (strcasecmp(v, words[i]) == 0)
            return 1;
    return 0;
}

/* Takes text as the base; a text too long for it is refused, not cut. */
static int set_base(Msu1State *m, const char *text, size_t length, const char *what)
{
    /* The base array has room for 1023 characters and the terminator. On refusal the base and
       has_base stay as they were. */
    if (length > MSU1_BASE_MAX) {
        fprintf(stderr, "[MSU-1] %s is %zu characters long (at most %d); MSU-1 stays off\n", what, length,
                MSU1_BASE_MAX);
        return 0;
    }
    memcpy(m->base, text, length);
    m->base[length] = '\0';
    m->has_base = 1;
    return 1;
}

Msu1State *msu1_create(void)
{
    /* Zeroed memory is the off state: no files, no base, not enabled. */
    Msu1State *m = calloc(1, sizeof *m);
    if (!m)
        return NULL;
    m->volume = 255;
    /* 4096 frames of two 16-bit samples make 16384 bytes. */
    m->mix = malloc((size_t)MSU1_MIX_CAPACITY * 2 * sizeof(int16_t));
    if (!m->mix) {
        free(m);
        return NULL;
    }
    m->mix_capacity = MSU1_MIX_CAPACITY;
    return m;
}

void msu1_destroy(Msu1State *m)
{
    if (!m)
        return;
    emulation_lock();
    /* Closing needs the lock, but the record is freed after the lock is released, so the caller
       must have ended all other use of it by then. */
    msu1_close_files(m);
    emulation_unlock();
    free(m->mix);
    free(m);
}

void msu1_init(Msu1State *m)
{
    if (!m)
        return;
    emulation_lock();
    /* Comes first, so files of the previous base are closed and their pointers cleared before the
       new base is set. */
    msu1_close_files(m);
    m->enabled = m->waiting_for_rom = m->has_base = 0;
    m->base[0] = '\0';
    m->loop_point = m->data_start = 0;
    m->playing = m->repeat = m->track_missing = 0;
    m->track_number = 0;
    /* Lets the data file be tried again under the new base, even if the last attempt failed. */
    m->data_open_tried = 0;
    memset(m->seek, 0, sizeof m->seek);
    m->volume = 255;

    const char *v = getenv("ORVANE_MSU1");
    /* An unset or empty variable leaves MSU-1 off. */
    if (v && *v) {
        if (is_wait_keyword(v)) {
            m->enabled = 1;
            m->waiting_for_rom = 1;
        } else if (set_base(m, v, strlen(v), "ORVANE_MSU1")) {
            m->enabled = 1;
            msu1_detect_pack(m);
        }
        if (m->enabled) {
            printf("[MSU-1] enabled: base='%s'\n", m->base);
            fflush(stdout);
        }
    }
    emulation_unlock();
}

void msu1_set_rom_path(Msu1State *m, const char *path)
{
    if (!m)
        return;
    emulation_lock();
    /* Only the first usable path counts: once has_base is set, later paths are ignored until
       msu1_init runs again. */
    if (m->enabled && m->waiting_for_rom && !m->has_base && path && *path) {
        size_t length = strlen(path);
        const char *slash = NULL;
        for (const char *p = path; *p; p++)
            if (*p == '/' || *p == '\\')
                slash = p;
        /* Searched only from the last separator on, so a dot in a folder name is not taken for an
           extension: "/a.b/rom" stays whole, "/a.b/rom.sfc" loses ".sfc". */
        const char *dot = strrchr(slash ? slash : path, '.');
        if (dot)
            length = (size_t)(dot - path);
        set_base(m, path, length, "the ROM path");
    }
    emulation_unlock();
}

int msu1_is_active(const Msu1State *m)
{
    return m && m->enabled && m->has_base;
}

void msu1_set_track_resolver(Msu1State *m, Msu1TrackResolver resolver, void *context)
{
    if (!m)
        return;
    emulation_lock();
    m->resolver = resolver;
    m->resolver_context = context;
    emulation_unlock();
}

/* "<prefix>-<digits>.pcm" (extension in any case, at least seven
 * characters): the length of the prefix, or -1. */
static long track_prefix_length(const char *name)
{
    size_t n = strlen(name);
    if (n < 7 || strcasecmp(name + n - 4, ".pcm") != 0)
        return -1;
    size_t i = n - 4;
    if (name[i - 1] < '0' || name[i - 1] > '9')
        return -1;
    /* Walks back over the number: in "song-12.pcm" i goes from 7 to 5, the dash is at 4, and the
       result is 4, the length of "song". */
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9')
        i--;
    if (i == 0 || name[i - 1] != '-')
        return -1;
    /* May be 0, as for "-12.pcm", which is why failure is -1. */
    return (long)(i - 1);
}

static int compare_names(const void *a, const void *b)
{
    /* qsort passes pointers to the array elements, which are themselves pointers to the names. */
    return strcmp(*(char *const *)a, *(char *const *)b);
}

typedef struct PrefixCount {
    char *text;
    int count;
} PrefixCount;

/* Counts the track prefixes of a folder, in name order; only the first
 * sixteen distinct prefixes enter the table. */
static int count_prefixes(const char *folder, PrefixCount table[MSU1_PACK_PREFIXES])
{
    DIR *dir = opendir(folder);
    if (!dir)
        return 0;
    char **names = NULL;
    size_t used = 0, cap = 0;
    for (struct dirent *e; (e = readdir(dir)) != NULL;) {
        if (track_prefix_length(e->d_name) < 0)
            continue;
        if (used == cap) {
            size_t grown_cap = cap ? cap * 2 : 32;
            /* The result goes into a separate pointer, so when memory runs out the old list is
               still valid and the names gathered so far are counted. */
            char **grown = realloc(names, grown_cap * sizeof *names);
            if (!grown)
                break;
            names = grown;
            cap = grown_cap;
        }
        if (!(names[used] = strdup(e->d_name)))
            break;
        used++;
    }
    closedir(dir);
    /* readdir has no fixed order. Sorting makes both the prefixes that enter the table and the
       winner of a tie the same on each run. */
    if (used > 1) /* a folder without tracks has no list at all */
        qsort(names, used, sizeof *names, compare_names);
    int entries = 0;
    for (size_t i = 0; i < used; i++) {
        long plen = track_prefix_length(names[i]);
        /* Cuts the name down to its prefix in place, so the same string can serve as the table's
           text. */
        names[i][plen] = '\0';
        int found = 0;
        for (int k = 0; k < entries && !found; k++)
            if (strcmp(table[k].text, names[i]) == 0) {
                table[k].count++;
                found = 1;
            }
        if (!found && entries < MSU1_PACK_PREFIXES) {
            table[entries].text = names[i];
            table[entries].count = 1;
            names[i] = NULL; /* owned by the table now */
            entries++;
        }
        /* Frees names that were only counted or found no room; for one handed to the table this is
           free(NULL), which does nothing. */
        free(names[i]);
    }
    free(names);
    return entries;
}

void msu1_detect_pack(Msu1State *m)
{
    struct stat st;
    /* A base that is not an existing folder is already a file prefix and stays unchanged. */
    if (!m || !m->has_base || stat(m->base, &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    char folder[MSU1_BASE_MAX + 1];
    strcpy(folder, m->base);
    size_t n = strlen(folder);
    /* Strips trailing separators, so the join below adds exactly one. The root folder becomes
       empty, and "/" is then passed for it. */
    while (n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\'))
        folder[--n] = '\0';

    PrefixCount table[MSU1_PACK_PREFIXES];
    int entries = count_prefixes(n ? folder : "/", table);
    int best = -1;
    /* A later prefix must have strictly more tracks to win, so a tie goes to the first in name
       order. */
    for (int k = 0; k < entries; k++)
        if (best < 0 || table[k].count > table[best].count)
            best = k;
    if (best >= 0) {
        /* Folder, slash and prefix: "/m/pack" and "song" give 7 + 1 + 4 = 12, for the base
           "/m/pack/song". If it does not fit, the folder itself remains the base. */
        size_t length = n + 1 + strlen(table[best].text);
        if (length > MSU1_BASE_MAX) {
            fprintf(stderr, "[MSU-1] pack base %s/%s is too long (at most %d characters); not used\n", folder,
                    table[best].text, MSU1_BASE_MAX);
        } else {
            m->base[n] = '/';
            memcpy(m->base, folder, n);
            strcpy(m->base + n + 1, table[best].text);
            printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", m->base, table[best].count);
            fflush(stdout);
        }
    }
    /* The table owns its texts, and best points into it, so they are freed only after the base and
       the messages are done. */
    for (int k = 0; k < entries; k++)
        free(table[k].text);
}
