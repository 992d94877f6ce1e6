/* Allocation-free text, time and writes for signal handlers. */
#include "platform/posix/sig_text.h"

#include <errno.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void plat_text_init(PlatText *t, char *buf, size_t size)
{
    t->buf = buf;
    t->size = size;
    t->len = 0;
    t->overflow = 0;
    if (size)
        buf[0] = 0;
}

/* The last byte of buf is kept for the terminator: with size 4, "abcd" leaves "abc", len 3 and
   overflow set. With size 0 nothing is stored, and the first byte already sets overflow. */
void plat_text_putn(PlatText *t, const char *s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (t->len + 1 >= t->size) {
            t->overflow = 1;
            break;
        }
        t->buf[t->len++] = s[i];
    }
    if (t->size)
        t->buf[t->len] = 0;
}

/* A null s adds nothing here; the "(null)" text comes from the %s case of plat_text_vfmt. */
void plat_text_put(PlatText *t, const char *s)
{
    plat_text_putn(t, s, s ? strlen(s) : 0);
}

/* Digits of v in base 10 or 16, padded to width with pad. */
static void put_unsigned(PlatText *t, unsigned long long v, unsigned base, int upper, int width, char pad,
                         int negative)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    /* Enough for the largest 64-bit value, which takes 20 digits in base 10 and 16 in base 16. */
    char tmp[24];
    int n = 0;
    /* Digits come out lowest first and are written back in reverse below. Testing at the end makes
       0 yield one digit. */
    do {
        tmp[n++] = digits[v % base];
        v /= base;
    } while (v);
    /* The sign counts towards width, and its place depends on pad: -5 at width 4 gives "-005" with
       '0', but two spaces and "-5" with ' '. */
    int total = n + negative;
    if (negative && pad == '0')
        plat_text_putn(t, "-", 1);
    for (; total < width; total++)
        plat_text_putn(t, &pad, 1);
    if (negative && pad != '0')
        plat_text_putn(t, "-", 1);
    while (n)
        plat_text_putn(t, &tmp[--n], 1);
}

static void put_signed(PlatText *t, long long v, int width, char pad)
{
    /* Negated as unsigned because the lowest long long has no positive counterpart, so negating it
       as signed would overflow. */
    unsigned long long mag = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
    put_unsigned(t, mag, 10, 0, width, pad, v < 0);
}

/* %.<prec>f: rounded to prec decimals (at most 9). */
static void put_fixed(PlatText *t, double v, int prec)
{
    if (prec > 9)
        prec = 9;
    /* Only NaN differs from itself. It would fail both comparisons below and reach the integer
       conversion, which is undefined for it. */
    if (v != v) {
        plat_text_put(t, "nan");
        return;
    }
    if (v < 0) {
        plat_text_putn(t, "-", 1);
        v = -v;
    }
    unsigned long long scale = 1;
    for (int i = 0; i < prec; i++)
        scale *= 10;
    /* Keeps the scaled value below 2^64, about 1.845e19. The limit drops as prec grows: at 6
       decimals anything from 1.8e13 up, infinity included, prints as "inf". */
    if (v >= 1.8e19 / (double)scale) {
        plat_text_put(t, "inf");
        return;
    }
    /* In extended precision the product keeps the double's exact value far
     * enough for the rounding to match printf's. */
    unsigned long long all = (unsigned long long)((long double)v * (long double)scale + 0.5L);
    /* Rounding before the split lets a carry reach the whole part: 1.999 at 2 decimals becomes
       200, so "2" and "00". Zero padding keeps 1.05 from printing as "1.5". */
    put_unsigned(t, all / scale, 10, 0, 0, ' ', 0);
    if (prec > 0) {
        plat_text_putn(t, ".", 1);
        put_unsigned(t, all % scale, 10, 0, prec, '0', 0);
    }
}

void plat_text_vfmt(PlatText *t, const char *fmt, va_list ap)
{
    for (const char *p = fmt; *p; p++) {
        if (*p != '%') {
            /* p stops on the last plain character, so that the loop's own p++ lands on the next
               '%' or the end. */
            const char *run = p;
            while (p[1] && p[1] != '%')
                p++;
            plat_text_putn(t, run, (size_t)(p - run + 1));
            continue;
        }
        p++;
        /* The parts are parsed in a fixed order: zero flag, width, precision, l prefixes. Width
           acts on the integer conversions only, precision on %f only. */
        char pad = ' ';
        int width = 0, prec = -1, longs = 0;
        if (*p == '0') {
            pad = '0';
            p++;
        }
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        if (*p == '.') {
            prec = 0;
            for (p++; *p >= '0' && *p <= '9'; p++)
                prec = prec * 10 + (*p - '0');
        }
        while (*p == 'l') {
            longs++;
            p++;
        }
        switch (*p) {
        case '%':
            plat_text_putn(t, "%", 1);
            break;
        case 'c': {
            char c = (char)va_arg(ap, int);
            plat_text_putn(t, &c, 1);
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            plat_text_put(t, s ? s : "(null)");
            break;
        }
        case 'd':
        case 'i': {
            long long v = longs >= 2 ? va_arg(ap, long long) : longs ? va_arg(ap, long) : va_arg(ap, int);
            put_signed(t, v, width, pad);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = longs >= 2 ? va_arg(ap, unsigned long long)
                                   : longs    ? va_arg(ap, unsigned long)
                                              : va_arg(ap, unsigned);
            put_unsigned(t, v, *p == 'u' ? 10 : 16, *p == 'X', width, pad, 0);
            break;
        }
        case 'f':
            put_fixed(t, va_arg(ap, double), prec < 0 ? 6 : prec);
            break;
        /* The format ended inside a conversion; going on would step p past the terminator. */
        case 0:
            return;
        default: /* not known: shown as written */
            plat_text_putn(t, "%", 1);
            plat_text_putn(t, p, 1);
            break;
        }
    }
}

void plat_text_fmt(PlatText *t, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    plat_text_vfmt(t, fmt, ap);
    va_end(ap);
}

int plat_write_all(int fd, const void *data, size_t len)
{
    const char *p = (const char *)data;
    while (len) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        /* A write of 0 bytes sets no errno and could repeat forever, so it is reported as EIO. */
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return 0;
        }
        p += n;
        len -= (size_t)n;
    }
    return 1;
}

void plat_fd_printf(int fd, const char *fmt, ...)
{
    char buf[1024];
    PlatText t;
    plat_text_init(&t, buf, sizeof buf);
    va_list ap;
    va_start(ap, fmt);
    plat_text_vfmt(&t, fmt, ap);
    va_end(ap);
    /* A handler may have interrupted code that is about to read errno, so the write must not
       change it. */
    int saved = errno;
    plat_write_all(fd, buf, t.len);
    errno = saved;
}

void plat_utc_from_seconds(int64_t seconds, PlatUtc *out)
{
    /* Division truncates towards zero, so times before 1970 need the correction: -1 gives rest
       86399 and days -1, which is 23:59:59 on 1969-12-31. */
    int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    out->hour = (int)(rest / 3600);
    out->minute = (int)(rest / 60 % 60);
    out->second = (int)(rest % 60);
    /* Days since 1970-01-01 to a proleptic Gregorian date, by 400-year eras
     * of 146,097 days counted from 0000-03-01. */
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    /* For day 0, z is 719468, era 4 and doe 135080, so yoe is 369, doy 306 and mp 10: 1 January
       1970. Years start in March here, which puts the leap day last; January and February
       therefore add one to the year. */
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    out->day = (int)(doy - (153 * mp + 2) / 5 + 1);
    out->month = (int)(mp < 10 ? mp + 3 : mp - 9);
    out->year = (int)(yoe + era * 400 + (out->month <= 2));
}

int plat_utc_now(PlatUtc *out)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return 0;
    plat_utc_from_seconds((int64_t)ts.tv_sec, out);
    return 1;
}

const char *plat_errno_text(int err)
{
    const char *s = strerrordesc_np(err);
    return s ? s : "Unknown error";
}
