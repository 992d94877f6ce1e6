/*
 * Locates the running executable and builds paths from its location. Lookups of the executable go
 * through module_name, which prefers the override and otherwise asks /proc/self/exe; the public
 * functions then cut that text into a folder or a file name. When the location is unknown,
 * desktop_exe_dir still answers "./", so the functions that need a real folder test for a relative
 * one first. Anchoring changes the process's working directory, and with it what
 * desktop_absolute_path later gives for a relative path.
 */
#include "platform/posix/exe_paths.h"
#include "platform/posix/process.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#define MODULE_NAME_MAX 1024

static char g_module_override[PATH_MAX + 1];

/* A null and an empty path both bring back the real lookup, since module_name tests only the first
   byte. The text is copied, so the caller's string need not outlive the call. */
void desktop_set_module_path_override(const char *path)
{
    if (!path) {
        g_module_override[0] = '\0';
        return;
    }
    snprintf(g_module_override, sizeof g_module_override, "%s", path);
}

/* The module name as the loader knows it; 0 when unavailable or when it
 * does not fit in size (terminator included). */
static size_t module_name(char *buf, size_t size)
{
    char tmp[PATH_MAX + 1];
    size_t n;
    if (g_module_override[0]) {
        n = strlen(g_module_override);
        memcpy(tmp, g_module_override, n + 1);
    } else {
        ssize_t r = readlink("/proc/self/exe", tmp, sizeof tmp - 1);
        /* readlink neither terminates its text nor reports a cut one, so a result that fills the
           whole space counts as cut and is refused. */
        if (r <= 0 || (size_t)r >= sizeof tmp - 1)
            return 0;
        tmp[r] = '\0';
        n = (size_t)r;
    }
    if (n + 1 > size)
        return 0;
    memcpy(buf, tmp, n + 1);
    return n;
}

int desktop_module_path(char *buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    if (module_name(buf, size) == 0) {
        buf[0] = '\0';
        return 0;
    }
    return 1;
}

int desktop_exe_dir(char *buf, size_t size)
{
    char name[MODULE_NAME_MAX];
    size_t n = module_name(name, sizeof name);
    if (n >= 1 && n <= MODULE_NAME_MAX - 1) {
        char *slash = strrchr(name, '/');
        char *back = strrchr(name, '\\');
        if (back && (!slash || back > slash))
            slash = back;
        if (slash) {
            /* Cutting after the separator keeps it, so a name can be appended directly:
               "/opt/app/run" becomes "/opt/app/". */
            slash[1] = '\0';
            return snprintf(buf, size, "%s", name);
        }
    }
    return snprintf(buf, size, "./");
}

/* Joins text only: "..", "." and links stay as they are. The result is built in full first, so out
   is untouched on failure and may be the same buffer as path. */
int desktop_absolute_path(const char *path, char *out, size_t size)
{
    if (!path || !path[0] || !out || size == 0)
        return 0;
    char full[MODULE_NAME_MAX];
    int n;
    if (path[0] == '/') {
        n = snprintf(full, sizeof full, "%s", path);
    } else {
        char cwd[MODULE_NAME_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return 0;
        size_t cl = strlen(cwd);
        n = snprintf(full, sizeof full, "%s%s%s", cwd, (cl && cwd[cl - 1] == '/') ? "" : "/", path);
    }
    if (n < 0 || (size_t)n >= sizeof full || (size_t)n + 1 > size)
        return 0;
    memcpy(out, full, (size_t)n + 1);
    return 1;
}

int desktop_exe_base_name(char *buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    buf[0] = '\0';
    char name[MODULE_NAME_MAX];
    size_t n = module_name(name, sizeof name);
    if (n == 0)
        return 0;
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    size_t len = strlen(base);
    if (len == 0)
        return 0;
    /* The length test keeps a file named just ".exe" whole; "Game.EXE" has 8 characters and
       becomes "Game". */
    if (len > 4 && strcasecmp(base + len - 4, ".exe") == 0)
        len -= 4;
    if (len + 1 > size)
        return 0;
    memcpy(buf, base, len);
    buf[len] = '\0';
    return 1;
}

static int dir_is_relative(const char *dir)
{
    return strcmp(dir, ".") == 0 || strncmp(dir, "./", 2) == 0 || strncmp(dir, ".\\", 2) == 0;
}

int desktop_exe_relative_path(const char *name, char *out, size_t size)
{
    if (!name || !out || size == 0)
        return 0;
    char dir[MODULE_NAME_MAX];
    desktop_exe_dir(dir, sizeof dir);
    if (dir_is_relative(dir))
        return 0;
    int n = snprintf(out, size, "%s%s", dir, name);
    return n >= 0 && (size_t)n < size;
}

int desktop_anchor_to_exe_dir(void)
{
    char dir[MODULE_NAME_MAX];
    desktop_exe_dir(dir, sizeof dir);
    if (dir_is_relative(dir))
        return 0;
    /* A new file of a unique name: a planted link or a probe left behind by
     * a killed run is never written and never decides the answer. */
    if (plat_probe_folder_writable(dir)) {
        /* The return is 1 only once the directory has really changed; on 0 the working directory
           is as before. */
        if (chdir(dir) == 0) {
            fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", dir);
            return 1;
        }
        fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir);
        return 0;
    }
    fprintf(stderr, "[Launcher] Executable directory '%s' is not writable; config and saves stay in the current directory.\n", dir);
    return 0;
}
