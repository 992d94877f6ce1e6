/* Replaced when the settings, ROM choice and input units land. Settings stay
 * at their written defaults; no file is read or written here. */
#include "host/app/pending_config.h"
#include "platform/posix/exe_paths.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void config_read_file(const char *path) { (void)path; }
bool config_parse_ini(const char *path, int depth) { (void)path; (void)depth; return false; }
void config_set_max_players(int n) { (void)n; }
void config_use_alt_hotkeys(void) {}
void config_enable_launcher_gesture(void) {}
void config_enable_rewind_keys(void) {}
bool config_migrated_volume_keys(void) { return false; }
bool config_migrated_deadzone(void) { return false; }
const char *config_default_text(void) { return "[General]\n"; }
bool WriteConfigFile(const char *path) { (void)path; return false; }
int config_lookup_key(uint32_t key, uint16_t mods) { (void)key; (void)mods; return 0; }
void input_parse_gesture(int which, const char *configured, const char *default_text)
{
    (void)which;
    (void)configured;
    (void)default_text;
}
void input_reset_joystick_slots(void) {}
void input_set_selftest_pad(uint32_t joystick_id) { (void)joystick_id; }

void config_start_settings(DesktopStartSettings *out)
{
    /* Fields not set below stay zero, which leaves fullscreen, autosave, run-ahead and rewind off
       and both gesture texts null. */
    memset(out, 0, sizeof *out);
    out->output_method = 2;
    out->window_scale = 3;
    out->enable_audio = 1;
    out->audio_freq = 48000;
    out->audio_channels = 2;
    out->audio_samples = 2048;
    /* Zero would read as a chosen value, so unset needs its own mark. */
    out->coverage_capture = -1;
}

bool rom_cfg_read(char *buf, size_t size)
{
    /* The buffer becomes a valid empty string even though the read reports failure. */
    if (buf && size)
        buf[0] = '\0';
    return 0;
}

bool rom_cfg_write(const char *path) { (void)path; return false; }

/* Candidate mode takes the first non-option argument as given (a title
 * without an identity verifies nothing); there is no dialog yet. */
bool rom_choose_at_start(int argc, char **argv, char *path, size_t size, RomVerifyFn verify,
                        const RomVerifyRequest *request)
{
    (void)verify;
    (void)request;
    if (path && size)
        path[0] = '\0';
    /* Starts after the program name; the first argument that is neither empty nor led by a dash
       wins, and later ones are ignored. */
    for (int i = 1; i < argc; i++) {
        if (argv[i] && argv[i][0] && argv[i][0] != '-') {
            /* When no absolute path can be made, the argument is used as typed, cut to the buffer
               size. */
            if (!desktop_absolute_path(argv[i], path, size))
                snprintf(path, size, "%s", argv[i]);
            printf("[Launcher] ROM: %s\n", path);
            return 1;
        }
    }
    return 0;
}

bool rom_verify_with_prompt(const char *path, bool from_command_line, const RomVerifyRequest *request)
{
    (void)path;
    (void)request;
    /* Accepts a path given on the command line and refuses one from elsewhere, without opening the
       file. */
    return from_command_line;
}

bool desktop_rom_identity(uint8_t digest[32], uint32_t *crc) { (void)digest; (void)crc; return false; }

/* The caller owns the returned buffer and frees it. Null also comes back when memory runs out, and
   size is then not written. */
uint8_t *config_read_whole_file(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    /* The capacity leaves out one extra allocated byte, kept for the terminating zero. */
    size_t cap = 1 << 16, len = 0;
    uint8_t *buf = (uint8_t *)malloc(cap + 1);
    size_t n;
    while (buf && (n = fread(buf + len, 1, cap - len, f)) > 0) {
        len += n;
        /* Growing as soon as the buffer is full keeps the next read request above zero; a request
           of zero would return 0 and look like the end of the file. For 70000 bytes the first pass
           fills 65536, the capacity doubles to 131072, and the next adds 4464. */
        if (len == cap) {
            uint8_t *grown = (uint8_t *)realloc(buf, cap * 2 + 1);
            if (!grown) {
                /* A failed realloc leaves the old block allocated, so it is freed here; the null
                   then leads past fclose to the failure return. */
                free(buf);
                buf = NULL;
                break;
            }
            buf = grown;
            cap *= 2;
        }
    }
    fclose(f);
    if (!buf)
        return NULL;
    /* The size leaves out this zero, so an empty file gives a non-null buffer and size 0. */
    buf[len] = 0;
    *size = len;
    return buf;
}

void keybinds_load(const char *program_path) { (void)program_path; }
void input_open_gamepads(void) {}

int config_renderer_is_empty(void) { return 0; }
void config_set_renderer(const char *name, int output_method) { (void)name; (void)output_method; }
