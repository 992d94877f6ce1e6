/* Test-only preload library: every allocation function of the process
 * passes one lock, the way the C library's own allocator passes its arena
 * lock. A thread of this library waits for a byte on the FIFO named by
 * ALLOC_LOCK_FIFO, takes that lock and, still holding it, crashes: by
 * raising SIGABRT (ALLOC_LOCK_MODE=abort, as the library's heap checks do
 * inside free) or by writing to address 8 (ALLOC_LOCK_MODE=fault). From
 * then on any allocation in the process waits forever, so a crash path that
 * allocates never ends. */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *ptr, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void *ptr);

static pthread_mutex_t g_alloc_lock = PTHREAD_MUTEX_INITIALIZER;

void *malloc(size_t size)
{
    pthread_mutex_lock(&g_alloc_lock);
    void *p = __libc_malloc(size);
    pthread_mutex_unlock(&g_alloc_lock);
    return p;
}

void *calloc(size_t count, size_t size)
{
    pthread_mutex_lock(&g_alloc_lock);
    void *p = __libc_calloc(count, size);
    pthread_mutex_unlock(&g_alloc_lock);
    return p;
}

void *realloc(void *ptr, size_t size)
{
    pthread_mutex_lock(&g_alloc_lock);
    void *p = __libc_realloc(ptr, size);
    pthread_mutex_unlock(&g_alloc_lock);
    return p;
}

void free(void *ptr)
{
    pthread_mutex_lock(&g_alloc_lock);
    __libc_free(ptr);
    pthread_mutex_unlock(&g_alloc_lock);
}

void *memalign(size_t alignment, size_t size)
{
    pthread_mutex_lock(&g_alloc_lock);
    void *p = __libc_memalign(alignment, size);
    pthread_mutex_unlock(&g_alloc_lock);
    return p;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return 12; /* ENOMEM */
    *out = p;
    return 0;
}

/* The crashing thread: named so that the report's stack shows it. */
__attribute__((noinline)) static void alloc_lock_crash_holding_lock(int fault)
{
    pthread_mutex_lock(&g_alloc_lock);
    if (fault) {
        volatile int *volatile target = (volatile int *)(uintptr_t)8;
        *target = 1;
    } else {
        raise(SIGABRT);
    }
    for (;;)
        pause();
}

static void *alloc_lock_thread(void *arg)
{
    const char *fifo = (const char *)arg;
    int fd = open(fifo, O_RDONLY | O_CLOEXEC);
    char byte;
    if (fd < 0 || read(fd, &byte, 1) != 1)
        return NULL;
    const char *mode = getenv("ALLOC_LOCK_MODE");
    alloc_lock_crash_holding_lock(mode && strcmp(mode, "fault") == 0);
    return NULL;
}

__attribute__((constructor)) static void alloc_lock_start(void)
{
    const char *fifo = getenv("ALLOC_LOCK_FIFO");
    if (!fifo || !fifo[0])
        return;
    pthread_t t;
    if (pthread_create(&t, NULL, alloc_lock_thread, (void *)fifo) == 0)
        pthread_detach(t);
}
