// The signal handlers' text: the allocation-free formatter against the C
// library's printf for the forms the crash paths use, the UTC calendar by
// arithmetic against gmtime_r, and the error texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/sig_text.h"

namespace {

// Both formatters get the same arguments, so the C library supplies the expected text. The
// arguments are expanded twice and must have no side effects, and at least one must follow the
// format. Results have to fit in 255 characters, or the length and overflow checks fail.
#define EXPECT_LIKE_PRINTF(fmt, ...)                                                                                   \
    do {                                                                                                             \
        char want[256], got[256];                                                                                    \
        snprintf(want, sizeof want, fmt, __VA_ARGS__);                                                               \
        PlatText t;                                                                                                  \
        plat_text_init(&t, got, sizeof got);                                                                         \
        plat_text_fmt(&t, fmt, __VA_ARGS__);                                                                         \
        EXPECT_STREQ(got, want) << fmt;                                                                              \
        EXPECT_EQ(t.len, strlen(want));                                                                              \
        EXPECT_EQ(t.overflow, 0);                                                                                    \
    } while (0)

TEST(SigText, FormatsAsPrintfDoes)
{
    // Variadic arguments are not converted to the format's type, so the suffixes (u, ul, ull) and
    // casts must match each conversion.
    EXPECT_LIKE_PRINTF("%s and %s", "text", "");
    EXPECT_LIKE_PRINTF("%d %d %d", 0, -7, 2147483647);
    // The lowest int has no positive counterpart, so a formatter that simply negates it would
    // overflow; the long long minimum below is the same case.
    EXPECT_LIKE_PRINTF("%d", (int)-2147483647 - 1);
    EXPECT_LIKE_PRINTF("%u %lu %llu", 4294967295u, 123456789ul, 18446744073709551615ull);
    EXPECT_LIKE_PRINTF("%ld %lld", -5l, -9223372036854775807ll - 1);
    // Zero padding and letter case: 0x80 gives 0080, 0xA gives 0A, and 0xbeef stays lower case.
    EXPECT_LIKE_PRINTF("A=%04X DB=%02X x=%x 0x%06X", 0x80u, 0xAu, 0xbeefu, 0x8123u);
    EXPECT_LIKE_PRINTF("0x%08lX at 0x%llx", 0xC0000005ul, 0x7ffd1234abcdull);
    EXPECT_LIKE_PRINTF("%04d%02d%02d_%02d%02d%02d", 2026, 1, 2, 3, 4, 5);
    EXPECT_LIKE_PRINTF("%.4f %.4f %.4f %.4f", 0.0, 100.0, 33.33333333, 0.00005);
    // 99.99995 lies next to a rounding midpoint; rounding up carries through every decimal into
    // the whole part, giving 100.0000.
    EXPECT_LIKE_PRINTF("%.4f %.4f", 99.99995, 12.5);
    EXPECT_LIKE_PRINTF("%c%c 100%%", 'o', 'k');
    // The s after %03u is literal text: 12 and 7 print as +12.007s.
    EXPECT_LIKE_PRINTF("[host +%u.%03us] %s", 12u, 7u, "line");
}

TEST(SigText, CutsAtTheBufferAndSaysSo)
{
    char buf[8];
    PlatText t;
    plat_text_init(&t, buf, sizeof buf);
    // The full text, abcdef-123, needs ten characters; eight bytes hold seven and the terminator.
    // The length counts what was stored, unlike snprintf's return value.
    plat_text_fmt(&t, "%s-%d", "abcdef", 123);
    EXPECT_STREQ(buf, "abcdef-");
    EXPECT_EQ(t.len, 7u);
    EXPECT_EQ(t.overflow, 1);
}

TEST(SigText, UtcCalendarMatchesGmtime)
{
    // Epoch, leap days, century rules (2000 a leap year, 2100 not), the end
    // of 32-bit time and a day before the epoch.
    const int64_t cases[] = {0,          951782400,  951868800,  1709164800, 1735689599,
                             2147483647, 4107542400, 4107628800, -86400,     1798761599};
    // 951782400 and 4107542400 both fall 59 days after 1 January, yet give 29 February 2000 and 1
    // March 2100.
    for (int64_t s : cases) {
        SCOPED_TRACE(s);
        time_t tt = (time_t)s;
        struct tm want;
        ASSERT_NE(gmtime_r(&tt, &want), nullptr);
        PlatUtc got;
        plat_utc_from_seconds(s, &got);
        // struct tm counts years from 1900 and months from 0, while PlatUtc holds the calendar
        // numbers.
        EXPECT_EQ(got.year, want.tm_year + 1900);
        EXPECT_EQ(got.month, want.tm_mon + 1);
        EXPECT_EQ(got.day, want.tm_mday);
        EXPECT_EQ(got.hour, want.tm_hour);
        EXPECT_EQ(got.minute, want.tm_min);
        EXPECT_EQ(got.second, want.tm_sec);
    }
    PlatUtc now;
    EXPECT_EQ(plat_utc_now(&now), 1);
    EXPECT_GE(now.year, 2024);
}

TEST(SigText, ErrorTexts)
{
    EXPECT_STREQ(plat_errno_text(ENOSPC), "No space left on device");
    EXPECT_STREQ(plat_errno_text(EROFS), "Read-only file system");
    EXPECT_STREQ(plat_errno_text(EACCES), "Permission denied");
    // A number that is no errno value still yields a printable string, not null.
    EXPECT_STREQ(plat_errno_text(-1), "Unknown error");
}

} // namespace
