/* JSON text escaping for the run report, into fixed rooms. */
#include "host/crash/crash_report.h"

/* Bytes of the UTF-8 character starting with lead (1 for stray bytes). */
static size_t char_length(const unsigned char *p)
{
    size_t n = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 1;
    for (size_t i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

/* The escaped form of one byte below 128 (or of a whole character). */
static size_t escape_one(unsigned char ch, char *esc)
{
    static const char hex[] = "0123456789abcdef";
    switch (ch) {
    case '\\': esc[0] = '\\'; esc[1] = '\\'; return 2;
    case '"': esc[0] = '\\'; esc[1] = '"'; return 2;
    case '\n': esc[0] = '\\'; esc[1] = 'n'; return 2;
    case '\r': esc[0] = '\\'; esc[1] = 'r'; return 2;
    case '\t': esc[0] = '\\'; esc[1] = 't'; return 2;
    default:
        break;
    }
    if (ch < 32) {
        esc[0] = '\\'; esc[1] = 'u'; esc[2] = '0'; esc[3] = '0';
        esc[4] = hex[ch >> 4]; esc[5] = hex[ch & 15];
        return 6;
    }
    esc[0] = (char)ch;
    return 1;
}

size_t crash_json_escape(char *out, size_t room, const char *text)
{
    if (!out || room == 0)
        return 0;
    size_t used = 0;
    const unsigned char *p = (const unsigned char *)(text ? text : "");
    while (*p) {
        char esc[6];
        size_t n = char_length(p);
        size_t len = n;
        if (n == 1)
            len = escape_one(*p, esc);
        if (room < 6 || used + len > room - 6)
            break;
        if (n == 1) {
            for (size_t i = 0; i < len; i++)
                out[used++] = esc[i];
        } else {
            for (size_t i = 0; i < n; i++)
                out[used++] = (char)p[i];
        }
        p += n;
    }
    out[used] = 0;
    return used;
}
