/* Hand-off after generate and rebuild: remember the ROM, start the rebuild
 * script or the rebuilt executable, end this process. Also keeps the
 * relaunch path the last launcher run left. */
#include "launcher/codegen.h"
#include "launcher/launcher_services.h"
#include "launcher/run_entry.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/process.h"
#include "platform/posix/process_run.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char g_relaunch_path[1100];
static int g_deferred;

void pvs_set_relaunch_path(const char *path)
{
    if (!path || strlen(path) >= sizeof g_relaunch_path) {
        g_relaunch_path[0] = '\0';
        return;
    }
    memcpy(g_relaunch_path, path, strlen(path) + 1);
}

int pvs_relaunch_path(char *buffer, size_t capacity)
{
    if (!buffer || capacity == 0 || !g_relaunch_path[0] || strlen(g_relaunch_path) >= capacity)
        return 0;
    memcpy(buffer, g_relaunch_path, strlen(g_relaunch_path) + 1);
    return 1;
}

bool codegen_deferred_rebuild(void)
{
    return g_deferred != 0;
}

void codegen_set_deferred_rebuild(bool on)
{
    g_deferred = on ? 1 : 0;
}

void codegen_set_relaunch_path(const char *path, int is_script)
{
    pvs_set_relaunch_path(path);
    codegen_set_deferred_rebuild(is_script != 0);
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
    char tmp[64];
    FILE *f = plat_replace_begin("rom.cfg", tmp, sizeof tmp);
    if (f)
        plat_replace_finish(f, tmp, "rom.cfg", fprintf(f, "%s\n", rom_path) > 0);
}

void codegen_relaunch(const char *rom_path)
{
    char path[sizeof g_relaunch_path];
    if (!pvs_relaunch_path(path, sizeof path)) {
        fputs("orvane-codegen: relaunch requested but no path\n", stderr);
        exit(1);
    }
    write_rom_cfg(rom_path);
    const char *root = codegen_project_root();
    const char *cwd = root[0] ? root : NULL;
    long pid;
    if (codegen_deferred_rebuild()) {
        fputs("orvane-codegen: starting deferred rebuild helper\n", stderr);
        const char *argv[] = {"/bin/sh", path, NULL};
        pid = plat_spawn_in(argv, cwd, PLAT_SPAWN_DETACH, NULL);
    } else {
        fprintf(stderr, "orvane-codegen: relaunching %s\n", path);
        const char *argv[] = {path, "--launcher", NULL};
        pid = plat_spawn_in(argv, cwd, 0, NULL);
    }
    if (pid < 0) {
        fputs("orvane-codegen: CreateProcess failed\n", stderr);
        exit(1);
    }
    fflush(NULL);
    exit(0);
}
