/* orvane_rom_identity <rom> <header>: writes a header naming the ROM's
 * SHA-256 (lower-case hex) and CRC-32 (eight upper-case hex digits), the
 * identity a title build compares the player's dump with. The header is
 * replaced only when its text changes, so a rebuild of the same ROM does
 * not recompile what includes it. */
#include "core/hash/hash.h"
#include "platform/posix/file_replace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char *read_whole(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    unsigned char *data = NULL;
    size_t have = 0, cap = 0;
    for (;;) {
        if (have == cap) {
            cap = cap ? cap * 2 : 65536;
            unsigned char *grown = realloc(data, cap);
            if (!grown) {
                free(data);
                fclose(f);
                return NULL;
            }
            data = grown;
        }
        size_t n = fread(data + have, 1, cap - have, f);
        have += n;
        if (n == 0)
            break;
    }
    int failed = ferror(f);
    fclose(f);
    if (failed || have == 0) {
        free(data);
        return NULL;
    }
    *size = have;
    return data;
}

static char *read_text(const char *path)
{
    size_t size = 0;
    unsigned char *data = read_whole(path, &size);
    if (!data)
        return NULL;
    char *text = realloc(data, size + 1);
    if (!text) {
        free(data);
        return NULL;
    }
    text[size] = 0;
    return text;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <rom> <header>\n", argc > 0 ? argv[0] : "orvane_rom_identity");
        return 2;
    }
    size_t size = 0;
    unsigned char *rom = read_whole(argv[1], &size);
    if (!rom) {
        fprintf(stderr, "orvane_rom_identity: cannot read '%s'\n", argv[1]);
        return 1;
    }
    uint8_t digest[32];
    sha256_buffer(rom, size, digest);
    uint32_t crc = crc32_buffer(rom, size);
    free(rom);

    char sha_hex[65];
    for (int i = 0; i < 32; i++)
        snprintf(sha_hex + i * 2, 3, "%02x", digest[i]);
    char text[256];
    snprintf(text, sizeof text,
             "/* Generated from the demo cartridge at build time. */\n"
             "#define ORVANE_TITLE_ROM_SHA256 \"%s\"\n"
             "#define ORVANE_TITLE_ROM_CRC32 \"%08X\"\n",
             sha_hex, (unsigned)crc);

    char *old = read_text(argv[2]);
    int same = old && strcmp(old, text) == 0;
    free(old);
    if (same)
        return 0;
    if (!plat_replace_file(argv[2], text, strlen(text))) {
        fprintf(stderr, "orvane_rom_identity: cannot replace '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
