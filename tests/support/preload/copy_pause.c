/* Test-only preload library: the process's COPY_PAUSE_AFTER-th futimens() on
 * a regular file (a copy of the generator's output sets each copied file's
 * time last) stops before the time is set, until the test writes a byte into
 * the FIFO named by COPY_PAUSE_FIFO (or closes it). The test knows the
 * process has stopped there once it can open the FIFO for writing: the
 * reader opens it only at that point. Every other call, and every call
 * without both variables, is the C library's own. */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static atomic_long g_files;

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

int futimens(int fd, const struct timespec times[2])
{
    int (*real)(int, const struct timespec[2]) = (int (*)(int, const struct timespec[2]))dlsym(RTLD_NEXT, "futimens");
    const char *fifo = getenv("COPY_PAUSE_FIFO");
    const char *after = getenv("COPY_PAUSE_AFTER");
    struct stat st;
    if (fifo && fifo[0] && after && atol(after) > 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        atomic_fetch_add(&g_files, 1) + 1 == atol(after)) {
        int saved = errno;
        wait_for_test(fifo);
        errno = saved;
    }
    return real(fd, times);
}
