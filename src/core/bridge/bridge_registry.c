/* Registrations by the title's generated code, and the forced-interpreter
 * targets from the environment. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/bridge/bridge.h"
#include "core/bridge/bridge_internal.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/file_read.h"

/* Holds what the interpreter loop consults about addresses: hooks, listed addresses, forced
   targets, two observers and a pending redirect. Registering appends to a fixed array and answers
   -1 when it is full; clearing just zeroes the counts. Forced targets can also come from the
   environment, which is read at the first query: one address and a file of addresses, sorted for
   binary search and kept until the switches are reset. The two sources are independent, so
   clearing registrations leaves the environment's targets in place. */
InterpHookRow g_interp_hooks[INTERP_MAX_ADDRESS_HOOKS];
int g_interp_hook_count;
uint8_t g_interp_redirect;
uint16_t g_interp_redirect_pc;
uint8_t g_interp_redirect_pb;
uint32_t g_interp_listed[INTERP_MAX_LISTED];
int g_interp_listed_count;
uint32_t g_interp_forced[INTERP_MAX_FORCED];
int g_interp_forced_count;
InterpStepObserver g_interp_step_observer;
InterpStepObserver g_interp_call_observer;

int interp_register_address_hook(uint32_t addr24, InterpAddressHook hook)
{
    if (!hook || g_interp_hook_count >= INTERP_MAX_ADDRESS_HOOKS)
        return -1;
    /* Bit 23 is dropped because the loop compares 23 bits: $808000 is stored as $008000 and
       matches both. */
    g_interp_hooks[g_interp_hook_count].addr = addr24 & 0x7FFFFF;
    g_interp_hooks[g_interp_hook_count].hook = hook;
    g_interp_hook_count++;
    return 0;
}

void interp_request_redirect(uint16_t pc, uint8_t pb)
{
    /* Takes effect only when raised inside an address hook, since the loop clears the flag just
       before each hook and reads it just after. */
    g_interp_redirect = 1;
    g_interp_redirect_pc = pc;
    g_interp_redirect_pb = pb;
}

int interp_register_listed_address(uint32_t addr24)
{
    if (g_interp_listed_count >= INTERP_MAX_LISTED)
        return -1;
    g_interp_listed[g_interp_listed_count++] = addr24 & 0xFFFFFF;
    return 0;
}

int interp_register_forced_target(uint32_t addr24)
{
    if (g_interp_forced_count >= INTERP_MAX_FORCED)
        return -1;
    g_interp_forced[g_interp_forced_count++] = addr24 & 0xFFFFFF;
    return 0;
}

void interp_set_step_observer(InterpStepObserver fn)
{
    g_interp_step_observer = fn;
}

void interp_set_call_observer(InterpStepObserver fn)
{
    g_interp_call_observer = fn;
}

void interp_clear_registrations(void)
{
    g_interp_hook_count = 0;
    g_interp_redirect = 0;
    g_interp_listed_count = 0;
    g_interp_forced_count = 0;
    g_interp_step_observer = NULL;
    g_interp_call_observer = NULL;
}

/* ---- environment targets ---- */

static int g_env_read;
static int g_env_target_set;
static uint32_t g_env_target;
/* Owned here and sorted ascending, which bsearch depends on. */
static uint32_t *g_file_targets;
static size_t g_file_count;

static int cmp_u32(const void *a, const void *b)
{
    uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    /* Compares instead of subtracting, as an unsigned difference would give the wrong sign. */
    return x < y ? -1 : x > y;
}

/* One hexadecimal number at the start of the text; 0 when there is none. */
static int parse_hex(const char *text, uint32_t *out)
{
    char *end;
    unsigned long v = strtoul(text, &end, 16);
    if (end == text)
        return 0;
    *out = (uint32_t)(v & 0xFFFFFF);
    return 1;
}

/* The largest list of addresses read: a line each, far fewer in practice. */
#define TARGET_FILE_MAX_BYTES ((uint64_t)16 << 20)

static void read_target_file(const char *path)
{
    /* A FIFO or a folder is refused without waiting on it, a file past the
     * bound before it is read; each is said. */
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t size = 0;
    FILE *f = plat_open_bounded(path, TARGET_FILE_MAX_BYTES, &size, &why);
    if (!f) {
        char words[200];
        plat_refusal_sized(why, errno, size, TARGET_FILE_MAX_BYTES, "a list of addresses holds", words, sizeof words);
        fprintf(stderr, "[ibr] ORVANE_LLE_INTERP_TARGET_FILE %s is not read: %s\n", path, words);
        return;
    }
    size_t cap = 256, n = 0;
    uint32_t *list = malloc(cap * sizeof *list);
    char line[66];
    int discarding = 0;
    while (list && fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        int has_nl = len > 0 && line[len - 1] == '\n';
        if (discarding) {
            if (has_nl)
                discarding = 0;
            continue;
        }
        /* A last line without a newline is still accepted, because feof is then true. */
        if (!has_nl && !feof(f)) {
            /* the rest of an over-long line follows: drop all of it */
            discarding = 1;
            continue;
        }
        if (len - (size_t)has_nl > 63)
            continue;
        uint32_t v;
        if (!parse_hex(line, &v))
            continue;
        if (n == cap) {
            /* On failure the old block stays valid, so the addresses gathered so far are still
               used. */
            uint32_t *grown = realloc(list, cap * 2 * sizeof *list);
            if (!grown)
                break;
            list = grown;
            cap *= 2;
        }
        list[n++] = v;
    }
    fclose(f);
    if (!list || n == 0) {
        free(list);
        return;
    }
    qsort(list, n, sizeof *list, cmp_u32);
    g_file_targets = list;
    g_file_count = n;
}

static void read_env_targets(void)
{
    if (g_env_read)
        return;
    /* Set before reading, so a file that cannot be opened is reported once and not retried on
       every call. */
    g_env_read = 1;
    const char *t = plat_env_switch("ORVANE_LLE_INTERP_TARGET");
    if (t && t[0])
        g_env_target_set = parse_hex(t, &g_env_target);
    const char *path = plat_env_switch("ORVANE_LLE_INTERP_TARGET_FILE");
    if (path && path[0])
        read_target_file(path);
}

int interp_forced_target_env(uint32_t target)
{
    read_env_targets();
    target &= 0xFFFFFF;
    /* The single address ignores bit 23, so $80C123 also forces $00C123; entries from the file
       must match all 24 bits. */
    if (g_env_target_set && (g_env_target & 0x7FFFFF) == (target & 0x7FFFFF))
        return 1;
    if (g_file_count && bsearch(&target, g_file_targets, g_file_count, sizeof *g_file_targets, cmp_u32))
        return 1;
    return 0;
}

void interp_registry_reset_switches(void)
{
    g_env_read = 0;
    g_env_target_set = 0;
    free(g_file_targets);
    g_file_targets = NULL;
    g_file_count = 0;
}
