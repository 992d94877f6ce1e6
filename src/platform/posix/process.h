/* Process services: child processes from an argument vector, standard-error
 * redirection for processes without a console. */
#ifndef ORVANE_PLATFORM_PROCESS_H
#define ORVANE_PLATFORM_PROCESS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLAT_SPAWN_DETACH = 1, /* new session, not waited for */
    PLAT_SPAWN_GROUP = 2,  /* leads a process group of its own, which the
                              processes it starts join: stopping it stops
                              them too (process_run.h) */
};

/* Starts argv[0] (a path, no PATH search) with argv. Never uses a shell.
 * Returns the child's process id, or -1 on failure. */
long plat_spawn(const char *const *argv, int flags);
/* Waits for a child started without PLAT_SPAWN_DETACH; its exit status, or
 * 128 + signal, or -1. */
int plat_wait(long pid);

/* The process ids of this process's children, read from /proc (those that
 * have ended but were not yet collected among them), at most max of them;
 * their number. */
int plat_child_processes(long *out, int max);

/* True when the process has no usable standard-error stream. */
int plat_stderr_missing(void);
/* Reopens standard error (and standard output with it) on "<exe>.log", where
 * the executable path's last "." and what follows are replaced by ".log". */
int plat_redirect_stderr_to_log(void);
/* The log path that plat_redirect_stderr_to_log would use. */
int plat_log_path_for(const char *exe_path, char *out, size_t size);

/* Creates a file of a name no other file has in folder (mkstemp), then
 * removes it. True when the folder accepted the new file; false with the
 * reason in errno. A file left behind by a probe that was stopped half-way
 * never makes a later probe fail. */
int plat_probe_folder_writable(const char *folder);

#ifdef __cplusplus
}
#endif
#endif
