/*
 * Cuts settings text apart in place and compares it without regard to ASCII case. The cutters
 * write zeros into the caller's buffer and return pointers into it, so the text must be writable
 * and must outlive the results. Each takes a cursor that it moves past what it returned, so a line
 * from one cutter can be handed to another with a cursor of its own.
 */
#include "host/config/config_text.h"
#include "host/app/desktop_services.h"
#include "platform/posix/file_read.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char *text_read_whole_file(const char *path, size_t *size)
{
    /* A FIFO or device given as a file is refused without waiting on it,
     * one larger than any settings file before it is read. */
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t len = 0;
    uint8_t *buf = plat_read_regular(path, TEXT_FILE_MAX_BYTES, &len, &why);
    if (!buf) {
        /* errno is read straight after the failed read, before another call can change it. Other
           refusals, a missing file among them, come back as NULL. */
        if (why == kPlatOpen_Unreadable && errno == ENOMEM)
            desktop_fatal("malloc failed");
        if (why == kPlatOpen_Unreadable && errno == EIO)
            desktop_fatal("fread failed");
        return NULL;
    }
    if (size)
        *size = (size_t)len;
    return (char *)buf;
}

char *text_next_line(char **cursor)
{
    char *p = *cursor;
    if (!p || !*p)
        return NULL;
    char *nl = strchr(p, '\n');
    /* A last line without a line feed leaves the cursor on the terminator, so the next call
       returns NULL. "a\n" is one line, and a carriage return stays in the text. */
    if (nl) {
        *nl = 0;
        *cursor = nl + 1;
    } else {
        *cursor = p + strlen(p);
    }
    return p;
}

char *text_next_field(char **cursor, char delim)
{
    /* A NULL cursor marks the end here, not an empty string, so "a," cut at ',' gives "a" and then
       an empty field. */
    char *p = *cursor;
    if (!p)
        return NULL;
    while (*p == ' ' || *p == '\t')
        p++;
    char *d = strchr(p, delim);
    if (d) {
        *d = 0;
        *cursor = d + 1;
    } else {
        *cursor = NULL;
    }
    return p;
}

char *text_next_token(char **cursor)
{
    char *p = *cursor;
    if (!p)
        return NULL;
    while (*p == ' ' || *p == '\t')
        p++;
    if (!*p)
        return NULL;
    char *start, *end;
    /* A quote that is never closed takes the rest of the text, and "" is an empty token, not NULL. */
    if (*p == '"') {
        start = p + 1;
        end = strchr(start, '"');
    } else {
        start = p;
        end = start + strcspn(start, " \t");
        if (!*end)
            end = NULL;
    }
    if (end) {
        *end = 0;
        *cursor = end + 1;
    } else {
        *cursor = start + strlen(start);
    }
    return start;
}

bool text_parse_bool(const char *s, bool *out)
{
    static const char *const yes[] = {"1", "true", "yes", "on"};
    static const char *const no[] = {"0", "false", "no", "off"};
    for (int i = 0; i < 4; i++) {
        if (text_equal_nocase(s, yes[i])) {
            *out = true;
            return true;
        }
        if (text_equal_nocase(s, no[i])) {
            *out = false;
            return true;
        }
    }
    return false;
}

long text_parse_number(const char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    int neg = 0;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    long v = 0;
    while (*s >= '0' && *s <= '9') {
        /* A digit that could overflow is dropped, yet the loop still steps over it. */
        if (v < (LONG_MAX - 9) / 10)
            v = v * 10 + (*s - '0');
        s++;
    }
    return neg ? -v : v;
}

char *text_path_beside(const char *path, const char *name)
{
    size_t dir = 0;
    /* dir ends up just past the last separator: 6 for "saves/a.ini", and 0 for a bare file name,
       which leaves name alone. */
    for (size_t i = 0; path[i]; i++)
        if (path[i] == '/' || path[i] == '\\')
            dir = i + 1;
    size_t n = strlen(name);
    char *r = (char *)malloc(dir + n + 1);
    if (!r)
        desktop_fatal("memory allocation failed");
    memcpy(r, path, dir);
    memcpy(r + dir, name, n + 1);
    return r;
}

static int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

const char *text_prefix(const char *s, const char *prefix)
{
    size_t n = strlen(prefix);
    return strncmp(s, prefix, n) == 0 ? s + n : NULL;
}

const char *text_prefix_nocase(const char *s, const char *prefix)
{
    /* When s is the shorter one, its terminator differs from the prefix's character, so the loop
       stops before reading past it. */
    for (; *prefix; s++, prefix++)
        if (lower((unsigned char)*s) != lower((unsigned char)*prefix))
            return NULL;
    return s;
}

bool text_equal_nocase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (lower((unsigned char)*a) != lower((unsigned char)*b))
            return false;
    return *a == *b;
}

bool text_split_key_value(char *line, char **key, char **value)
{
    char *eq = strchr(line, '=');
    if (!eq)
        return false;
    char *k = eq;
    /* The bound on line lets "=3" give an empty key. */
    while (k > line && (k[-1] == ' ' || k[-1] == '\t'))
        k--;
    *k = 0;
    char *v = eq + 1;
    while (*v == ' ' || *v == '\t')
        v++;
    *key = line;
    *value = v;
    return true;
}

void text_replace_owned(char **dst, const char *src)
{
    /* The copy is made before the old text is freed, so src may point into *dst. A NULL src leaves
       *dst NULL. */
    char *copy = NULL;
    if (src) {
        copy = strdup(src);
        if (!copy)
            desktop_fatal("memory allocation failed");
    }
    free(*dst);
    *dst = copy;
}

void text_copy(char *dst, size_t size, const char *src)
{
    if (!size)
        return;
    size_t n = strlen(src);
    if (n >= size)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

int text_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
