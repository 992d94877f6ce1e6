/* Verification of ROM images against the title's known dumps. */
#include "host/rom/rom.h"
#include "core/hash/hash.h"
#include "host/app/desktop_services.h"
#include "host/config/config_text.h"
#include "platform/posix/file_read.h"
#include "platform/posix/sig_text.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

// Decides whether a ROM image is the dump a title needs and words the answer for the player. The
// file entry points read a whole file through read_rom_file and pass the bytes to
// rom_verify_buffer, which hashes the image, looks it up in the catalogue, tests unknown data for
// an archive signature and fills a RomVerdict. Messages are appended to the caller's text buffer,
// which each entry point empties first; a non-NULL display_name selects the long wording. The
// cause of a failed read travels through the static g_unreadable_errno, so its message must be
// built before another file is read.
static bool present(const char *s) { return s && *s; }

// Returns the first index whose SHA-256 equals the given one, ignoring case, or -1. Entries that
// list no SHA-256 are passed over.
int rom_catalog_find_sha256(const RomCatalogEntry *catalog, int count, const char *sha256)
{
    if (!catalog || !sha256)
        return -1;
    for (int i = 0; i < count; i++)
        if (present(catalog[i].sha256) && strcasecmp(catalog[i].sha256, sha256) == 0)
            return i;
    return -1;
}

// An entry matches when every digest it lists agrees; digests it leaves out do not count. An entry
// with only a CRC-32 therefore matches on that alone, while one that lists a SHA-1 fails if the
// caller passes NULL for sha1.
bool rom_catalog_entry_matches(const RomCatalogEntry *entry, const char *sha256, const char *sha1, const char *crc32)
{
    if (!entry)
        return false;
    const char *mine[3] = {entry->sha256, entry->sha1, entry->crc32};
    const char *given[3] = {sha256, sha1, crc32};
    bool any = false;
    for (int i = 0; i < 3; i++) {
        if (!present(mine[i]))
            continue;
        any = true;
        if (!given[i] || strcasecmp(mine[i], given[i]) != 0)
            return false;
    }
    // Still false for an entry with no digests at all, which would otherwise match every image.
    return any;
}

// Writes lower-case digits, high nibble first, so 0xA7 becomes "a7". out needs 2 * n + 1 bytes: 65
// for a SHA-256, 41 for a SHA-1.
static void hex(char *out, const uint8_t *bytes, int n)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; i++) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = 0;
}

// Recognises an archive by its leading bytes, checking n before each read so that short input is
// simply not an archive. The names returned are string literals, so a verdict may keep the pointer
// after the file's bytes are freed.
static const char *archive_kind(const uint8_t *b, size_t n)
{
    // The three endings are a normal archive's first entry, the end record that opens an empty
    // archive, and the marker of a split one.
    if (n >= 4 && b[0] == 'P' && b[1] == 'K' &&
        ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
        return "ZIP";
    if (n >= 6 && memcmp(b, "\x37\x7A\xBC\xAF\x27\x1C", 6) == 0)
        return "7-Zip";
    if (n >= 6 && memcmp(b, "Rar!\x1A\x07", 6) == 0)
        return "RAR";
    if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B)
        return "gzip";
    return NULL;
}

/* Why a file is unusable before its bytes are looked at. */
enum {
    // The reasons start at 1 because read_rom_file returns 0 for success.
    kUnusable_Unreadable = 1,
    kUnusable_TooLarge = 2,
    kUnusable_Empty = 3,
    kUnusable_Folder = 4,
    kUnusable_Special = 5, /* a FIFO, socket or device */
    kUnusable_Missing = 6,
};

/* The system's reason the last file refused as kUnusable_Unreadable could
 * not be read (permission, a link loop, an input error). */
static int g_unreadable_errno;

static void append_unusable_text(char *text, size_t text_size, int reason, bool named)
{
    const char *msg;
    // Declared outside the switch because msg may point into it until the append at the end.
    char words[160];
    switch (reason) {
    case kUnusable_TooLarge:
        msg = named ? "This file is too large to be a ROM." : "Cannot read this file (it is too large).";
        break;
    case kUnusable_Missing:
        msg = named ? "This file could not be read. It may have been moved or deleted." : "Cannot read this file.";
        break;
    case kUnusable_Unreadable:
        // An errno of 0 gives no reason to show, so it is reported as a general input error.
        snprintf(words, sizeof words, named ? "This file could not be read (%s)." : "Cannot read this file (%s).",
                 plat_errno_text(g_unreadable_errno ? g_unreadable_errno : EIO));
        msg = words;
        break;
    case kUnusable_Folder:
        msg = named ? "This is a folder, not a ROM file." : "Cannot read this file (it is a folder).";
        break;
    case kUnusable_Special:
        msg = named ? "This is not a regular file (it is a pipe, socket or device), so it cannot be a ROM."
                    : "Cannot read this file (it is not a regular file).";
        break;
    default:
        msg = named ? "This file is empty." : "Cannot read this file (it is empty).";
        break;
    }
    if (text && text_size)
        rom_text_appendf(text, text_size, "%s", msg);
}

/* Smallest cartridge image the machine builds: its header lies in the
 * first 32 KiB bank. */
#define ROM_MIN_IMAGE_SIZE 0x8000u

/* Says why an image of this file size cannot be a cartridge; false when it
 * can. */
static bool append_too_small_text(char *text, size_t text_size, uint64_t size, bool named)
{
    // A remainder of 512 marks a copier header, which does not count towards the image. A file of
    // 33280 bytes holds a 32768-byte image and passes; one of 33279 has no such remainder and
    // passes by its full size.
    uint64_t image = size % 1024 == 512 ? size - 512 : size;
    if (image >= ROM_MIN_IMAGE_SIZE)
        return false;
    // The answer does not depend on having a text buffer, so callers may use this purely as a
    // test.
    if (!text || !text_size)
        return true;
    if (size == 512)
        rom_text_appendf(text, text_size, "%s",
                         named ? "This file is only a 512-byte copier header, with no cartridge image after it."
                               : "Cannot use this file (it is only a copier header).");
    else if (named)
        rom_text_appendf(text, text_size,
                         "This file is too small to be a ROM: its image is %llu bytes, and a cartridge image holds at "
                         "least 32 KiB.",
                         (unsigned long long)image);
    else
        rom_text_appendf(text, text_size, "Cannot use this file (it is too small to be a ROM).");
    return true;
}

static void append_archive_text(char *text, size_t text_size, const char *kind, bool named)
{
    if (!text || !text_size)
        return;
    if (named)
        rom_text_appendf(text, text_size,
                         "This is a %s archive, not a ROM. Extract it first, then select the .sfc or .smc file that was inside.",
                         kind);
    else
        rom_text_appendf(text, text_size, "This is a %s archive: extract the ROM from it first.", kind);
}

static void reset_verdict(RomVerdict *v)
{
    memset(v, 0, sizeof *v);
    // Zero is a valid catalogue index, so "no entry" has to be set apart from the cleared fields.
    v->catalog_index = -1;
}

// Fills the verdict and returns its status. verdict and text are both optional. Without an
// expected digest any non-empty buffer is accepted, though its digests and catalogue index are
// still filled in.
int rom_verify_buffer(const uint8_t *bytes, size_t size, const RomCatalogEntry *catalog, int count,
                      const char *expected_sha256, const char *display_name, const char *help_text,
                      RomVerdict *verdict, char *text, size_t text_size)
{
    RomVerdict local;
    RomVerdict *v = verdict ? verdict : &local;
    reset_verdict(v);
    if (text && text_size)
        text[0] = 0;
    const bool named = display_name != NULL;
    const char *name = present(display_name) ? display_name : "This game";
    if (!bytes || size == 0) {
        v->status = kRomVerdict_Unreadable;
        append_unusable_text(text, text_size, kUnusable_Empty, named);
        return v->status;
    }
    const uint8_t *image = bytes;
    size_t image_size = size;
    // The digests cover the image without its copier header, so a 1049088-byte file and the same
    // dump stored as 1048576 bytes give equal results.
    if (image_size % 1024 == 512) {
        image += 512;
        image_size -= 512;
    }
    uint8_t digest[32];
    sha256_buffer(image, image_size, digest);
    hex(v->sha256, digest, 32);
    // The SHA-1 reuses the 32-byte buffer and needs only 20 of it; the SHA-256 has already been
    // turned into text.
    sha1_buffer(image, image_size, digest);
    hex(v->sha1, digest, 20);
    snprintf(v->crc32, sizeof v->crc32, "%08X", crc32_buffer(image, image_size));

    for (int i = 0; catalog && i < count; i++) {
        if (!rom_catalog_entry_matches(&catalog[i], v->sha256, v->sha1, v->crc32))
            continue;
        // The first matching entry is kept unless a later match lists the expected SHA-256 and the
        // kept one does not. If entry 2 matches by CRC-32 alone and entry 5 names the expected
        // digest, the index becomes 5.
        if (v->catalog_index < 0)
            v->catalog_index = i;
        else if (present(expected_sha256) && present(catalog[i].sha256) &&
                 strcasecmp(catalog[i].sha256, expected_sha256) == 0 &&
                 !(present(catalog[v->catalog_index].sha256) &&
                   strcasecmp(catalog[v->catalog_index].sha256, expected_sha256) == 0))
            v->catalog_index = i;
    }
    // Acceptance rests on the expected digest alone; catalog_index may still be -1 here.
    if (!present(expected_sha256) || strcasecmp(v->sha256, expected_sha256) == 0) {
        v->status = kRomVerdict_Accepted;
        return v->status;
    }
    // The signature is tested only when no catalogue entry matched, so a known dump is never
    // called an archive. It looks at the start of the file itself, not past a copier header.
    if (v->catalog_index < 0) {
        const char *kind = archive_kind(bytes, size);
        if (kind) {
            v->status = kRomVerdict_Archive;
            v->archive_kind = kind;
            append_archive_text(text, text_size, kind, named);
            return v->status;
        }
    }
    v->status = v->catalog_index >= 0 ? kRomVerdict_WrongRom : kRomVerdict_NotRecognised;
    // The status is settled by now and the rest only builds the message.
    if (!text || !text_size)
        return v->status;

    char expected[256];
    int exp_index = rom_catalog_find_sha256(catalog, count, expected_sha256);
    const char *exp_name = exp_index >= 0 && present(catalog[exp_index].name) ? catalog[exp_index].name : "the original ROM";
    snprintf(expected, sizeof expected, "%s (SHA-256 %s)", exp_name, expected_sha256);

    if (v->status == kRomVerdict_NotRecognised) {
        char header[512];
        if (named) {
            if (rom_describe_header(bytes, size, false, header, sizeof header))
                rom_text_appendf(text, text_size, "%s ", header);
            rom_text_appendf(text, text_size,
                             "This file does not match any known dump (its SHA-256 is %s). It may be another revision or region, a hack, a translation or a bad dump. %s needs %s.",
                             v->sha256, name, expected);
        } else {
            rom_text_appendf(text, text_size, "Not a known dump");
            if (rom_describe_header(bytes, size, true, header, sizeof header))
                rom_text_appendf(text, text_size, " (%s)", header);
            rom_text_appendf(text, text_size, ". Select %s.", expected);
            // The short wording ends here, so help_text is added only to the long one.
            return v->status;
        }
    } else {
        const RomCatalogEntry *e = &catalog[v->catalog_index];
        const char *what = present(e->name) ? e->name : "a different ROM";
        if (named) {
            rom_text_appendf(text, text_size, "This is %s. %s needs %s.", what, name, expected);
            if (present(e->note))
                rom_text_appendf(text, text_size, " %s", e->note);
        } else {
            rom_text_appendf(text, text_size, "Wrong ROM: this is %s. Select %s.", what, expected);
            return v->status;
        }
    }
    if (present(help_text))
        rom_text_appendf(text, text_size, " %s", help_text);
    return v->status;
}

/* Reads a whole file of at most ROM_MAX_FILE_SIZE bytes. Returns 0 on
 * success, else the kUnusable_* reason (the system's reason for
 * kUnusable_Unreadable kept in g_unreadable_errno). */
static int read_rom_file(const char *path, uint8_t **out, size_t *size)
{
    *out = NULL;
    *size = 0;
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t n = 0;
    uint8_t *buf = plat_read_regular(path, ROM_MAX_FILE_SIZE, &n, &why);
    if (!buf) {
        // Saved at once, before later calls can change errno.
        g_unreadable_errno = errno;
        switch (why) {
        case kPlatOpen_Missing: return kUnusable_Missing;
        case kPlatOpen_Folder: return kUnusable_Folder;
        case kPlatOpen_Special: return kUnusable_Special;
        case kPlatOpen_TooLarge: return kUnusable_TooLarge;
        default: return kUnusable_Unreadable;
        }
    }
    *out = buf;
    *size = (size_t)n;
    return 0;
}

// Returns a buffer the caller must free, or NULL with the reason in why. *size is written only on
// success.
uint8_t *rom_read_image(const char *path, size_t *size, char *why, size_t why_size)
{
    uint8_t *bytes = NULL;
    size_t n = 0;
    if (why && why_size)
        why[0] = 0;
    int r = path ? read_rom_file(path, &bytes, &n) : kUnusable_Missing;
    // An empty file is read without error but holds no image, so its buffer is released and it is
    // refused here.
    if (r == 0 && n == 0) {
        free(bytes);
        r = kUnusable_Empty;
    }
    if (r != 0) {
        append_unusable_text(why, why_size, r, true);
        return NULL;
    }
    *size = n;
    return bytes;
}

void rom_build_failure_text(size_t size, char *text, size_t text_size)
{
    if (!text || !text_size)
        return;
    text[0] = 0;
    if (!append_too_small_text(text, text_size, size, true))
        rom_text_appendf(text, text_size, "%s",
                         "The machine could not be built from this image (its cartridge could not be set up).");
}

// With no expected digest there is nothing to compare, so it returns 0 without opening the file.
int rom_verify_file(const char *path, const RomCatalogEntry *catalog, int count, const char *expected_sha256,
                    const char *display_name, const char *help_text, RomVerdict *verdict, char *text,
                    size_t text_size)
{
    RomVerdict local;
    RomVerdict *v = verdict ? verdict : &local;
    if (text && text_size)
        text[0] = 0;
    if (!present(expected_sha256)) {
        reset_verdict(v);
        return 0;
    }
    const bool named = display_name != NULL;
    uint8_t *bytes;
    size_t size;
    // bytes and size are set only by read_rom_file; a NULL path skips it, but the non-zero reason
    // then returns before either is used.
    int r = path ? read_rom_file(path, &bytes, &size) : kUnusable_Missing;
    if (r != 0) {
        reset_verdict(v);
        v->status = kRomVerdict_Unreadable;
        append_unusable_text(text, text_size, r, named);
        return v->status;
    }
    int status = rom_verify_buffer(bytes, size, catalog, count, expected_sha256, display_name, help_text, v, text, text_size);
    free(bytes);
    return status;
}

// Accepts any readable file that is neither an archive nor too small, even one the catalogue does
// not know. The verdict keeps the digests and catalogue index, so the caller can still tell which
// dump it is.
int rom_intake_check(const char *path, const RomCatalogEntry *catalog, int count, const char *display_name,
                     RomVerdict *verdict, char *text, size_t text_size)
{
    RomVerdict local;
    RomVerdict *v = verdict ? verdict : &local;
    reset_verdict(v);
    if (text && text_size)
        text[0] = 0;
    const bool named = display_name != NULL;
    uint8_t *bytes;
    size_t size;
    int r = path ? read_rom_file(path, &bytes, &size) : kUnusable_Missing;
    if (r != 0 || size == 0) {
        if (r == 0)
            free(bytes);
        v->status = kRomVerdict_Unreadable;
        append_unusable_text(text, text_size, r != 0 ? r : kUnusable_Empty, named);
        return v->status;
    }
    // Any non-empty text as the expected digest: a mismatch lets the
    // catalogue and the archive check run.
    int status = rom_verify_buffer(bytes, size, catalog, count, "-", display_name, NULL, v, NULL, 0);
    free(bytes);
    if (status == kRomVerdict_Archive) {
        append_archive_text(text, text_size, v->archive_kind, named);
        return v->status;
    }
    // The machine is never handed an image too small to hold a header.
    if (append_too_small_text(text, text_size, size, named)) {
        v->status = kRomVerdict_Unreadable;
        return v->status;
    }
    v->status = kRomVerdict_Accepted;
    return v->status;
}

// Needs exactly 64 and 8 hex digits. Either output may be NULL, and neither is written unless both
// texts parse, so a failure leaves the caller's values as they were.
bool rom_identity_parse(const char *sha256_text, const char *crc_text, uint8_t digest[32], uint32_t *crc)
{
    if (!sha256_text || !crc_text || strlen(sha256_text) != 64 || strlen(crc_text) != 8)
        return false;
    uint8_t d[32];
    for (int i = 0; i < 32; i++) {
        int hi = text_hex_digit(sha256_text[2 * i]), lo = text_hex_digit(sha256_text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // Two digits make one byte, high nibble first: "a7" gives 10 << 4 | 7, which is 167.
        d[i] = (uint8_t)(hi << 4 | lo);
    }
    uint32_t c = 0;
    for (int i = 0; i < 8; i++) {
        int x = text_hex_digit(crc_text[i]);
        if (x < 0)
            return false;
        // The first digit ends up most significant, so "0000012C" gives 300.
        c = c << 4 | (uint32_t)x;
    }
    if (digest)
        memcpy(digest, d, 32);
    if (crc)
        *crc = c;
    return true;
}

bool desktop_rom_identity(uint8_t digest[32], uint32_t *crc)
{
    return rom_identity_parse(desktop_title_rom_sha256(), desktop_title_rom_crc32(), digest, crc);
}

// NULL means there is no problem to caption, as for an accepted ROM; any unlisted status gives
// NULL too.
const char *rom_verdict_caption(int status)
{
    switch (status) {
    case kRomVerdict_WrongRom: return "Wrong ROM";
    case kRomVerdict_NotRecognised: return "ROM not recognized";
    case kRomVerdict_Archive: return "Archive, not a ROM";
    case kRomVerdict_Unreadable: return "ROM unreadable";
    default: return NULL;
    }
}
