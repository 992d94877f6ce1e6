#include "host/saves/save_owner.h"

#include <stdio.h>
#include <string.h>

#include "core/cart/cartridge.h"
#include "core/hash/hash.h"
#include "core/machine/snes_machine.h"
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

void save_owner_text(char *out, size_t size)
{
    uint32_t crc, rom_size;
    if (!size)
        return;
    out[0] = 0;
    if (running_rom(&crc, &rom_size))
        snprintf(out, size, "crc32=%08X size=%u", (unsigned)crc, (unsigned)rom_size);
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
    FILE *f = plat_open_regular(path, NULL);
    if (!f)
        return 0;
    size_t n = fread(out, 1, size - 1, f);
    fclose(f);
    out[n] = 0;
    while (n && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' '))
        out[--n] = 0;
    return 1;
}

SaveOwnerKind save_owner_of(const char *file, char *owner, size_t size)
{
    char me[64];
    if (!save_owner_read(file, owner, size))
        return kSaveOwner_Unknown;
    save_owner_text(me, sizeof me);
    return me[0] && strcmp(owner, me) == 0 ? kSaveOwner_Mine : kSaveOwner_Other;
}

int save_owner_claim(const char *file)
{
    char me[64], owner[128], path[1100];
    save_owner_text(me, sizeof me);
    if (!me[0])
        return 1; /* no machine, no owner to record */
    if (!note_path(file, path, sizeof path))
        return 0;
    if (save_owner_read(file, owner, sizeof owner) && strcmp(owner, me) == 0)
        return 1;
    return plat_replace_file(path, me, strlen(me));
}
