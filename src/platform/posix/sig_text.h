/* Text for signal handlers: a fixed buffer filled by a formatter that
 * allocates nothing, takes no lock and touches no locale, the current UTC
 * time by arithmetic, and whole writes to a file descriptor. Every function
 * here may be called from a signal handler.
 *
 * plat_text_fmt knows %%, %c, %s, the integers %d %i %u %x %X with the size
 * prefixes l and ll, a zero flag and a width, and %.<n>f for doubles whose
 * whole part fits 64 bits. What does not fit the buffer is dropped and
 * remembered in `overflow`. */
#ifndef ORVANE_PLATFORM_SIG_TEXT_H
#define ORVANE_PLATFORM_SIG_TEXT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlatText {
    char *buf;     /* not owned; always NUL-terminated when size > 0 */
    size_t size;
    size_t len;
    int overflow;
} PlatText;

void plat_text_init(PlatText *t, char *buf, size_t size);
void plat_text_put(PlatText *t, const char *s);
void plat_text_putn(PlatText *t, const char *s, size_t n);
void plat_text_fmt(PlatText *t, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void plat_text_vfmt(PlatText *t, const char *fmt, va_list ap);

/* Formats into a stack buffer of 1,024 bytes and writes it to fd. */
void plat_fd_printf(int fd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* Writes all of data, again after EINTR; 0 with errno on failure. */
int plat_write_all(int fd, const void *data, size_t len);

/* The current UTC time from the real-time clock; 0 when it cannot be read. */
typedef struct PlatUtc {
    int year, month, day, hour, minute, second;
} PlatUtc;
int plat_utc_now(PlatUtc *out);
/* Seconds since 1970 as a UTC calendar time (no time-zone files read). */
void plat_utc_from_seconds(int64_t seconds, PlatUtc *out);

/* The system's English text for errno value err ("Unknown error" when none);
 * reads a constant table only. */
const char *plat_errno_text(int err);

#ifdef __cplusplus
}
#endif
#endif
