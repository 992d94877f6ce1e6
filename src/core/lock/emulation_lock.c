/*
 * Builds one recursive mutex on first use and offers two ways to hold it. The counted pair tracks
 * each thread's depth, so that its last release can run the hook; the bare pair skips both.
 */
#include "core/lock/emulation_lock.h"

#include <pthread.h>

static pthread_mutex_t g_lock;
static pthread_once_t g_lock_once = PTHREAD_ONCE_INIT;
static _Thread_local EmulationLockThread t_record;
static void (*g_release_hook)(void);

static void lock_init(void)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&g_lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

void emulation_lock(void)
{
    pthread_once(&g_lock_once, lock_init);
    pthread_mutex_lock(&g_lock);
    t_record.depth++;
}

void emulation_unlock(void)
{
    pthread_once(&g_lock_once, lock_init);
    if (t_record.depth <= 0)
        return; /* not held by this thread: unlocking would be undefined */
    t_record.depth--;
    pthread_mutex_unlock(&g_lock);
    /* The hook runs after the counted hold is given up, so it may take the lock again itself. */
    if (t_record.depth == 0 && t_record.run_throttle && g_release_hook)
        g_release_hook();
}

void emulation_mutex_lock(void)
{
    pthread_once(&g_lock_once, lock_init);
    pthread_mutex_lock(&g_lock);
}

void emulation_mutex_unlock(void)
{
    /* Must pair with emulation_mutex_lock on the same thread; no depth check guards this path. */
    pthread_mutex_unlock(&g_lock);
}

EmulationLockThread *emulation_lock_thread(void)
{
    return &t_record;
}

void emulation_lock_set_release_hook(void (*hook)(void))
{
    g_release_hook = hook;
}
