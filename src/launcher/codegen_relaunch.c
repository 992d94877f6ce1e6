/* Hand-off after generate and rebuild: remember the ROM, start the rebuild
 * helper or the rebuilt executable, end this process. */
#include "launcher/launcher_services.h"
#include "platform/posix/exe_paths.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/process.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char g_relaunch_path[1024];
static int g_relaunch_is_script;

void codegen_set_relaunch_path(const char *path, int is_script)
{
    if (!path || !path[0] || strlen(path) >= sizeof g_relaunch_path) {
        g_relaunch_path[0] = '\0';
        return;
    }
    memcpy(g_relaunch_path, path, strlen(path) + 1);
    g_relaunch_is_script = is_script != 0;
}

int codegen_rom_cfg_path(char *out, int size)
{
    if (!out || size <= 0)
        return 0;
    if (desktop_exe_relative_path("rom.cfg", out, (size_t)size))
        return 1;
    int n = snprintf(out, (size_t)size, "rom.cfg");
    return n > 0 && n < size;
}

/* rom.cfg holds one line: a path with a line break in it would plant a
 * second line, so such a path is never written. */
static void write_rom_cfg(const char *rom_path)
{
    if (!rom_path || !rom_path[0])
        return;
    if (strpbrk(rom_path, "\r\n")) {
        fputs("orvane-codegen: ROM path holds a line break; rom.cfg left unchanged\n", stderr);
        return;
    }
    char path[1024], tmp[1100];
    if (!codegen_rom_cfg_path(path, sizeof path))
        return;
    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (f)
        plat_replace_finish(f, tmp, path, fprintf(f, "%s\n", rom_path) > 0);
}

void codegen_relaunch(const char *rom_path)
{
    if (!g_relaunch_path[0]) {
        fputs("orvane-codegen: relaunch requested but no path\n", stdout);
        fflush(stdout);
        exit(1);
    }
    write_rom_cfg(rom_path);
    long pid;
    if (g_relaunch_is_script) {
        fputs("orvane-codegen: starting deferred rebuild helper\n", stdout);
        fflush(stdout);
        const char *argv[] = {"/bin/sh", g_relaunch_path, NULL};
        pid = plat_spawn(argv, PLAT_SPAWN_DETACH);
    } else {
        printf("orvane-codegen: relaunching %s\n", g_relaunch_path);
        fflush(stdout);
        const char *argv[] = {g_relaunch_path, "--launcher", NULL};
        pid = plat_spawn(argv, PLAT_SPAWN_DETACH);
    }
    if (pid < 0) {
        fputs("orvane-codegen: CreateProcess failed\n", stdout);
        fflush(stdout);
        exit(1);
    }
    exit(0);
}
