/* Replacing a file safely: the bytes go to a temporary file beside the
 * target, which is flushed, synced and closed, then renamed over the target,
 * and the folder is synced so that the rename itself survives a power cut.
 *
 * What holds for every replace of path:
 * - The target is path, or, when path is a symbolic link, the file at the
 *   end of its chain of links: the link stays a link and its target gets
 *   the new bytes (settings kept elsewhere through a link stay there).
 * - The temporary file is "<target>.tmp", a fixed name that readers
 *   recovering from a crash look for. It is created new and exclusively,
 *   never opened through something already there: a link, a hard link or a
 *   leftover at that name loses only the name (what a link points to, and a
 *   file's other names, keep their bytes); a folder there makes the replace
 *   fail.
 * - Its writer holds a lock on it (flock) from its creation until it is
 *   renamed into place or removed, so that writers of one file in several
 *   processes take turns: a writer that finds the name held waits for the
 *   holder to finish (at most 30 s), and only a leftover whose writer is
 *   gone (its lock went with it) is removed to make way. No writer ever
 *   unlinks or publishes another live writer's temporary file.
 * - The new file gets the permissions of the file it replaces. */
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

/* For writers that stream: creates the temporary file of a replace of path
 * and opens it for writing (null on failure, errno set; tmp receives its
 * name whenever it fits, so that a failure can name it). */
FILE *plat_replace_begin(const char *path, char *tmp, size_t tmp_size);
/* A descriptor that keeps the lock of f's temporary file after f is
 * closed, for writers that rename it themselves: closed once the name is
 * settled. -1 when it cannot be had. */
int plat_replace_hold(FILE *f);
/* For readers that take a whole leftover temporary file: the lock of the
 * regular file at tmp (a descriptor holding it, read-only), taken only when
 * no live writer holds it; wait set waits for one (at most 30 s) as a
 * writer does. -1 with errno EWOULDBLOCK while a live writer holds it,
 * ENOENT when it is gone (or published meanwhile), EINVAL when it is not a
 * plain file with one name. */
int plat_replace_claim(const char *tmp, int wait);
/* Flushes, syncs and closes f (from plat_replace_begin(path, tmp, ...)),
 * then renames tmp over the target when ok is still set and syncs the
 * target's folder; on any failure removes tmp. Returns the outcome. */
int plat_replace_finish(FILE *f, const char *tmp, const char *path, int ok);

/* The file a replace of path writes (see above) into target. 0 when the
 * chain of links is too long or a name does not fit (errno set). */
int plat_replace_target(const char *path, char *target, size_t size);

/* 1 when the file at path (links followed) exists and the user made it
 * read-only: nobody may write it, or this user may not. Writers of the
 * user's settings leave such a file as it is and say so. */
int plat_file_read_only(const char *path);

/* Makes copy hold the bytes path holds now, without touching path: a hard
 * link (to the file a link at path leads to) when the file system has
 * them, else a copy through copy's temporary file. Returns 1 on success. */
int plat_keep_copy(const char *path, const char *copy);

/* Test seam: every step of the safe replace (write, flush, fsync, link,
 * unlink, rename, dirsync), and each rename and delete of a package
 * install's publish, passes here first. With ORVANE_FILE_STEP_KILL=N in the
 * environment the process is killed at the N-th step, as a crash or power
 * cut would stop it there. */
void plat_file_step(const char *what, const char *path);

/* Syncs the folder that holds path, so that a rename or link done in it is
 * on disk (a step of plat_file_step, "dirsync"). 1 on success. */
int plat_sync_parent(const char *path);

/* Moves the finished file src over the name dst (a link there is replaced,
 * not followed): src is synced, renamed and dst's folder synced. 1 on
 * success; on failure dst is untouched. */
int plat_move_replace(const char *src, const char *dst);

#ifdef __cplusplus
}
#endif
#endif
