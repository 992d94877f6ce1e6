/* rom.cfg, the open-file dialog and the ROM choice at start. */
#include "host/rom/rom.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"
#include "platform/sdl/dialogs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

/* rom.cfg holds one path and a line break. */
#define ROM_CFG_MAX_BYTES 4096

static void rom_cfg_path(char *out, size_t size)
{
    if (!desktop_exe_relative_path("rom.cfg", out, size))
        snprintf(out, size, "%s", "rom.cfg");
}

bool rom_cfg_read(char *buf, size_t size)
{
    if (!buf || !size)
        return false;
    buf[0] = 0;
    char path[1024];
    rom_cfg_path(path, sizeof path);
    /* One line naming a ROM: a FIFO, a folder or a file far larger than a
     * path is refused without waiting and said; a missing one is not. */
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t file_size = 0;
    FILE *f = plat_open_bounded(path, ROM_CFG_MAX_BYTES, &file_size, &why);
    if (!f) {
        if (why != kPlatOpen_Missing) {
            char words[200];
            plat_refusal_sized(why, errno, file_size, ROM_CFG_MAX_BYTES, "a remembered path takes", words,
                               sizeof words);
            fprintf(stderr, "[Launcher] %s is not read: %s\n", path, words);
        }
        return false;
    }
    size_t n = 0;
    int c;
    while (n + 1 < size && (c = fgetc(f)) != EOF && c != '\n')
        buf[n++] = (char)c;
    buf[n] = 0;
    fclose(f);
    while (n && (buf[n - 1] == '\r' || buf[n - 1] == '\n'))
        buf[--n] = 0;
    return n > 0;
}

bool rom_cfg_write(const char *path)
{
    if (!path || !*path || strchr(path, '\n') || strchr(path, '\r'))
        return false;
    char file[1024], tmp[1100];
    rom_cfg_path(file, sizeof file);
    FILE *f = plat_replace_begin(file, tmp, sizeof tmp);
    if (!f)
        return false;
    bool ok = fprintf(f, "%s\n", path) > 0;
    return plat_replace_finish(f, tmp, file, ok);
}

bool rom_file_exists(const char *path) { return path && *path && plat_file_opens(path); }

bool rom_open_dialog(char *buf, size_t size)
{
    static const PlatformFileFilter kFilters[2] = {
        {"SNES ROMs (*.sfc;*.smc)", "sfc;smc"},
        {"All Files (*.*)", "*"},
    };
    return platform_open_file_dialog("Select SNES ROM", kFilters, 2, buf, size);
}

bool rom_verify_with_prompt(const char *path, bool from_command_line, const RomVerifyRequest *request)
{
    static const RomVerifyRequest kNone = {NULL, NULL, 0, "", NULL, NULL};
    const RomVerifyRequest *r = request ? request : &kNone;
    char text[1536];
    RomVerdict verdict;
    const char *name = r->display_name ? r->display_name : "";
    int status = rom_verify_file(path, r->catalog, r->catalog_count, r->expected_sha256, name, r->help_text,
                                 &verdict, text, sizeof text);
    // Without an identity nothing is compared, but the file must still be
    // a readable image, large enough to hold a cartridge, and not an
    // archive. An unverified file from the command line must be that too
    // before it may go ahead.
    if (status == kRomVerdict_Accepted && !(r->expected_sha256 && *r->expected_sha256)) {
        status = rom_intake_check(path, r->catalog, r->catalog_count, name, &verdict, text, sizeof text);
    } else if (from_command_line && (status == kRomVerdict_WrongRom || status == kRomVerdict_NotRecognised)) {
        char unusable[512];
        RomVerdict intake;
        if (rom_intake_check(path, r->catalog, r->catalog_count, name, &intake, unusable, sizeof unusable) !=
            kRomVerdict_Accepted) {
            status = intake.status;
            snprintf(text, sizeof text, "%s", unusable);
        }
    }
    if (status == kRomVerdict_Accepted)
        return true;
    const char *caption = rom_verdict_caption(status);
    fprintf(stderr, "[Launcher] %s: '%s'\n[Launcher] %s\n", caption, path, text);
    if (from_command_line) {
        // Empty, unreadable, too small and archive files never reach the
        // machine.
        if (status == kRomVerdict_Archive || status == kRomVerdict_Unreadable) {
            fprintf(stderr, "[Launcher] Not starting with this file.\n");
            return false;
        }
        if (r->unverified_refusal && *r->unverified_refusal) {
            fprintf(stderr, "[Launcher] Not starting with an unverified ROM: %s\n", r->unverified_refusal);
            return false;
        }
        fprintf(stderr, "[Launcher] Warning: continuing anyway with an unverified ROM\n");
        return true;
    }
    if (!(status == kRomVerdict_Unreadable && !rom_file_exists(path))) {
        char message[1600];
        snprintf(message, sizeof message, "%s\n\nPlease select the correct ROM file.", text);
        platform_message_box(kPlatformBox_Warning, caption, message);
    }
    return false;
}

bool rom_choose_at_start(int argc, char **argv, char *path, size_t size, RomVerifyFn verify,
                         const RomVerifyRequest *request)
{
    if (!path || !size)
        return false;
    path[0] = 0;
    for (int i = 1; argv && i < argc; i++) {
        const char *a = argv[i];
        if (!a || !*a || a[0] == '-')
            continue;
        if (!desktop_absolute_path(a, path, size))
            snprintf(path, size, "%s", a);
        if (verify && !verify(path, true, request)) {
            path[0] = 0;
            return false;
        }
        /* rom.cfg is written by the caller once the ROM has loaded. */
        printf("[Launcher] ROM: %s\n", path);
        return true;
    }
    rom_cfg_read(path, size);
    for (;;) {
        if (!path[0] && !rom_open_dialog(path, size))
            break;
        if (!verify || verify(path, false, request)) {
            printf("[Launcher] ROM: %s\n", path);
            return true;
        }
        path[0] = 0;
    }
    path[0] = 0;
    fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
    return false;
}

bool rom_resolve(int argc, char **argv, char *path, size_t size, const RomVerifyRequest *request)
{
    return rom_choose_at_start(argc, argv, path, size, rom_verify_with_prompt, request);
}
