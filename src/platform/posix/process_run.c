/*
 * Runs child processes with a working folder, captured output and time limits, and holds the file
 * helpers that go with them: a PATH search, folder creation and bounded tree removal. A child is
 * started by plat_spawn_keeping, its output can be read to the end with plat_read_lines, and its
 * id must then go to one of the waiting functions or to plat_stop_child, which reap it. An id must
 * not be used after that, since the system may give it to another process. Time limits are kept by
 * polling, and a child that overruns is stopped together with its process group if it leads one.
 */
#include "platform/posix/process_run.h"
#include "platform/posix/process.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

/* The actions run in the child in the order added, before the program is executed, so a relative
   argv[0] is looked up from cwd. */
static int spawn_actions(posix_spawn_file_actions_t *fa, const char *cwd, const int pipe_fds[2], int keep_fd)
{
    if (cwd && cwd[0] && posix_spawn_file_actions_addchdir_np(fa, cwd) != 0)
        return 0;
    /* A descriptor duplicated onto itself loses its close-on-exec flag in
     * the child only. */
    if (keep_fd >= 0 && posix_spawn_file_actions_adddup2(fa, keep_fd, keep_fd) != 0)
        return 0;
    if (pipe_fds) {
        if (posix_spawn_file_actions_adddup2(fa, pipe_fds[1], STDOUT_FILENO) != 0)
            return 0;
        posix_spawn_file_actions_addclose(fa, pipe_fds[0]);
        posix_spawn_file_actions_addclose(fa, pipe_fds[1]);
    }
    return 1;
}

long plat_spawn_in(const char *const *argv, const char *cwd, int flags, int *stdout_fd)
{
    return plat_spawn_keeping(argv, cwd, flags, stdout_fd, -1);
}

long plat_spawn_keeping(const char *const *argv, const char *cwd, int flags, int *stdout_fd, int keep_fd)
{
    if (stdout_fd)
        *stdout_fd = -1;
    if (!argv || !argv[0] || !argv[0][0])
        return -1;
    int fds[2] = {-1, -1};
    /* Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
       write end would hold back the reader's end of file. */
    if (stdout_fd && pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    /* A new session already makes the child a group leader, so detaching takes precedence. Group 0
       means a group numbered after the child itself. */
    if (flags & PLAT_SPAWN_DETACH) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    } else if (flags & PLAT_SPAWN_GROUP) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = -1;
    int rc = -1;
    if (spawn_actions(&fa, cwd, stdout_fd ? fds : NULL, keep_fd))
        rc = posix_spawn(&pid, argv[0], &fa, &attr, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (stdout_fd) {
        /* The parent must drop its write end, or reading fds[0] would never reach end of file. */
        close(fds[1]);
        if (rc == 0)
            *stdout_fd = fds[0];
        else
            close(fds[0]);
    }
    return rc == 0 ? (long)pid : -1;
}

/* Calls line_fn for each line until end of file or a read error, then closes fd, which it owns
   from the call on. Empty lines are passed too, and a last line without a newline counts. The text
   is valid only during the callback, as the buffer is reused. */
int plat_read_lines(int fd, PlatLineFn line_fn, void *ctx)
{
    if (fd < 0)
        return 0;
    char line[4096];
    size_t used = 0;
    int count = 0;
    char chunk[1024];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; i++) {
            char c = chunk[i];
            /* An overlong line is handed over in pieces of at most 4095 characters, and the
               character that did not fit starts the next piece: 5000 characters and a newline
               arrive as 4095 and 905. */
            if (c == '\n' || used == sizeof line - 1) {
                if (used > 0 && line[used - 1] == '\r')
                    used--;
                line[used] = '\0';
                if (line_fn)
                    line_fn(ctx, line);
                count++;
                used = 0;
                if (c == '\n')
                    continue;
            }
            line[used++] = c;
        }
    }
    if (used > 0) {
        line[used] = '\0';
        if (line_fn)
            line_fn(ctx, line);
        count++;
    }
    close(fd);
    return count;
}

static int status_result(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

/* Polls for the child's end for at most ms milliseconds (ms < 0: without
 * limit), asking stop between polls; 1 ended (status stored), 0 still running
 * after ms, 2 stop said so, -1 error. */
static int reap_within(pid_t pid, long ms, PlatStopFn stop, void *ctx, int *status)
{
    struct timespec nap = {0, 5 * 1000 * 1000};
    /* Time is counted in naps of 5 ms, not by a clock: a limit of 12 polls at 0, 5, 10 and 15 and
       then gives up. A limit of 0 still polls once. */
    for (long waited = 0;; waited += 5) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid)
            return 1;
        if (r < 0 && errno != EINTR)
            return -1;
        /* Asked only after the poll, so a child that has already ended yields its status even when
           a stop is wanted. */
        if (stop && stop(ctx))
            return 2;
        if (ms >= 0 && waited >= ms)
            return 0;
        nanosleep(&nap, NULL);
    }
}

/* True while the child has ended but is not reaped yet (or was never ours). */
static int child_ended(pid_t pid)
{
    siginfo_t info;
    /* With WNOHANG a child still running leaves si_pid at 0, which the comparison below relies on.
       WNOWAIT leaves an ended child unreaped, so its number stays reserved. */
    memset(&info, 0, sizeof info);
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return 1;
    return info.si_pid == pid;
}

/* The child's group when it leads one of its own, else the child alone. */
static void signal_child(pid_t pid, int sig)
{
    if (getpgid(pid) == pid)
        kill(-pid, sig);
    else
        kill(pid, sig);
}

/* Asks with SIGTERM, allows about a second, then sends SIGKILL and reaps the child. Blocks until
   the child is gone; its status is discarded. */
void plat_stop_child(long pid)
{
    if (pid <= 0)
        return;
    pid_t p = (pid_t)pid;
    /* Noted before any signal is sent, so that the later choice between group and single process
       does not depend on the child's state by then. */
    int leads_group = getpgid(p) == p;
    signal_child(p, SIGTERM);
    struct timespec nap = {0, 5 * 1000 * 1000};
    for (int waited = 0; waited < 1000 && !child_ended(p); waited += 5)
        nanosleep(&nap, NULL);
    /* The unreaped child keeps its group's number taken, so the group is
     * still the one it started; whatever of it is left gets SIGKILL. */
    if (leads_group)
        kill(-p, SIGKILL);
    else if (!child_ended(p))
        kill(p, SIGKILL);
    plat_wait(pid);
}

/* Returns the exit status, 128 + signal, or -1 on error; a child stopped here gives
   PLAT_WAIT_STOPPED or PLAT_WAIT_TIMED_OUT instead. A negative timeout waits without limit, and
   with no stop function either it blocks rather than polls. */
int plat_wait_or_stop(long pid, int timeout_ms, PlatStopFn stop, void *ctx)
{
    if (pid <= 0)
        return -1;
    if (timeout_ms < 0 && !stop)
        return plat_wait(pid);
    int status = 0;
    int r = reap_within((pid_t)pid, timeout_ms, stop, ctx, &status);
    if (r == 1)
        return status_result(status);
    if (r < 0)
        return -1;
    plat_stop_child(pid);
    return r == 2 ? PLAT_WAIT_STOPPED : PLAT_WAIT_TIMED_OUT;
}

int plat_wait_timeout(long pid, int timeout_ms)
{
    return plat_wait_or_stop(pid, timeout_ms, NULL, NULL);
}

int plat_run_wait(const char *const *argv, const char *cwd, int timeout_ms)
{
    /* A group of its own lets a timeout also end the processes the child has started. */
    long pid = plat_spawn_in(argv, cwd, PLAT_SPAWN_GROUP, NULL);
    if (pid < 0)
        return -1;
    return plat_wait_timeout(pid, timeout_ms);
}

static int is_executable_file(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

/* A name with a slash is taken as a path and not searched for. Otherwise the first PATH folder
   holding an executable regular file of that name wins. */
int plat_find_in_path(const char *name, char *out, size_t size)
{
    if (!name || !name[0] || !out || size == 0)
        return 0;
    if (strchr(name, '/')) {
        if (!is_executable_file(name) || strlen(name) >= size)
            return 0;
        memcpy(out, name, strlen(name) + 1);
        return 1;
    }
    const char *path = getenv("PATH");
    if (!path)
        return 0;
    for (const char *p = path;;) {
        const char *end = strchr(p, ':');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        char candidate[PATH_MAX];
        /* An empty PATH entry means the current folder: in ":/bin" the first candidate is
           "./name". */
        int w = len == 0 ? snprintf(candidate, sizeof candidate, "./%s", name)
                         : snprintf(candidate, sizeof candidate, "%.*s/%s", (int)len, p, name);
        if (w > 0 && (size_t)w < sizeof candidate && is_executable_file(candidate) && (size_t)w < size) {
            memcpy(out, candidate, (size_t)w + 1);
            return 1;
        }
        if (!end)
            return 0;
        p = end + 1;
    }
}

static int is_dir(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int plat_mkdirs(const char *path)
{
    if (!path || !path[0])
        return 0;
    char buf[PATH_MAX];
    size_t n = strlen(path);
    if (n >= sizeof buf)
        return 0;
    memcpy(buf, path, n + 1);
    for (size_t i = 1; i < n; i++) {
        if (buf[i] != '/')
            continue;
        buf[i] = '\0';
        /* The result is ignored because the folder often exists already; the is_dir check at the
           end decides. For "/a/b" this makes "/a", and the call after the loop makes "/a/b". */
        mkdir(buf, 0755);
        buf[i] = '/';
    }
    mkdir(buf, 0755);
    return is_dir(buf);
}

static int remove_entry(const char *path, const struct stat *st, int type, struct FTW *ftw)
{
    (void)st;
    (void)ftw;
    /* The walk is depth first, so a folder arrives as FTW_DP after its contents and is empty for
       rmdir. A nonzero result stops the walk. */
    return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

/* Removes path only when it resolves to a place strictly below root. Returns 1 when nothing is
   left at path, including when nothing was there to begin with. */
int plat_remove_tree_within(const char *path, const char *root)
{
    if (!path || !root)
        return 0;
    struct stat st;
    if (lstat(path, &st) != 0)
        return errno == ENOENT;
    char real_root[PATH_MAX];
    char real_parent[PATH_MAX];
    char parent[PATH_MAX];
    if (!realpath(root, real_root))
        return 0;
    /* Resolve the folder holding path, so a link at path itself is removed as
     * a link, never followed. */
    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/')
        n--;
    const char *slash = memrchr(path, '/', n);
    const char *base = slash ? slash + 1 : path;
    size_t base_len = n - (size_t)(base - path);
    int w = slash ? snprintf(parent, sizeof parent, "%.*s", (int)(slash == path ? 1 : slash - path), path)
                  : snprintf(parent, sizeof parent, ".");
    if (w <= 0 || (size_t)w >= sizeof parent || !realpath(parent, real_parent))
        return 0;
    /* These names would lead to the parent itself or above it, past what realpath has resolved. */
    if (base_len == 0 || (base_len == 1 && base[0] == '.') || (base_len == 2 && base[0] == '.' && base[1] == '.'))
        return 0;
    char full[PATH_MAX];
    w = snprintf(full, sizeof full, "%s/%.*s", strcmp(real_parent, "/") == 0 ? "" : real_parent, (int)base_len,
                 base);
    if (w <= 0 || (size_t)w >= sizeof full)
        return 0;
    size_t root_len = strlen(real_root);
    /* The character after the prefix must be a slash: with root "/srv/app", "/srv/app2/x" has a
       "2" there and is refused. The length test refuses root itself. */
    int inside = strncmp(full, real_root, root_len) == 0 && (full[root_len] == '/' || strcmp(real_root, "/") == 0) &&
                 strlen(full) > root_len + 1;
    if (!inside)
        return 0;
    /* FTW_PHYS makes the walk remove links inside the tree as links, without entering what they
       point to. */
    if (S_ISDIR(st.st_mode))
        nftw(full, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    else
        unlink(full);
    /* Success is judged by the entry being gone, which also covers a walk that stopped half-way. */
    return lstat(full, &st) != 0;
}
