/* The remembered-path files: rom.cfg, disc.cfg and bios.cfg hold one path
 * each (disc.cfg one per disc of a set), in the current folder, beside the
 * executable and beside the last job's output. */
#include "launcher/rom_select.h"

#include "launcher/model_internal.h"
#include "launcher/rom_select_internal.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* Keeps the last ROM, disc and BIOS paths in small text files and finds a usable one again at a
   later start. pvs_remember_paths writes the three files to up to three folders and then tells the
   host through one callback, while pvs_remember_verified_rom stores a single absolute ROM path
   under stricter conditions. pvs_load_remembered_rom tries several file names through
   pvs_cfg_read_path, which looks at the name as given and then beside the executable. Reading uses
   the first line only and accepts it only when it names a file that opens. */
enum { CFG_PATH_MAX = 1099, CFG_LINE_MAX = 1023, DISC_LIST_MAX = 4160 };

/* A regular file that opens (a FIFO or a device is never waited on). */
static int file_opens(const char *path) { return path && path[0] && plat_file_opens(path); }

/* A null or empty dir yields the bare name, which means the current folder. Returns 0 for a path
   that was cut or is longer than CFG_PATH_MAX. */
static int cfg_file_name(const char *dir, const char *name, char *out, size_t size)
{
    int n;
    if (!dir || !dir[0]) {
        n = snprintf(out, size, "%s", name);
    } else {
        char last = dir[strlen(dir) - 1];
        n = snprintf(out, size, "%s%s%s", dir, (last == '/' || last == '\\') ? "" : "/", name);
    }
    return n > 0 && n <= CFG_PATH_MAX && (size_t)n < size;
}

/* Writes value and a line end through a temporary file, or deletes the file
 * for an empty value. */
static void write_cfg(const char *dir, const char *name, const char *value)
{
    if (!name || !name[0])
        return;
    char path[CFG_PATH_MAX + 2];
    if (!cfg_file_name(dir, name, path, sizeof path))
        return;
    /* A file left in place would bring the old path back at the next start. */
    if (!value || !value[0]) {
        remove(path);
        return;
    }
    size_t n = strlen(value);
    /* The two extra bytes are the line end and the terminator, and only the line end is written: a
       5-character path allocates 7 bytes and writes 6. */
    char *text = (char *)malloc(n + 2);
    if (!text)
        return;
    memcpy(text, value, n);
    text[n] = '\n';
    text[n + 1] = '\0';
    plat_replace_file(path, text, n + 1);
    free(text);
}

void pvs_cfg_write_path(const char *dir, const char *name, const char *value)
{
    /* One line per file: a path with a line break would plant a second. */
    if (pvs_has_line_break(value)) {
        fprintf(stderr, "[launcher] path holds a line break; %s left unchanged\n", name ? name : "");
        return;
    }
    /* write_cfg does not look for line breaks itself, which is what lets write_all_three use it
       for a joined disc list. */
    write_cfg(dir, name, value);
}

/* The first line of the file, when it names a file that opens. */
static int read_cfg_line(const char *file, char *out, size_t size)
{
    FILE *f = plat_open_regular(file, NULL);
    if (!f)
        return 0;
    char line[CFG_LINE_MAX + 1];
    size_t n = fread(line, 1, CFG_LINE_MAX, f);
    fclose(f);
    line[n] = '\0';
    /* Cutting at either character handles both line-end styles, and a file without one. For a
       disc.cfg with several lines this leaves the first disc. */
    line[strcspn(line, "\r\n")] = '\0';
    /* Nothing is copied before this check, so out keeps its content on failure and the caller can
       try the next file. */
    if (!line[0] || !file_opens(line))
        return 0;
    pvs_copy_text(out, size, line);
    return 1;
}

static int is_bare_name(const char *name)
{
    if (strchr(name, '/') || strchr(name, '\\'))
        return 0;
    /* A drive prefix also ties a name to a place: "C:rom.cfg" is not bare, "rom.cfg" is. */
    return !(strlen(name) > 2 && name[1] == ':');
}

int pvs_cfg_read_path(const char *name, char *out, size_t size)
{
    if (!name || !name[0] || !out || size == 0)
        return 0;
    if (read_cfg_line(name, out, size))
        return 1;
    /* A name that carries a folder is looked up only as given, never joined to the executable's
       folder. */
    if (!is_bare_name(name))
        return 0;
    char dir[1024], file[CFG_PATH_MAX + 2];
    if (!pvs_exe_dir(dir, sizeof dir) || !cfg_file_name(dir, name, file, sizeof file))
        return 0;
    return read_cfg_line(file, out, size);
}

int pvs_load_remembered_rom(const LauncherHostConfig *host_config, const char *start_path, char *out, int size)
{
    /* A start path that opens takes precedence over anything remembered. */
    if (!out || size <= 0 || file_opens(start_path))
        return 0;
    const char *first = host_config && host_config->rom_cfg_name && host_config->rom_cfg_name[0]
                            ? host_config->rom_cfg_name
                            : "rom.cfg";
    const char *first_base = pvs_base_name(first);
    if (pvs_cfg_read_path(first, out, (size_t)size))
        return 1;
    /* The fallbacks are skipped when the host's own name already has that base name, ignoring
       case. */
    if (strcasecmp(first_base, "rom.cfg") != 0 && pvs_cfg_read_path("rom.cfg", out, (size_t)size))
        return 1;
    if (strcasecmp(first_base, "disc.cfg") != 0 && pvs_cfg_read_path("disc.cfg", out, (size_t)size))
        return 1;
    return 0;
}

/* A path set in disc_path wins over the one in the disc set. A disc with neither gives an empty
   string, so callers need no null check. */
static const char *disc_entry_path(const LauncherModel *m, int i)
{
    if (m->disc_path[i][0])
        return m->disc_path[i];
    return m->disc_set[i].path ? m->disc_set[i].path : "";
}

/* The disc.cfg text: every disc of a set of two or more, one per line
 * (returns 1); else the ROM path (returns 0). */
static int disc_list(LauncherModel *m, const char *rom, char *out, size_t size)
{
    /* The ROM path goes in first, so each early return below leaves a valid single-path text. */
    pvs_copy_text(out, size, rom);
    if (m->disc_count <= 1 || !m->disc_set || pvs_select_discs_found(m) <= 0)
        return 0;
    char list[DISC_LIST_MAX] = "";
    size_t used = 0;
    /* The cap of 8 matches the paths array in pvs_remember_paths. */
    int count = m->disc_count > 8 ? 8 : m->disc_count;
    for (int i = 0; i < count; i++) {
        const char *path = disc_entry_path(m, i);
        size_t n = strlen(path);
        /* The 2 covers the separator and the terminator. One path that does not fit or holds a
           line break gives up the whole list rather than storing part of it. */
        if (used + n + 2 >= sizeof list || pvs_has_line_break(path))
            return 0;
        /* The separator is written for an empty path too, so line numbers keep matching disc
           positions: "a", "" and "c" give "a", a blank line and "c". */
        if (i)
            list[used++] = '\n';
        memcpy(list + used, path, n);
        used += n;
        list[used] = '\0';
    }
    pvs_copy_text(out, size, list);
    return 1;
}

/* disc.cfg may hold the lines of a disc set, each checked when joined. */
static void write_all_three(const char *dir, const char *rom, const char *disc, int disc_joined, const char *bios)
{
    pvs_cfg_write_path(dir, "rom.cfg", rom);
    /* pvs_cfg_write_path would refuse the joined text because of its separators. */
    if (disc_joined)
        write_cfg(dir, "disc.cfg", disc);
    else
        pvs_cfg_write_path(dir, "disc.cfg", disc);
    pvs_cfg_write_path(dir, "bios.cfg", bios);
}

/* The folder part of the last job's output, when it has one. */
static int output_folder(const LauncherModel *m, char *out, size_t size)
{
    const char *base = pvs_base_name(m->output_path);
    /* The length includes the trailing separator: "out/game.bin" gives "out/". A bare file name
       gives 0, and the current folder is already covered by the caller's first write. */
    size_t n = (size_t)(base - m->output_path);
    if (n == 0 || n >= 1024 || n >= size)
        return 0;
    memcpy(out, m->output_path, n);
    out[n] = '\0';
    return 1;
}

void pvs_remember_paths(LauncherModel *m)
{
    if (!m)
        return;
    const char *rom = m->file_path[0] ? m->file_path : "";
    /* When no BIOS is offered or set, the empty value makes the write step delete bios.cfg. */
    const char *bios = m->bios_offered && m->prefs.bios_path[0] ? m->prefs.bios_path : "";
    char disc[DISC_LIST_MAX];
    int joined = disc_list(m, rom, disc, sizeof disc);
    /* A host that keeps the paths itself gets no files, but its callback below is still called. */
    if (!m->host_keeps_paths) {
        write_all_three(NULL, rom, disc, joined, bios);
        char dir[1024];
        if (pvs_exe_dir(dir, sizeof dir))
            write_all_three(dir, rom, disc, joined, bios);
        if (output_folder(m, dir, sizeof dir))
            write_all_three(dir, rom, disc, joined, bios);
    }
    /* Just one callback runs: the disc-set one for several discs when it exists, otherwise the
       plain one with the ROM path. */
    if (m->disc_count > 1 && m->disc_set && m->remember_disc_set_cb) {
        const char *paths[8];
        int count = m->disc_count > 8 ? 8 : m->disc_count;
        for (int i = 0; i < count; i++)
            paths[i] = disc_entry_path(m, i);
        m->remember_disc_set_cb(m->remember_paths_ctx, paths, count, bios);
    } else if (m->remember_paths_cb) {
        m->remember_paths_cb(m->remember_paths_ctx, rom, bios);
    }
}

static int verification_possible(const LauncherModel *m)
{
    return m->crc32_known || (m->sha256_digests && m->sha256_count > 0) || (m->sha1_hex_list && m->sha1_count > 0) ||
           pvs_has_supported_dump(m);
}

void pvs_remember_verified_rom(LauncherModel *m)
{
    /* Generated-code setups and disc games are not handled by this single-ROM record. */
    if (!m || m->codegen_offered || m->disc_count > 1 || (m->profile && m->profile->disc_based))
        return;
    if (!m->file_path[0] || !file_opens(m->file_path))
        return;
    /* An unverified ROM is remembered only when there is no checksum or supported dump to verify
       it against. */
    if (verification_possible(m) && (!m->file_chosen || m->verify_status != VERIFY_OK))
        return;
    char full[1024];
    /* A relative path would mean another file when read from a different current folder. The 1023
       limit is also the most that read_cfg_line reads back. */
    if (!desktop_absolute_path(m->file_path, full, sizeof full) || !full[0] || strlen(full) > 1023)
        return;
    const char *name = m->rom_cfg_name && m->rom_cfg_name[0] ? m->rom_cfg_name : "rom.cfg";
    pvs_cfg_write_path(NULL, name, full);
    char dir[1024];
    /* The copy beside the executable is made only for a bare name, as pvs_cfg_read_path searches
       there only for those. */
    if (is_bare_name(name) && pvs_exe_dir(dir, sizeof dir))
        pvs_cfg_write_path(dir, name, full);
}
