/* Replacing a file safely: the bytes go to "<path>.tmp", which is flushed,
 * synced and closed, then renamed over path, and the folder is synced so
 * that the rename itself survives a power cut. */
#ifndef ORVANE_PLATFORM_FILE_REPLACE_H
#define ORVANE_PLATFORM_FILE_REPLACE_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when path holds exactly the bytes; on failure the temporary file is
 * removed and whatever path held before is left as it was. */
int plat_replace_file(const char *path, const void *bytes, size_t size);

/* For writers that stream: opens "<path>.tmp" for writing (null on failure;
 * tmp receives its name). */
FILE *plat_replace_begin(const char *path, char *tmp, size_t tmp_size);
/* Flushes, syncs and closes f, then renames tmp over path when ok is still
 * set and syncs path's folder; on any failure removes tmp. Returns the
 * outcome. */
int plat_replace_finish(FILE *f, const char *tmp, const char *path, int ok);

/* Makes copy hold the bytes path holds now, without touching path: a hard
 * link when the file system has them, else a copy through copy's temporary
 * file. Returns 1 on success. */
int plat_keep_copy(const char *path, const char *copy);

/* Test seam: every step of the safe replace (write, flush, fsync, link,
 * unlink, rename, dirsync) passes here first. With ORVANE_FILE_STEP_KILL=N in the
 * environment the process is killed at the N-th step, as a crash or power
 * cut would stop it there. */
void plat_file_step(const char *what, const char *path);

/* Syncs the folder that holds path, so that a rename or link done in it is
 * on disk (a step of plat_file_step, "dirsync"). 1 on success. */
int plat_sync_parent(const char *path);

/* Moves the finished file src over dst: src is synced, renamed (replacing
 * dst) and dst's folder synced. 1 on success; on failure dst is untouched. */
int plat_move_replace(const char *src, const char *dst);

#ifdef __cplusplus
}
#endif
#endif
