/*
 * Identifies a ROM by the CRC-32 and length of its image and keeps that text in a small note
 * beside a save file. The text comes from the cartridge in g_snes or from a ROM file on disk, and
 * both go through format_owner, so equal images give texts that match byte for byte. Classifying
 * and claiming a save both rest on save_owner_read and on one way of building the note's path.
 * Functions that fill a buffer refuse a size of zero, then empty the buffer, so a failure still
 * leaves a terminated string.
 */
#include "host/saves/save_owner.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/build/machine_build.h"
#include "core/cart/cartridge.h"
#include "core/hash/hash.h"
#include "core/machine/snes_machine.h"
#include "host/rom/rom.h"
#include "host/saves/save_keep.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

/* The cartridge image of the running machine; 0 without one. */
static int running_rom(uint32_t *crc, uint32_t *size)
{
    const Cartridge *cart = g_snes ? g_snes->cart : NULL;
    if (!cart || !cart->rom || !cart->rom_size)
        return 0;
    *crc = crc32_buffer(cart->rom, cart->rom_size);
    *size = cart->rom_size;
    return 1;
}

static void format_owner(char *out, size_t size, uint32_t crc, uint32_t rom_size)
{
    /* The longest text is 6 + 8 + 6 + 10 = 30 characters, which fits the 64-byte buffers used
       below. Zero padding keeps the size at a fixed column, which save_owner_note_readable relies
       on. */
    snprintf(out, size, "crc32=%08X size=%u", (unsigned)crc, (unsigned)rom_size);
}

void save_owner_text(char *out, size_t size)
{
    uint32_t crc, rom_size;
    if (!size)
        return;
    out[0] = 0;
    if (running_rom(&crc, &rom_size))
        format_owner(out, size, crc, rom_size);
}

int save_owner_text_of_rom_file(const char *rom_file, char *out, size_t size)
{
    if (!size)
        return 0;
    out[0] = 0;
    size_t file_size = 0;
    uint8_t *bytes = rom_file && *rom_file ? rom_read_image(rom_file, &file_size, NULL, 0) : NULL;
    if (!bytes)
        return 0;
    /* what the machine keeps of the file: the image after a copier header */
    uint32_t skip = snes_rom_copier_header((uint32_t)file_size);
    /* A file no longer than its header would make the subtraction below zero or wrap, and one
       above 32 bits would lose its upper bits in the casts. */
    int ok = file_size > skip && file_size <= UINT32_MAX;
    if (ok)
        format_owner(out, size, crc32_buffer(bytes + skip, file_size - skip), (uint32_t)(file_size - skip));
    free(bytes);
    return ok;
}

void save_owner_tag(char *out, size_t size)
{
    uint32_t crc, rom_size;
    if (!size)
        return;
    out[0] = 0;
    if (running_rom(&crc, &rom_size))
        snprintf(out, size, "%08X", (unsigned)crc);
}

static int note_path(const char *file, char *out, size_t size)
{
    /* snprintf returns the length it wanted to write, so a path that would be cut is refused
       instead of naming a different file. */
    return file && snprintf(out, size, "%s.rom", file) < (int)size;
}

int save_owner_read(const char *file, char *out, size_t size)
{
    char path[1100];
    if (!size)
        return 0;
    out[0] = 0;
    if (!note_path(file, path, sizeof path))
        return 0;
    PlatOpenRefusal why;
    FILE *f = plat_open_regular(path, &why);
    if (!f) {
        /* Only a missing note counts as no owner. Other refusals give -1, so that a save with an
           unreadable note is not taken for an ownerless one. */
        if (why == kPlatOpen_Missing)
            return 0;
        save_refusal_words(path, why, errno, out, size);
        return -1;
    }
    /* fread need not set errno, so a stale value is cleared first and EIO stands in. The error is
       fetched before fclose, which may change errno. */
    errno = 0;
    size_t n = fread(out, 1, size - 1, f);
    int err = ferror(f) ? (errno ? errno : EIO) : 0;
    fclose(f);
    if (err) {
        snprintf(out, size, "%s", strerror(err));
        return -1;
    }
    out[n] = 0;
    while (n && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' '))
        out[--n] = 0;
    return 1;
}

int save_owner_note_readable(const char *owner)
{
    if (!owner || strncmp(owner, "crc32=", 6) != 0)
        return 0;
    /* A short text ends the loop at its terminator, which is no hexadecimal digit, so nothing past
       its end is read. */
    for (int i = 6; i < 14; i++)
        if (!((owner[i] >= '0' && owner[i] <= '9') || (owner[i] >= 'A' && owner[i] <= 'F')))
            return 0;
    const char *p = owner + 14;
    if (strncmp(p, " size=", 6) != 0 || p[6] < '0' || p[6] > '9')
        return 0;
    for (p += 6; *p >= '0' && *p <= '9'; p++)
        ;
    /* The first size digit is at offset 6 + 8 + 6 = 20, and 10 digits are enough for 4294967295. */
    return *p == 0 && p - (owner + 20) <= 10;
}

void save_owner_escape(const char *owner, char *out, size_t size)
{
    if (!size)
        return;
    size_t n = 0;
    out[0] = 0;
    for (const unsigned char *c = (const unsigned char *)owner; c && *c; c++) {
        char piece[8];
        if (*c >= 0x20 && *c < 0x7F && *c != '\\')
            snprintf(piece, sizeof piece, "%c", *c);
        else
            snprintf(piece, sizeof piece, "\\x%02X", *c);
        size_t len = strlen(piece);
        /* Four bytes stay free for "..." and the terminator: with size 8, "aaaaa" comes out as
           "aaaa...". */
        if (n + len + 4 > size) {
            snprintf(out + n, size - n, "...");
            return;
        }
        memcpy(out + n, piece, len + 1);
        n += len;
    }
}

SaveOwnerKind save_owner_of(const char *file, char *owner, size_t size)
{
    char me[64];
    int read = save_owner_read(file, owner, size);
    if (read == 0)
        return kSaveOwner_Unknown;
    if (read < 0)
        return kSaveOwner_Unreadable;
    save_owner_text(me, sizeof me);
    /* Without a machine the text is empty and matches no note, not even an empty one. */
    return me[0] && strcmp(owner, me) == 0 ? kSaveOwner_Mine : kSaveOwner_Other;
}

int save_owner_set(const char *file, const char *owner)
{
    char path[1100], now[128];
    if (!owner || !note_path(file, path, sizeof path))
        return 0;
    if (!owner[0])
        return remove(path) == 0 || errno == ENOENT;
    /* A note that already holds this text is not rewritten; a missing or unreadable one goes on to
       the replace. */
    if (save_owner_read(file, now, sizeof now) > 0 && strcmp(now, owner) == 0)
        return 1;
    return plat_replace_file(path, owner, strlen(owner));
}

int save_owner_claim(const char *file)
{
    char me[64];
    save_owner_text(me, sizeof me);
    if (!me[0])
        return 1; /* no machine, no owner to record */
    return save_owner_set(file, me);
}
