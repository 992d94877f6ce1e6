/* The pass code: a 22-byte record inside the game's save file ("KOVPASS",
 * a zero byte, version 1, twelve digits 1..8 and a check byte), or the
 * first line of a text file when the game keeps no save record. */
#include "launcher/passcode_file.h"
#include "launcher/model_internal.h"
#include "launcher/rom_select.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { RECORD_VERSION = 1, DIGITS_AT = 9, CHECK_AT = 21 };

static const char kMagic[8] = {'K', 'O', 'V', 'P', 'A', 'S', 'S', '\0'};

uint8_t pvs_passcode_check_byte(const uint8_t digits[PVS_PASSCODE_DIGITS])
{
    uint8_t h = (uint8_t)(0x9A ^ digits[0]);
    for (int i = 1; i < PVS_PASSCODE_DIGITS; i++)
        h = (uint8_t)((uint8_t)(h * 33u) ^ digits[i]);
    return h;
}

static void build_record(const uint8_t digits[PVS_PASSCODE_DIGITS], uint8_t out[PVS_PASSCODE_RECORD_SIZE])
{
    memcpy(out, kMagic, sizeof kMagic);
    out[8] = RECORD_VERSION;
    memcpy(out + DIGITS_AT, digits, PVS_PASSCODE_DIGITS);
    out[CHECK_AT] = pvs_passcode_check_byte(digits);
}

/* 1 when the record is whole and sound; digits then hold its code. */
static int parse_record(const uint8_t rec[PVS_PASSCODE_RECORD_SIZE], uint8_t digits[PVS_PASSCODE_DIGITS])
{
    if (memcmp(rec, kMagic, sizeof kMagic) != 0 || rec[8] != RECORD_VERSION)
        return 0;
    for (int i = 0; i < PVS_PASSCODE_DIGITS; i++) {
        digits[i] = rec[DIGITS_AT + i];
        if (digits[i] < 1 || digits[i] > 8)
            return 0;
    }
    return rec[CHECK_AT] == pvs_passcode_check_byte(digits);
}

static long record_offset(const LauncherModel *m)
{
    return m->passcode_offset > 0 ? m->passcode_offset : 0;
}

static void load_from_save(LauncherModel *m)
{
    FILE *f = plat_open_regular(m->passcode_save_path, NULL);
    if (!f)
        return;
    uint8_t rec[PVS_PASSCODE_RECORD_SIZE];
    uint8_t d[PVS_PASSCODE_DIGITS];
    int whole = fseek(f, record_offset(m), SEEK_SET) == 0 && fread(rec, 1, sizeof rec, f) == sizeof rec;
    fclose(f);
    if (!whole || !parse_record(rec, d))
        return;
    snprintf(m->passcode_text, sizeof m->passcode_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4],
             d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
}

static void load_from_text(LauncherModel *m)
{
    FILE *f = plat_open_regular(m->passcode_text_path, NULL);
    if (!f)
        return;
    char line[128];
    if (fgets(line, sizeof line, f)) {
        size_t n = strcspn(line, "\n");
        line[n] = '\0';
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'))
            line[--n] = '\0';
        pvs_copy_text(m->passcode_text, sizeof m->passcode_text, line);
    }
    fclose(f);
}

void pvs_passcode_load(LauncherModel *m)
{
    if (!m)
        return;
    m->passcode_text[0] = '\0';
    if (m->passcode_save_path && m->passcode_save_path[0])
        load_from_save(m);
    else if (m->passcode_text_path && m->passcode_text_path[0])
        load_from_text(m);
}

/* Twelve digits 1..8; blanks, tabs, line ends and "-" are skipped. */
static int parse_code(const char *text, uint8_t digits[PVS_PASSCODE_DIGITS])
{
    int n = 0;
    for (const char *p = text; *p; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '-')
            continue;
        if (*p < '1' || *p > '8' || n == PVS_PASSCODE_DIGITS)
            return 0;
        digits[n++] = (uint8_t)(*p - '0');
    }
    return n == PVS_PASSCODE_DIGITS;
}

static int save_text_file(const LauncherModel *m, const char *text)
{
    size_t n = strlen(text);
    char *bytes = malloc(n + 1);
    if (!bytes)
        return 0;
    memcpy(bytes, text, n);
    bytes[n] = '\n';
    int ok = plat_replace_file(m->passcode_text_path, bytes, n + 1);
    free(bytes);
    return ok;
}

/* The save's bytes now: an absent file is empty, an unreadable one fails. */
static int read_save(const char *path, uint8_t **data, size_t *size)
{
    *data = NULL;
    *size = 0;
    PlatOpenRefusal why = kPlatOpen_Ok;
    FILE *f = plat_open_regular(path, &why);
    if (!f)
        return why == kPlatOpen_Missing && errno == ENOENT;
    fclose(f);
    return pvs_read_file(path, data, size);
}

/* "<save>.bak" keeps the save as it was before the code is written in. */
static int keep_backup(const char *path)
{
    char backup[4096];
    int n = snprintf(backup, sizeof backup, "%s.bak", path);
    return n > 0 && (size_t)n < sizeof backup && plat_keep_copy(path, backup);
}

/* Writes the record into a copy of the save, grown with zero bytes to the
 * save's required size, and puts the copy in place; the save is never
 * edited where it lies, so a failure leaves it as it was. */
static int save_record(const LauncherModel *m, const uint8_t digits[PVS_PASSCODE_DIGITS])
{
    const char *path = m->passcode_save_path;
    uint8_t *old = NULL;
    size_t old_size = 0;
    if (!read_save(path, &old, &old_size))
        return 0;
    size_t offset = (size_t)record_offset(m);
    size_t size = m->passcode_save_size >= 1 ? (size_t)m->passcode_save_size : PVS_PASSCODE_DEFAULT_SAVE_SIZE;
    if (size < offset + PVS_PASSCODE_RECORD_SIZE)
        size = offset + PVS_PASSCODE_RECORD_SIZE;
    if (size < old_size)
        size = old_size;
    uint8_t *bytes = calloc(size, 1);
    int ok = bytes != NULL;
    if (ok) {
        if (old_size)
            memcpy(bytes, old, old_size);
        build_record(digits, bytes + offset);
        ok = (!old || keep_backup(path)) && plat_replace_file(path, bytes, size);
    }
    free(bytes);
    free(old);
    return ok;
}

int pvs_passcode_save(LauncherModel *m, const char *text)
{
    if (!m)
        return 0;
    const char *code = text ? text : "";
    int written = 0;
    if (!m->passcode_save_path || !m->passcode_save_path[0]) {
        if (!m->passcode_text_path || !m->passcode_text_path[0])
            return 0;
        written = save_text_file(m, code);
    } else {
        uint8_t digits[PVS_PASSCODE_DIGITS];
        if (!code[0] || !parse_code(code, digits))
            return 0;
        written = save_record(m, digits);
    }
    pvs_passcode_load(m);
    return written;
}
