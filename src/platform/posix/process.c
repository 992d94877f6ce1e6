/*
 * Starts and collects child processes, lists the children of this one through /proc, sends the
 * standard streams to a log file, and tests whether a folder accepts new files. A child's id from
 * plat_spawn goes to plat_wait, which reaps it and folds its end into one number. The log
 * redirection derives its file name from the executable's path through plat_log_path_for. Apart
 * from the process's own streams and children, the functions share no state.
 */
#include "platform/posix/process.h"
#include "platform/posix/exe_paths.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

long plat_spawn(const char *const *argv, int flags)
{
    if (!argv || !argv[0] || !argv[0][0])
        return -1;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    if (flags & PLAT_SPAWN_DETACH)
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], NULL, &attr, (char *const *)argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -1;
    return (long)pid;
}

int plat_wait(long pid)
{
    int status = 0;
    for (;;) {
        /* A signal handled in this process can interrupt the wait; only other errors, such as a
           child already collected, end it with -1. */
        if (waitpid((pid_t)pid, &status, 0) >= 0)
            break;
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    /* A child killed by signal 9 gives 137, as a shell reports it. */
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

/* The parent of a process, from its /proc stat line ("pid (name) state
 * ppid ..."; the name may hold blanks and parentheses); -1 when unknown. */
static long parent_of(const char *pid_text)
{
    char path[64], line[512];
    snprintf(path, sizeof path, "/proc/%s/stat", pid_text);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0)
        return -1;
    line[n] = 0;
    /* The last parenthesis ends the name, even if the name contains some: "42 (a) b) S 7" yields
       parent 7. */
    const char *name_end = strrchr(line, ')');
    long ppid = -1;
    if (!name_end || sscanf(name_end + 1, " %*c %ld", &ppid) != 1)
        return -1;
    return ppid;
}

int plat_child_processes(long *out, int max)
{
    DIR *proc = opendir("/proc");
    if (!proc || !out || max <= 0) {
        if (proc)
            closedir(proc);
        return 0;
    }
    const long self = (long)getpid();
    int count = 0;
    for (struct dirent *e; count < max && (e = readdir(proc)) != NULL;) {
        char *end = NULL;
        long pid = strtol(e->d_name, &end, 10);
        /* Entries that are not wholly a number, such as "self", are not processes. One that ends
           during the scan has no readable parent and is passed over. */
        if (pid > 0 && end && !*end && parent_of(e->d_name) == self)
            out[count++] = pid;
    }
    closedir(proc);
    return count;
}

int plat_stderr_missing(void)
{
    struct stat st;
    return fcntl(STDERR_FILENO, F_GETFD) == -1 || fstat(STDERR_FILENO, &st) != 0;
}

int plat_log_path_for(const char *exe_path, char *out, size_t size)
{
    size_t n = exe_path ? strlen(exe_path) : 0;
    if (n < 1 || n > 255)
        return 0;
    const char *slash = strrchr(exe_path, '/');
    const char *dot = strrchr(exe_path, '.');
    /* A dot counts only in the last path component: "/opt/tool.bin" gives "/opt/tool.log", but
       "/opt/app.d/tool" gives "/opt/app.d/tool.log". */
    size_t keep = (dot && (!slash || dot > slash)) ? (size_t)(dot - exe_path) : n;
    int w = snprintf(out, size, "%.*s.log", (int)keep, exe_path);
    return w > 0 && (size_t)w < size;
}

int plat_redirect_stderr_to_log(void)
{
    char exe[1024];
    char log[1024];
    if (!desktop_module_path(exe, sizeof exe) || !plat_log_path_for(exe, log, sizeof log))
        return 0;
    if (!freopen(log, "w", stderr))
        return 0;
    /* Unbuffered, so that messages reach the log even if the process dies abruptly. */
    setvbuf(stderr, NULL, _IONBF, 0);
    if (dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
        setvbuf(stdout, NULL, _IONBF, 0);
    return 1;
}

int plat_probe_folder_writable(const char *folder)
{
    char path[PATH_MAX];
    if (!folder || !folder[0]) {
        errno = EINVAL;
        return 0;
    }
    const char *sep = folder[strlen(folder) - 1] == '/' ? "" : "/";
    if (snprintf(path, sizeof path, "%s%s.orvane_write_probe.XXXXXX", folder, sep) >= (int)sizeof path) {
        errno = ENAMETOOLONG;
        return 0;
    }
    /* mkostemp writes the name it chose into path, which is what unlink then removes. */
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0)
        return 0;
    close(fd);
    unlink(path);
    return 1;
}

