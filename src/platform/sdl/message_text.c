#include "platform/sdl/message_text.h"

#include <stdlib.h>
#include <string.h>

/* The wrapped text goes through one writer that counts what it would write
 * and stores what fits. */
typedef struct Out {
    char *buf;
    size_t size, len;
} Out;

static void put(Out *o, const char *s, size_t n)
{
    for (size_t i = 0; i < n; i++, o->len++)
        if (o->len + 1 < o->size)
            o->buf[o->len] = s[i];
}

/* How many bytes of a word of n bytes go on a line of room bytes: at most
 * room, back to the start of a UTF-8 character. */
static size_t cut_at(const char *word, size_t n, size_t room)
{
    if (n <= room)
        return n;
    size_t cut = room;
    while (cut > 0 && ((unsigned char)word[cut] & 0xC0) == 0x80)
        cut--;
    return cut > 0 ? cut : room;
}

/* One line of the text (no line break in it), wrapped. */
static void wrap_line(Out *o, const char *s, size_t n, size_t columns)
{
    size_t used = 0, i = 0;
    while (i < n) {
        while (i < n && s[i] == ' ')
            i++;
        size_t start = i;
        while (i < n && s[i] != ' ')
            i++;
        const char *word = s + start;
        size_t len = i - start;
        if (len == 0)
            break;
        if (used > 0 && used + 1 + len <= columns) {
            put(o, " ", 1);
            used++;
        } else if (used > 0) {
            put(o, "\n", 1);
            used = 0;
        }
        while (len > columns - used) {
            size_t cut = cut_at(word, len, columns - used);
            put(o, word, cut);
            put(o, "\n", 1);
            used = 0;
            word += cut;
            len -= cut;
        }
        put(o, word, len);
        used += len;
    }
}

size_t platform_wrap_message(const char *text, int columns, char *out, size_t size)
{
    Out o = {out, out ? size : 0, 0};
    const char *s = text ? text : "";
    size_t width = columns > 0 ? (size_t)columns : 1;
    for (;;) {
        const char *end = strchr(s, '\n');
        size_t n = end ? (size_t)(end - s) : strlen(s);
        wrap_line(&o, s, n, width);
        if (!end)
            break;
        put(&o, "\n", 1);
        s = end + 1;
    }
    if (o.size)
        o.buf[o.len < o.size ? o.len : o.size - 1] = '\0';
    return o.len;
}

char *platform_wrapped_message(const char *text)
{
    size_t need = platform_wrap_message(text, kPlatformMessageColumns, NULL, 0) + 1;
    char *out = (char *)malloc(need);
    if (out)
        platform_wrap_message(text, kPlatformMessageColumns, out, need);
    return out;
}
