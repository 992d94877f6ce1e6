/* Reading a script file into its entry list. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/config/config_text.h"
#include "host/script/script.h"
#include "platform/posix/file_read.h"

/* The longest line a command can take (what comes before a comment). */
#define SCRIPT_LINE_MAX 255
/* The largest script read: an hour of one command a frame is a few
 * megabytes, and every line may become an entry in memory. */
#define SCRIPT_MAX_BYTES ((uint64_t)4 << 20)

static const struct {
    const char *name;
    uint32_t bit;
} k_buttons[] = {
    {"b", 0x001},     {"y", 0x002},    {"select", 0x004}, {"start", 0x008},
    {"up", 0x010},    {"down", 0x020}, {"left", 0x040},   {"right", 0x080},
    {"a", 0x100},     {"x", 0x200},    {"l", 0x400},      {"r", 0x800},
};

static int is_separator(char c) { return c == '+' || c == ',' || c == '|'; }

static uint32_t parse_single_button(const char *name)
{
    if (name[0] == 'p' && (name[1] == '1' || name[1] == '2') && name[2] == ':') {
        uint32_t bits = script_parse_button(name + 3) & 0xFFFu;
        return name[1] == '2' ? bits << 12 : bits;
    }
    for (size_t i = 0; i < sizeof k_buttons / sizeof k_buttons[0]; i++) {
        if (strcmp(name, k_buttons[i].name) == 0)
            return k_buttons[i].bit;
    }
    fprintf(stderr, "script: unknown button '%s'\n", name);
    return 0;
}

uint32_t script_parse_button(const char *text)
{
    if (!text)
        return 0;
    if (!strpbrk(text, "+,|"))
        return parse_single_button(text);
    uint32_t bits = 0;
    const char *p = text;
    for (;;) {
        const char *end = p;
        while (*end && !is_separator(*end))
            end++;
        size_t len = (size_t)(end - p);
        if (len == 0 && *end == '\0')
            break; /* an empty part at the very end */
        if (len == 0 || len > 31)
            return 0;
        char part[32];
        memcpy(part, p, len);
        part[len] = '\0';
        bits |= parse_single_button(part);
        if (*end == '\0')
            break;
        p = end + 1;
    }
    return bits;
}

int script_dump_name_ok(const char *name)
{
    if (!name || !name[0] || strstr(name, ".."))
        return 0;
    for (const char *p = name; *p; p++) {
        char c = *p;
        int ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-';
        if (!ok)
            return 0;
    }
    return 1;
}

static ScriptEntry *new_entry(ScriptRunner *r, uint32_t *pending_delay)
{
    if (r->count == r->capacity) {
        int cap = r->capacity ? r->capacity * 2 : 64;
        ScriptEntry *grown = realloc(r->entries, (size_t)cap * sizeof *grown);
        if (!grown)
            return NULL;
        r->entries = grown;
        r->capacity = cap;
    }
    ScriptEntry *e = &r->entries[r->count++];
    memset(e, 0, sizeof *e);
    e->delay = *pending_delay;
    *pending_delay = 0;
    return e;
}

/* Even count of hexadecimal digits, at least one byte. Returns the byte count
 * or 0 when the text is not such a run. */
static int parse_hex_bytes(const char *text, uint8_t *out)
{
    size_t len = strlen(text);
    if (len == 0 || (len & 1))
        return 0;
    for (size_t i = 0; i < len; i += 2) {
        int hi = text_hex_digit(text[i]);
        int lo = text_hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return 0;
        out[i / 2] = (uint8_t)(hi << 4 | lo);
    }
    return (int)(len / 2);
}

/* A decimal number from min to max, the whole word and nothing else (no
 * sign for a min of 0, no wrap). Returns 0 when the word is not one. */
static int parse_decimal(const char *word, long min, long max, long *out)
{
    const char *p = word;
    int negative = *p == '-' && min < 0;
    if (negative)
        p++;
    if (*p < '0' || *p > '9')
        return 0;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > (long long)max + 1 || v > 1000000000000LL)
            return 0;
    }
    if (*p)
        return 0;
    if (negative)
        v = -v;
    if (v < min || v > max)
        return 0;
    *out = (long)v;
    return 1;
}

/* Hexadecimal address of work RAM, the whole word. */
static int parse_address(const char *word, unsigned int *out)
{
    if (!*word || strlen(word) > 8)
        return 0;
    unsigned long v = 0;
    for (const char *p = word; *p; p++) {
        int d = text_hex_digit(*p);
        if (d < 0)
            return 0;
        v = v << 4 | (unsigned)d;
    }
    *out = (unsigned int)v;
    return 1;
}

/* The blank-separated words of a line (at most max); returns their count,
 * or max + 1 when there are more. */
static int split_words(char *line, char **words, int max)
{
    int n = 0;
    char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f')
            p++;
        if (!*p)
            return n;
        if (n == max)
            return max + 1;
        words[n++] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\v' && *p != '\f')
            p++;
        if (*p)
            *p++ = '\0';
    }
}

/* Names a refused line once, with its number and what is wrong with it. */
static void bad_line(int number, const char *keyword, const char *line, const char *why)
{
    fprintf(stderr, "script: line %d: bad %s line: %s (%s)\n", number, keyword, line, why);
}

static void parse_poke(ScriptRunner *r, const char *line, int number, const char *keyword, uint32_t *pending_delay)
{
    char copy[SCRIPT_LINE_MAX + 1];
    snprintf(copy, sizeof copy, "%s", line);
    char *w[5];
    int is_for = strcmp(keyword, "pokefor") == 0;
    int n = split_words(copy, w, 4);
    unsigned int address = 0;
    long frames = 1;
    uint8_t bytes[128];
    int length = 0;
    const char *why = NULL;
    if (n < 3 || n > (is_for ? 4 : 3))
        why = is_for ? "expected: pokefor <hex address> <hex bytes> [frames]" : "expected: <hex address> <hex bytes>";
    else if (!parse_address(w[1], &address))
        why = "the address is not hexadecimal";
    else if (strlen(w[2]) > 2 * sizeof bytes || (length = parse_hex_bytes(w[2], bytes)) == 0)
        why = "the bytes are not an even number of hexadecimal digits";
    else if ((uint64_t)address + (uint64_t)length > SCRIPT_WRAM_SIZE)
        why = "past the end of work RAM (1FFFF)";
    else if (is_for && n == 4 && !parse_decimal(w[3], 0, INT32_MAX, &frames))
        why = "the frame count is not a number from 0";
    if (why) {
        bad_line(number, keyword, line, why);
        return;
    }
    uint8_t *data = malloc((size_t)length);
    if (!data)
        return;
    memcpy(data, bytes, (size_t)length);
    ScriptEntry *e = new_entry(r, pending_delay);
    if (!e) {
        free(data);
        return;
    }
    e->kind = strcmp(keyword, "forcepoke") == 0 ? SCRIPT_KIND_FORCEPOKE : SCRIPT_KIND_POKE;
    e->address = address;
    e->data = data;
    e->length = length;
    e->count = is_for && frames >= 1 ? (int32_t)frames : 1;
}

static void parse_until(ScriptRunner *r, const char *line, int number, const char *keyword, uint32_t *pending_delay)
{
    char copy[SCRIPT_LINE_MAX + 1];
    snprintf(copy, sizeof copy, "%s", line);
    char *w[6];
    int n = split_words(copy, w, 5);
    unsigned int address = 0, value = 0;
    long timeout = SCRIPT_DEFAULT_TIMEOUT;
    int width = strcmp(keyword, "until16") == 0 ? 2 : 1;
    int negate = n >= 3 && strcmp(w[2], "!=") == 0;
    int valid_op = n >= 3 && (negate || strcmp(w[2], "==") == 0);
    const char *why = NULL;
    if (n < 4 || n > 5 || !valid_op)
        why = "expected: <hex address> == or != <hex value> [timeout frames]";
    else if (!parse_address(w[1], &address) || (uint64_t)address + (uint64_t)width > SCRIPT_WRAM_SIZE)
        why = width == 2 ? "the address is not one of work RAM (0 to 1FFFE)" : "the address is not one of work RAM (0 to 1FFFF)";
    else if (!parse_address(w[3], &value) || value > (width == 2 ? 0xFFFFu : 0xFFu))
        why = width == 2 ? "the value is not hexadecimal 0 to FFFF" : "the value is not hexadecimal 0 to FF";
    else if (n == 5 && !parse_decimal(w[4], 0, INT32_MAX, &timeout))
        why = "the timeout is not a number of frames from 0";
    if (why) {
        bad_line(number, keyword, line, why);
        return;
    }
    ScriptEntry *e = new_entry(r, pending_delay);
    if (!e)
        return;
    e->kind = SCRIPT_KIND_WAIT;
    e->address = address;
    e->width = (uint8_t)width;
    e->negate = (uint8_t)negate;
    e->value = (uint16_t)value;
    e->timeout = (int32_t)timeout;
}
/* A press line: button names and an optional frame count from 0. */
static void parse_press(ScriptRunner *r, char **w, int n, const char *line, int number, uint32_t *pending_delay)
{
    long frames = 1;
    if (n < 2 || n > 3 || (n == 3 && !parse_decimal(w[2], 0, INT32_MAX, &frames))) {
        bad_line(number, "press", line, "expected: press <buttons> [frames from 0]");
        return;
    }
    uint32_t buttons = script_parse_button(w[1]) & SCRIPT_BUTTON_MASK;
    ScriptEntry *e = new_entry(r, pending_delay);
    if (!e)
        return;
    e->kind = buttons;
    e->count = (int32_t)frames;
    if (buttons & 0x000FFFu)
        r->controllers |= 1u;
    if (buttons & 0xFFF000u)
        r->controllers |= 2u;
}

/* A wait line adds to the delay of the next entry; without a number it
 * adds nothing. */
static void parse_wait(char **w, int n, const char *line, int number, uint32_t *pending_delay)
{
    long frames = 0;
    if (n > 2 || (n == 2 && !parse_decimal(w[1], 0, INT32_MAX, &frames))) {
        bad_line(number, "wait", line, "expected: wait <frames from 0 to 2147483647>");
        return;
    }
    if ((uint64_t)*pending_delay + (uint64_t)frames > INT32_MAX) {
        bad_line(number, "wait", line, "the waits before the next entry add up to more than 2147483647 frames");
        return;
    }
    *pending_delay += (uint32_t)frames;
}

static void parse_loadstate(ScriptRunner *r, char **w, int n, const char *line, int number, uint32_t *pending_delay)
{
    long slot = 0;
    if (n > 2 || (n == 2 && !parse_decimal(w[1], 0, 15, &slot))) {
        bad_line(number, "loadstate", line, "expected: loadstate <slot 0 to 15>");
        return;
    }
    ScriptEntry *e = new_entry(r, pending_delay);
    if (e) {
        e->kind = SCRIPT_KIND_LOADSTATE | (uint32_t)slot;
        e->count = 1;
    }
}

/* A turbo or renderer line; returns 0 when it is malformed (the run then
 * ends at once). */
static int parse_command(ScriptRunner *r, const char *cmd, const char *arg, const char *line, uint32_t *pending_delay)
{
    int renderer = strcmp(cmd, "renderer") == 0;
    int on = !renderer && strcmp(arg, "on") == 0;
    int ok = renderer ? strcmp(arg, "toggle") == 0 : on || strcmp(arg, "off") == 0;
    if (!ok) {
        if (renderer)
            fprintf(stderr, "script: expected 'renderer toggle': %s\n", line);
        else
            fprintf(stderr, "script: expected 'turbo on' or 'turbo off': %s\n", line);
        r->quit = 1;
        r->timed_out = 1;
        return 0;
    }
    ScriptEntry *e = new_entry(r, pending_delay);
    if (e) {
        e->kind = SCRIPT_KIND_COMMAND | (uint32_t)on;
        e->command = renderer ? SCRIPT_COMMAND_RENDERER : 0;
    }
    return 1;
}

static void parse_simple(ScriptRunner *r, uint32_t kind, uint32_t *pending_delay)
{
    ScriptEntry *e = new_entry(r, pending_delay);
    if (e) {
        e->kind = kind;
        e->count = kind == SCRIPT_KIND_QUIT ? 0 : 1;
    }
}

static void parse_dump(ScriptRunner *r, const char *name, const char *line, int number, uint32_t *pending_delay)
{
    if (!name)
        return;
    /* The name becomes part of a file path. */
    if (!script_dump_name_ok(name)) {
        bad_line(number, "dump", line, "a name of letters, digits, '.', '_' and '-'");
        return;
    }
    ScriptEntry *e = new_entry(r, pending_delay);
    if (e) {
        e->kind = SCRIPT_KIND_DUMP;
        snprintf(e->name, sizeof e->name, "%s", name);
    }
}

/* Handles one line (comment and line break already cut); returns 0 when the
 * run must end at once. */
static int parse_line(ScriptRunner *r, const char *line, int number, uint32_t *pending_delay)
{
    char copy[SCRIPT_LINE_MAX + 1];
    snprintf(copy, sizeof copy, "%s", line);
    char *w[4];
    int n = split_words(copy, w, 3);
    if (n == 0)
        return 1;
    const char *cmd = w[0];
    const char *arg = n >= 2 ? w[1] : "";
    if (strlen(cmd) > 63) {
        fprintf(stderr, "script: line %d: unknown command '%.63s...'\n", number, cmd);
        return 1;
    }
    if (strcmp(cmd, "wait") == 0)
        parse_wait(w, n, line, number, pending_delay);
    else if (strcmp(cmd, "press") == 0)
        parse_press(r, w, n, line, number, pending_delay);
    else if (strcmp(cmd, "turbo") == 0 || strcmp(cmd, "renderer") == 0)
        return parse_command(r, cmd, arg, line, pending_delay);
    else if (strcmp(cmd, "loadstate") == 0)
        parse_loadstate(r, w, n, line, number, pending_delay);
    else if (strcmp(cmd, "reset") == 0)
        parse_simple(r, SCRIPT_KIND_RESET, pending_delay);
    else if (strcmp(cmd, "forcepoke") == 0 || strcmp(cmd, "poke") == 0 || strcmp(cmd, "pokefor") == 0)
        parse_poke(r, line, number, cmd, pending_delay);
    else if (strcmp(cmd, "until") == 0 || strcmp(cmd, "until16") == 0)
        parse_until(r, line, number, cmd, pending_delay);
    else if (strcmp(cmd, "dump") == 0)
        parse_dump(r, n >= 2 ? arg : NULL, line, number, pending_delay);
    else if (strcmp(cmd, "quit") == 0)
        parse_simple(r, SCRIPT_KIND_QUIT, pending_delay);
    else
        fprintf(stderr, "script: line %d: unknown command '%s'\n", number, cmd);
    return 1;
}

/* Reads one whole line of any length. Keeps at most SCRIPT_LINE_MAX bytes of
 * what comes before the first '#' (the rest of the line is a comment and is
 * never looked at); *length is that part's full length, without the line
 * break (LF or CRLF). *budget counts down the bytes the file may still
 * give; the line ends where it runs out. Returns 0 at the end of the file
 * (or of the budget). */
static int read_line(FILE *f, char *buf, size_t *length, uint64_t *budget)
{
    size_t n = 0;
    int c, any = 0, comment = 0, cr = 0;
    while (*budget > 0 && (c = getc(f)) != EOF) {
        --*budget;
        any = 1;
        if (c == '\n')
            break;
        if (comment)
            continue;
        if (cr) { /* a CR that is not part of the line break */
            if (n < SCRIPT_LINE_MAX)
                buf[n] = '\r';
            n++;
            cr = 0;
        }
        if (c == '#')
            comment = 1;
        else if (c == '\r')
            cr = 1;
        else {
            if (n < SCRIPT_LINE_MAX)
                buf[n] = c == '\0' ? ' ' : (char)c;
            n++;
        }
    }
    buf[n < SCRIPT_LINE_MAX ? n : SCRIPT_LINE_MAX] = '\0';
    *length = n;
    return any;
}

void script_runner_load(ScriptRunner *r, const char *path)
{
    /* A FIFO or device named as the script is refused without waiting, and
     * one larger than any script before a byte of it is read. */
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t size = 0;
    FILE *f = plat_open_bounded(path, SCRIPT_MAX_BYTES, &size, &why);
    if (!f) {
        char words[200];
        plat_refusal_sized(why, errno, size, SCRIPT_MAX_BYTES, "a script holds", words, sizeof words);
        fprintf(stderr, "script: cannot open '%s' (%s)\n", path, words);
        return;
    }
    char line[SCRIPT_LINE_MAX + 1];
    size_t length = 0;
    uint32_t pending_delay = 0;
    uint64_t budget = SCRIPT_MAX_BYTES;
    for (int number = 1; read_line(f, line, &length, &budget); number++) {
        if (length > SCRIPT_LINE_MAX) {
            fprintf(stderr, "script: line %d: too long for a command (%zu characters before any '#', at most %d); "
                            "skipped\n", number, length, SCRIPT_LINE_MAX);
            continue;
        }
        if (!parse_line(r, line, number, &pending_delay))
            break;
        if (number == INT32_MAX)
            break;
    }
    if (budget == 0 && getc(f) != EOF)
        fprintf(stderr, "script: '%s' grew past %llu bytes while it was read; the rest is not read\n", path,
                (unsigned long long)SCRIPT_MAX_BYTES);
    fclose(f);
    if (r->count > 0) {
        r->cursor = 0;
        r->phase = SCRIPT_PHASE_DELAY;
        r->counter = r->entries[0].delay > INT32_MAX ? INT32_MAX : (int32_t)r->entries[0].delay;
        fprintf(stderr, "script: loaded %d entries from '%s'\n", r->count, path);
    }
}
