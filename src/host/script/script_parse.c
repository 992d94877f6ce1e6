/* Reading a script file into its entry list. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/config/config_text.h"
#include "host/script/script.h"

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

static void parse_poke(ScriptRunner *r, const char *line, const char *keyword, uint32_t *pending_delay)
{
    unsigned int address = 0;
    char text[256];
    int frames = 1;
    int fields;
    int is_for = strcmp(keyword, "pokefor") == 0;
    if (is_for)
        fields = sscanf(line, "%*s %x %255s %d", &address, text, &frames);
    else
        fields = sscanf(line, "%*s %x %255s", &address, text);
    if (fields < 2)
        return;
    uint8_t bytes[128];
    int length = parse_hex_bytes(text, bytes);
    if (length == 0 || (uint64_t)address + (uint64_t)length > SCRIPT_WRAM_SIZE)
        return;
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
    e->count = 1;
    if (is_for)
        e->count = (fields >= 3 && frames >= 1) ? frames : 1;
}

static void parse_until(ScriptRunner *r, const char *line, const char *keyword, uint32_t *pending_delay)
{
    unsigned int address = 0, value = 0;
    char op[8] = "";
    int timeout = SCRIPT_DEFAULT_TIMEOUT;
    int width = strcmp(keyword, "until16") == 0 ? 2 : 1;
    int fields = sscanf(line, "%*s %x %7s %x %d", &address, op, &value, &timeout);
    int negate = strcmp(op, "!=") == 0;
    int valid_op = negate || strcmp(op, "==") == 0;
    if (fields < 3 || (uint64_t)address + (uint64_t)width > SCRIPT_WRAM_SIZE || !valid_op) {
        fprintf(stderr, "script: bad %s line: %s\n", keyword, line);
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
    e->timeout = timeout;
}

/* Handles one line; returns 0 when the run must end at once. */
static int parse_line(ScriptRunner *r, char *line, uint32_t *pending_delay)
{
    char *hash = strchr(line, '#');
    if (hash)
        *hash = '\0';
    /* The line as shown in messages, without its line break (LF or CRLF). */
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
        line[--len] = '\0';

    char cmd[64] = "", arg[64] = "";
    int num = 0;
    int fields = sscanf(line, "%63s %63s %d", cmd, arg, &num);
    if (fields < 1)
        return 1;

    if (strcmp(cmd, "wait") == 0) {
        if (fields >= 2)
            *pending_delay += (uint32_t)strtoul(arg, NULL, 10);
    } else if (strcmp(cmd, "press") == 0) {
        uint32_t buttons = script_parse_button(arg) & SCRIPT_BUTTON_MASK;
        ScriptEntry *e = new_entry(r, pending_delay);
        if (!e)
            return 1;
        e->kind = buttons;
        e->count = fields >= 3 ? num : 1;
        if (buttons & 0x000FFFu)
            r->controllers |= 1u;
        if (buttons & 0xFFF000u)
            r->controllers |= 2u;
    } else if (strcmp(cmd, "turbo") == 0) {
        int on = strcmp(arg, "on") == 0;
        if (!on && strcmp(arg, "off") != 0) {
            fprintf(stderr, "script: expected 'turbo on' or 'turbo off': %s\n", line);
            r->quit = 1;
            r->timed_out = 1;
            return 0;
        }
        ScriptEntry *e = new_entry(r, pending_delay);
        if (e)
            e->kind = SCRIPT_KIND_COMMAND | (uint32_t)on;
    } else if (strcmp(cmd, "renderer") == 0) {
        if (strcmp(arg, "toggle") != 0) {
            fprintf(stderr, "script: expected 'renderer toggle': %s\n", line);
            r->quit = 1;
            r->timed_out = 1;
            return 0;
        }
        ScriptEntry *e = new_entry(r, pending_delay);
        if (e) {
            e->kind = SCRIPT_KIND_COMMAND;
            e->command = SCRIPT_COMMAND_RENDERER;
        }
    } else if (strcmp(cmd, "loadstate") == 0) {
        long slot = fields >= 2 ? strtol(arg, NULL, 10) : 0;
        ScriptEntry *e = new_entry(r, pending_delay);
        if (e) {
            e->kind = SCRIPT_KIND_LOADSTATE | ((uint32_t)slot & 15u);
            e->count = 1;
        }
    } else if (strcmp(cmd, "reset") == 0) {
        ScriptEntry *e = new_entry(r, pending_delay);
        if (e) {
            e->kind = SCRIPT_KIND_RESET;
            e->count = 1;
        }
    } else if (strcmp(cmd, "forcepoke") == 0 || strcmp(cmd, "poke") == 0 || strcmp(cmd, "pokefor") == 0) {
        parse_poke(r, line, cmd, pending_delay);
    } else if (strcmp(cmd, "until") == 0 || strcmp(cmd, "until16") == 0) {
        parse_until(r, line, cmd, pending_delay);
    } else if (strcmp(cmd, "dump") == 0) {
        if (fields >= 2) {
            /* The name becomes part of a file path. */
            if (!script_dump_name_ok(arg)) {
                fprintf(stderr, "script: bad %s line: %s\n", cmd, line);
                return 1;
            }
            ScriptEntry *e = new_entry(r, pending_delay);
            if (e) {
                e->kind = SCRIPT_KIND_DUMP;
                snprintf(e->name, sizeof e->name, "%s", arg);
            }
        }
    } else if (strcmp(cmd, "quit") == 0) {
        ScriptEntry *e = new_entry(r, pending_delay);
        if (e)
            e->kind = SCRIPT_KIND_QUIT;
    } else {
        fprintf(stderr, "script: unknown command '%s'\n", cmd);
    }
    return 1;
}

void script_runner_load(ScriptRunner *r, const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "script: cannot open '%s'\n", path);
        return;
    }
    char line[256];
    uint32_t pending_delay = 0;
    while (fgets(line, sizeof line, f)) {
        if (!parse_line(r, line, &pending_delay))
            break;
    }
    fclose(f);
    if (r->count > 0) {
        r->cursor = 0;
        r->phase = SCRIPT_PHASE_DELAY;
        r->counter = r->entries[0].delay > INT32_MAX ? INT32_MAX : (int32_t)r->entries[0].delay;
        fprintf(stderr, "script: loaded %d entries from '%s'\n", r->count, path);
    }
}
