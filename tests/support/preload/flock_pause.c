/* Test-only preload library: the first exclusive flock() of the process on
 * a file named "*.generate.lock" (the code-generation lock beside an output
 * folder) stops after the file was opened and before it is locked, until the
 * test writes a byte into the FIFO named by FLOCK_PAUSE_FIFO (or closes it).
 * The test knows the process has stopped there once it can open the FIFO for
 * writing: the reader opens it only at that point. Every later call, and
 * every call without FLOCK_PAUSE_FIFO, is the C library's own. */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static atomic_int g_paused;

/* Whether the descriptor's file is named "*.generate.lock". */
static int names_lock_file(int fd)
{
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, name, sizeof name - 1);
    if (n <= 0)
        return 0;
    name[n] = '\0';
    static const char suffix[] = ".generate.lock";
    size_t len = (size_t)n, want = sizeof suffix - 1;
    return len >= want && strcmp(name + len - want, suffix) == 0;
}

static void wait_for_test(const char *fifo)
{
    int in;
    while ((in = open(fifo, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (in < 0)
        return;
    char byte;
    while (read(in, &byte, 1) < 0 && errno == EINTR) {
    }
    close(in);
}

int flock(int fd, int operation)
{
    int (*real)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    const char *fifo = getenv("FLOCK_PAUSE_FIFO");
    if (fifo && fifo[0] && (operation & LOCK_EX) && names_lock_file(fd) && atomic_exchange(&g_paused, 1) == 0) {
        int saved = errno;
        wait_for_test(fifo);
        errno = saved;
    }
    return real(fd, operation);
}
