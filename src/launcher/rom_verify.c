/* Verifying a chosen file's contents: the header skip, the three digests,
 * the known-dump match, the archive test and the verdict text. */
#include "launcher/rom_select.h"

#include "core/build/machine_build.h"
#include "launcher/launcher_hash.h"
#include "launcher/model_internal.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

enum { NEEDS_TEXT_SIZE = 640 };

/* Null and empty both mean that a field was not given. */
static int has_text(const char *s)
{
    return s && s[0];
}

/* verify_contents uses this to tell a wrong file from a title that has nothing to compare with. */
int pvs_has_supported_dump(const LauncherModel *m)
{
    if (!m || !m->known_dumps)
        return 0;
    for (int i = 0; i < m->known_dump_count; i++)
        if (m->known_dumps[i].supported)
            return 1;
    return 0;
}

/* Appends formatted text, cut at the buffer's end. */
static void append(char *out, size_t size, const char *fmt, const char *arg)
{
    /* out must already be a terminated string, and fmt must take exactly one string argument. */
    size_t used = strlen(out);
    if (used + 1 >= size)
        return;
    snprintf(out + used, size - used, fmt, arg);
}

/* Builds the phrase that follows "needs" in the verdict. Supported table rows come first, joined
   by " or "; only without such a row does it fall back to the build's own digests. With neither,
   the text is empty. */
void pvs_needs_text(const LauncherModel *m, char *out, size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    if (!m)
        return;
    int written = 0;
    for (int i = 0; m->known_dumps && i < m->known_dump_count; i++) {
        const KnownDump *d = &m->known_dumps[i];
        if (!d->supported)
            continue;
        /* Zero for the first row, so " or " lands only between rows. */
        if (written++)
            append(out, size, "%s", " or ");
        append(out, size, "%s", has_text(d->name) ? d->name : "the supported ROM");
        /* One digest per row is enough to identify it, and SHA-256 is preferred to SHA-1, and
           SHA-1 to CRC32. */
        if (has_text(d->sha256_hex))
            append(out, size, " (SHA-256 %s)", d->sha256_hex);
        else if (has_text(d->sha1_hex))
            append(out, size, " (SHA-1 %s)", d->sha1_hex);
        else if (has_text(d->crc32_hex))
            append(out, size, " (CRC32 %s)", d->crc32_hex);
    }
    if (written)
        return;
    /* Only the first digest of the list is named, even when the build accepts several. */
    if (m->sha256_digests && m->sha256_count > 0) {
        char hex[65];
        /* Each call writes two digits and a terminator that the next call overwrites; the last
           terminator lands at hex[64]. */
        for (int i = 0; i < 32; i++)
            snprintf(hex + 2 * i, 3, "%02x", m->sha256_digests[i]);
        snprintf(out, size, "the ROM it was built from (SHA-256 %s)", hex);
    } else if (m->sha1_hex_list && m->sha1_count > 0) {
        snprintf(out, size, "the ROM it was built from (SHA-1 %s)", m->sha1_hex_list[0] ? m->sha1_hex_list[0] : "");
    } else if (m->crc32_known) {
        snprintf(out, size, "the ROM it was built from (CRC32 %08X)", (unsigned)m->expected_crc32);
    }
}

/* A copier header of 512 bytes, or an iNES header of 16. */
static size_t header_skip(const uint8_t *data, size_t size)
{
    /* Asking for more than 16 bytes covers the four compared here and leaves at least one byte
       after the header. */
    if (size > 16 && memcmp(data, "NES\x1a", 4) == 0)
        return 16;
    /* A 524800-byte file is 512 * 1024 + 512, so 512 bytes are skipped; a 524288-byte one has no
       remainder and is kept whole. */
    return size % 1024 == 512 ? 512 : 0;
}

/* Must run before the table and reference checks, which read the hex strings and match flags
   written here. The digests cover only the bytes after the header skip, so a dump matches with or
   without its header. */
static void compute_digests(LauncherModel *m, const uint8_t *data, size_t size, uint8_t sha256[32])
{
    uint32_t crc = crc32_update(data, size);
    sha256_digest(data, size, sha256);
    uint8_t sha1[20];
    sha1_digest(data, size, sha1);
    for (int i = 0; i < 32; i++)
        snprintf(m->sha256_hex + 2 * i, 3, "%02x", sha256[i]);
    snprintf(m->crc32_hex, sizeof m->crc32_hex, "%08X", (unsigned)crc);
    pvs_hex_lower(sha1, m->sha1_hex);
    m->crc_match = m->crc32_known && crc == m->expected_crc32;
    m->sha256_match = 0;
    /* The digests lie end to end, 32 bytes each, so entry 2 starts at byte 64. One equal entry is
       enough. */
    for (int64_t i = 0; m->sha256_digests && i < m->sha256_count; i++)
        if (memcmp(m->sha256_digests + 32 * i, sha256, 32) == 0)
            m->sha256_match = 1;
    m->sha1_match = 0;
    for (int64_t i = 0; m->sha1_hex_list && i < m->sha1_count; i++)
        if (has_text(m->sha1_hex_list[i]) && strcasecmp(m->sha1_hex_list[i], m->sha1_hex) == 0)
            m->sha1_match = 1;
}

/* 1 when every given field of the row equals the computed digest and at
 * least one was given. */
static int dump_matches(const LauncherModel *m, const KnownDump *d)
{
    int given = 0;
    if (has_text(d->sha256_hex)) {
        given = 1;
        /* Case is ignored because table rows may use either, and the computed CRC32 is in capitals
           while the SHA-256 is in small letters. */
        if (strcasecmp(d->sha256_hex, m->sha256_hex) != 0)
            return 0;
    }
    if (has_text(d->sha1_hex)) {
        given = 1;
        if (strcasecmp(d->sha1_hex, m->sha1_hex) != 0)
            return 0;
    }
    if (has_text(d->crc32_hex)) {
        given = 1;
        if (strcasecmp(d->crc32_hex, m->crc32_hex) != 0)
            return 0;
    }
    /* A row without any digest returns 0; otherwise it would match every file. */
    return given;
}

/* The first matching row, replaced by a later supported one when the first
 * was not supported. */
static const KnownDump *match_known_dump(const LauncherModel *m)
{
    const KnownDump *winner = NULL;
    for (int i = 0; m->known_dumps && i < m->known_dump_count; i++) {
        const KnownDump *d = &m->known_dumps[i];
        if (!dump_matches(m, d))
            continue;
        if (!winner || (!winner->supported && d->supported))
            winner = d;
    }
    return winner;
}

/* Counts only the build's own digests; the known-dump table is asked separately. */
static int has_reference(const LauncherModel *m)
{
    return m->crc32_known || (m->sha256_digests && m->sha256_count > 0) || (m->sha1_hex_list && m->sha1_count > 0);
}

/* Each kind of digest that was given must match, though one entry of its list will do. With none
   given this returns 1, so has_reference must be asked as well. */
static int references_match(const LauncherModel *m)
{
    if (m->crc32_known && !m->crc_match)
        return 0;
    if (m->sha256_digests && m->sha256_count > 0 && !m->sha256_match)
        return 0;
    if (m->sha1_hex_list && m->sha1_count > 0 && !m->sha1_match)
        return 0;
    return 1;
}

/* Each length test comes before the bytes are read, so a file too short for a signature is simply
   not that archive. */
static const char *archive_kind(const uint8_t *d, size_t n)
{
    if (n >= 4 && d[0] == 'P' && d[1] == 'K' &&
        ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
        return "ZIP";
    if (n >= 6 && memcmp(d, "\x37\x7A\xBC\xAF\x27\x1C", 6) == 0)
        return "7-Zip";
    if (n >= 6 && memcmp(d, "Rar!\x1A\x07", 6) == 0)
        return "RAR";
    if (n >= 2 && d[0] == 0x1F && d[1] == 0x8B)
        return "gzip";
    return NULL;
}

static void append_message(LauncherModel *m, const char *extra)
{
    if (has_text(extra))
        append(m->verify_message, sizeof m->verify_message, " %s", extra);
}

/* Status 3 or 4 with the text naming what the build needs. */
static void mismatch_verdict(LauncherModel *m, const KnownDump *dump, const uint8_t *data, size_t size)
{
    char needs[NEEDS_TEXT_SIZE];
    pvs_needs_text(m, needs, sizeof needs);
    const char *title = has_text(m->title) ? m->title : "This game";
    /* A row that reaches this point is never a supported one, as verify_contents has already
       accepted those. */
    if (dump) {
        m->verify_status = VERIFY_UNSUPPORTED;
        snprintf(m->verify_message, sizeof m->verify_message, "This is %s. %s needs %s.",
                 has_text(dump->name) ? dump->name : "a different ROM", title, needs);
        append_message(m, dump->note);
    } else {
        m->verify_status = VERIFY_UNKNOWN;
        char described[256] = "";
        /* The host sees the contents without the copier or iNES header. A refusal or an empty
           description falls back to the general text. */
        if (m->describe_cb && m->describe_cb(m->describe_ctx, data, size, described, (int)sizeof described) &&
            described[0]) {
            described[sizeof described - 1] = '\0';
            snprintf(m->verify_message, sizeof m->verify_message, "This file matches no known dump. %s %s needs %s.",
                     described, title, needs);
        } else {
            snprintf(m->verify_message, sizeof m->verify_message,
                     "This file matches no known dump: it may be another revision or region, a hack, a "
                     "translation or a bad dump. %s needs %s.",
                     title, needs);
        }
    }
    append_message(m, m->rom_help);
}

/* The verdict on the chosen file's contents (body: after the header skip). */
static void verify_contents(LauncherModel *m, const uint8_t *data, size_t size, const uint8_t *body,
                            size_t body_size)
{
    uint8_t sha256[32];
    compute_digests(m, body, body_size, sha256);
    m->verify_message[0] = '\0';
    const KnownDump *dump = match_known_dump(m);
    pvs_copy_text(m->known_dump_name, sizeof m->known_dump_name, dump && dump->name ? dump->name : "");
    /* The build's own digests outrank the table: a file matching them is accepted even if its row
       is not marked supported. */
    if (has_reference(m) && references_match(m)) {
        m->verify_status = VERIFY_OK;
        return;
    }
    /* A supported row is enough by itself, even when the build's own digests name another dump. */
    if (dump && dump->supported) {
        m->verify_status = VERIFY_OK;
        return;
    }
    /* Tests the whole file, not the body: an archive whose size leaves 512 over 1024 would lose
       its signature to the header skip. A known dump is never taken for an archive. */
    const char *archive = dump ? NULL : archive_kind(data, size);
    if (archive) {
        const char *media = has_text(m->media_word) ? m->media_word : "ROM";
        m->verify_status = VERIFY_ARCHIVE;
        snprintf(m->verify_message, sizeof m->verify_message,
                 "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.", archive,
                 media, media);
        return;
    }
    /* With nothing to compare against, the file is not called wrong, and the message stays empty. */
    if (!has_reference(m) && !pvs_has_supported_dump(m)) {
        m->verify_status = VERIFY_NO_REFERENCE;
        return;
    }
    mismatch_verdict(m, dump, body, body_size);
}

/* A cartridge whose header names a coprocessor this program does not
 * emulate says so whatever else the verdict is: the game runs without it. */
static void note_unemulated_chip(LauncherModel *m, const uint8_t *body, size_t body_size)
{
    /* An archive's bytes are not a cartridge image, and the chip lookup takes a 32-bit size, which
       a larger body would overflow. */
    if (m->verify_status == VERIFY_ARCHIVE || body_size > UINT32_MAX)
        return;
    unsigned chip = snes_rom_image_unemulated_chip(body, (uint32_t)body_size);
    if (!chip)
        return;
    char name[64], note[256];
    snes_machine_parts_text(chip, name, sizeof name);
    snprintf(note, sizeof note,
             "This cartridge has a coprocessor this program does not emulate (%s): the game may not run right.",
             name);
    /* An accepted file has no message yet, so the note stands alone; otherwise it follows the
       verdict. The status does not change. */
    if (m->verify_message[0])
        append_message(m, note);
    else
        pvs_copy_text(m->verify_message, sizeof m->verify_message, note);
}

/* Null data is accepted only with size 0. Both the whole file and the part after the header are
   passed on, because the archive test needs the first and the digests the second. */
void pvs_rom_verify(LauncherModel *m, const uint8_t *data, size_t size)
{
    if (!m || (!data && size))
        return;
    size_t skip = size ? header_skip(data, size) : 0;
    const uint8_t *body = data ? data + skip : data;
    size_t body_size = size - skip;
    verify_contents(m, data, size, body, body_size);
    if (body)
        note_unemulated_chip(m, body, body_size);
}
