/* ROM choice and identification: rom.cfg, the open-file dialog, header
 * scoring and description, and verification against the known dumps. */
#ifndef ORVANE_HOST_ROM_H
#define ORVANE_HOST_ROM_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "host/app/game_descriptor.h"

typedef enum RomVerdictStatus {
    kRomVerdict_Accepted = 0,
    kRomVerdict_WrongRom = 1,
    kRomVerdict_NotRecognised = 2,
    kRomVerdict_Archive = 3,
    kRomVerdict_Unreadable = 4,
} RomVerdictStatus;

typedef struct RomVerdict {
    int status;                 /* RomVerdictStatus */
    const char *archive_kind;   /* "ZIP", "7-Zip", "RAR", "gzip" or NULL */
    int catalog_index;          /* -1 when no entry matched */
    char sha256[65];
    char sha1[41];
    char crc32[9];
} RomVerdict;

/* What the desktop main hands to the ROM choice. */
typedef struct RomVerifyRequest {
    const char *expected_sha256;       /* NULL: the title has no identity */
    const RomCatalogEntry *catalog;
    int catalog_count;
    const char *display_name;          /* empty: "This game" */
    const char *help_text;
    /* Why an unverified ROM named on the command line cannot go ahead in
     * this build (the mod runtime takes only the verified dump); NULL: it
     * goes ahead with a warning. */
    const char *unverified_refusal;
} RomVerifyRequest;

typedef bool (*RomVerifyFn)(const char *path, bool from_command_line, const RomVerifyRequest *request);

/* Largest file the host reads as a ROM image. */
#define ROM_MAX_FILE_SIZE (64u * 1024u * 1024u)

bool rom_cfg_read(char *buf, size_t size);
bool rom_cfg_write(const char *path);
bool rom_open_dialog(char *buf, size_t size);
bool rom_file_exists(const char *path);
int rom_text_appendf(char *text, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
bool rom_describe_buffer(const uint8_t *bytes, size_t size, char *text, size_t text_size);
bool rom_describe_header(const uint8_t *bytes, size_t size, bool compact, char *text, size_t text_size);
/* Header score at one candidate offset; -1 when the image is too short. */
int rom_header_score(const uint8_t *image, size_t size, uint32_t offset);
/* The 16-bit sum of the image with its remainder mirrored. */
uint16_t rom_computed_checksum(const uint8_t *image, size_t size);
int rom_verify_file(const char *path, const RomCatalogEntry *catalog, int count, const char *expected_sha256,
                    const char *display_name, const char *help_text, RomVerdict *verdict, char *text,
                    size_t text_size);
int rom_verify_buffer(const uint8_t *bytes, size_t size, const RomCatalogEntry *catalog, int count,
                      const char *expected_sha256, const char *display_name, const char *help_text,
                      RomVerdict *verdict, char *text, size_t text_size);
int rom_catalog_find_sha256(const RomCatalogEntry *catalog, int count, const char *sha256);
/* For titles without an identity: status 4 for an unreadable, empty or
 * oversized file, 3 for an archive, else 0. */
int rom_intake_check(const char *path, const RomCatalogEntry *catalog, int count, const char *display_name,
                     RomVerdict *verdict, char *text, size_t text_size);
/* The whole file as a ROM image (at most ROM_MAX_FILE_SIZE bytes, malloc'd);
 * null with the reason in why when it is missing, unreadable, a folder, a
 * FIFO or device, empty or too large. */
uint8_t *rom_read_image(const char *path, size_t *size, char *why, size_t why_size);
/* Why the machine constructor refused an image: too small to hold a
 * cartridge header, or a cartridge it cannot set up. */
void rom_build_failure_text(size_t size, char *text, size_t text_size);
bool rom_catalog_entry_matches(const RomCatalogEntry *entry, const char *sha256, const char *sha1, const char *crc32);
bool rom_choose_at_start(int argc, char **argv, char *path, size_t size, RomVerifyFn verify,
                         const RomVerifyRequest *request);
bool rom_verify_with_prompt(const char *path, bool from_command_line, const RomVerifyRequest *request);
bool rom_resolve(int argc, char **argv, char *path, size_t size, const RomVerifyRequest *request);
/* Parses 64 hexadecimal digits and 8 hexadecimal digits. */
bool rom_identity_parse(const char *sha256_text, const char *crc_text, uint8_t digest[32], uint32_t *crc);
bool desktop_rom_identity(uint8_t digest[32], uint32_t *crc);
/* Caption of a verdict status ("Wrong ROM", ...); NULL for 0. */
const char *rom_verdict_caption(int status);

#ifdef __cplusplus
}
#endif
#endif
