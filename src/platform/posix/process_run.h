/* Running tools as child processes: an argument vector with a working
 * folder and the inherited environment, an optional pipe on standard output
 * read line by line, waits with a time limit, a PATH search, and folder
 * creation and removal kept inside a given root. */
#ifndef ORVANE_PLATFORM_PROCESS_RUN_H
#define ORVANE_PLATFORM_PROCESS_RUN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLAT_WAIT_TIMED_OUT = -2, /* the child outlived its time limit and was stopped */
    PLAT_WAIT_STOPPED = -3,   /* the caller asked the child to stop */
};

/* Starts argv[0] (a path, no PATH search, never a shell) with argv in the
 * working folder cwd (null: the current one) and the inherited environment.
 * flags: PLAT_SPAWN_DETACH or PLAT_SPAWN_GROUP from process.h. With stdout_fd non-null the
 * child's standard output is a pipe whose reading end is stored there (the
 * caller closes it). Returns the process id or -1. */
long plat_spawn_in(const char *const *argv, const char *cwd, int flags, int *stdout_fd);
/* plat_spawn_in that also hands the child the open descriptor keep_fd, at
 * the same number (a lock held with flock() is then held while the child
 * or anything it starts keeps it open). */
long plat_spawn_keeping(const char *const *argv, const char *cwd, int flags, int *stdout_fd, int keep_fd);

/* Reads fd to its end, calling line_fn for each line without its line end
 * (a last line without one too), then closes fd. Lines longer than 4,095
 * bytes are split. Returns the number of lines. */
typedef void (*PlatLineFn)(void *ctx, const char *line);
int plat_read_lines(int fd, PlatLineFn line_fn, void *ctx);

/* Waits for a child; timeout_ms < 0 waits without limit. When the limit
 * passes the child is stopped as plat_stop_child does; the result is then
 * PLAT_WAIT_TIMED_OUT. Otherwise the exit status, 128 + signal for a child
 * ended by a signal, or -1. */
int plat_wait_timeout(long pid, int timeout_ms);

/* Asked every few milliseconds while a child runs: non-zero stops it. */
typedef int (*PlatStopFn)(void *ctx);

/* plat_wait_timeout that also stops the child as soon as stop(ctx) says so;
 * the result is then PLAT_WAIT_STOPPED. stop may be null. */
int plat_wait_or_stop(long pid, int timeout_ms, PlatStopFn stop, void *ctx);

/* Stops a child and reaps it: SIGTERM, SIGKILL when it has not ended one
 * second later. A child started with PLAT_SPAWN_GROUP is stopped with every
 * process of its group, so nothing it started outlives it. */
void plat_stop_child(long pid);

/* Runs argv in cwd, in a process group of its own, and waits (timeout as
 * above, so a stop takes what it started too); the result of the wait, or
 * -1 when the child could not start. */
int plat_run_wait(const char *const *argv, const char *cwd, int timeout_ms);

/* Looks name up in the folders of PATH as a shell would find a command:
 * the first regular executable file. A name holding "/" is taken as it is.
 * True when found and the full path fit in out. */
int plat_find_in_path(const char *name, char *out, size_t size);

/* Creates path and every missing parent folder. True when path is a folder
 * afterwards. */
int plat_mkdirs(const char *path);

/* Removes path with everything below it, without following symbolic links,
 * only when path lies strictly inside root (both resolved). True when path
 * no longer exists afterwards. */
int plat_remove_tree_within(const char *path, const char *root);

#ifdef __cplusplus
}
#endif
#endif
