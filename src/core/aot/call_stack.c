/* The recompiled call stack and the frame begin. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"
#include "core/coverage/coverage.h"
#include "core/diag/call_log.h"
#include "platform/posix/env_switches.h"
#include "platform/posix/sig_text.h"

/* Tracks which recompiled functions are active, for diagnostics and the call log. Generated code
   pushes a name on entry and pops it on exit, while recomp_frame_begin empties the stack for
   frames left by a jump. Entries below depth are the live ones, and current_name follows the
   latest push or pop. The stack stores name pointers without copying, so the strings must stay
   valid. */
RecompCallStack g_recomp_stack = {.current_name = "(none)", .trace_depth = -1};

static const char *g_func_prefix;
static size_t g_func_prefix_len;

static void read_func_prefix(void)
{
    if (g_func_prefix)
        return;
    const char *v = plat_env_switch("ORVANE_WLOG_FUNC_PREFIX");
    g_func_prefix = (v && v[0]) ? v : "vram_payload_handler_M";
    g_func_prefix_len = strlen(g_func_prefix);
}

void recomp_stack_push(const char *name)
{
    RecompCallStack *st = &g_recomp_stack;
    if (st->depth < 0)
        st->depth = 0;
    /* With all 64 slots taken nothing is stored and depth stays put; only current_name changes,
       unless the abort switch is set. */
    if (st->depth < RECOMP_STACK_MAX) {
        int32_t at = st->depth;
        st->writing[at] = 1;
        st->names[at] = name;
        st->depth = at + 1;
        /* Only the outermost matching function opens the log; while trace_depth is set, nested
           matches are ignored. */
        if (st->trace_depth < 0 && (g_call_log.active && g_call_log.active())) {
            read_func_prefix();
            if (name && strncmp(name, g_func_prefix, g_func_prefix_len) == 0) {
                st->trace_depth = at;
                if (g_call_log.enter)
                    g_call_log.enter(name);
            }
        }
        /* Kinds other than 2 and 3 are recorded as 0. */
        st->entry_kinds[at] = (g_cpu.entry_kind == 2 || g_cpu.entry_kind == 3) ? g_cpu.entry_kind : 0;
        st->saved_s[at] = g_cpu.s;
        st->depth_marks[at] = 0;
        st->writing[at] = 0;
    } else if (plat_env_switch("ORVANE_STACK_CAP_ABORT")) {
        fprintf(stderr, "\n[recomp-stack-cap] next=%s depth=%d\n", name ? name : "(null)", (int)st->depth);
        recomp_print_call_stack();
        fflush(stderr);
        abort();
    }
    st->current_name = name;
}

const char *recomp_stack_pop(void)
{
    RecompCallStack *st = &g_recomp_stack;
    if (st->depth > 0) {
        /* True when the frame that opened the log is being popped: trace_depth 3 matches depth 4.
           The idle value -1 gives 0, which cannot match a positive depth. */
        if (st->depth == st->trace_depth + 1) {
            if (g_call_log.leave)
                g_call_log.leave();
            st->trace_depth = -1;
        }
        st->depth--;
        if (st->depth > 0) {
            st->current_name = st->names[st->depth - 1];
            return st->current_name;
        }
    }
    /* Reached both when the last entry was popped and when the stack was already empty. */
    st->current_name = "(none)";
    return st->current_name;
}

void recomp_stack_leave(void)
{
    recomp_stack_pop();
}

const char *recomp_stack_top_name(void)
{
    const RecompCallStack *st = &g_recomp_stack;
    if (st->depth <= 0)
        return NULL;
    int32_t top = st->depth > RECOMP_STACK_MAX ? RECOMP_STACK_MAX : st->depth;
    return st->names[top - 1];
}

void recomp_format_call_stack(PlatText *out)
{
    const RecompCallStack *st = &g_recomp_stack;
    int32_t depth = st->depth < 0 ? 0 : (st->depth > RECOMP_STACK_MAX ? RECOMP_STACK_MAX : st->depth);
    plat_text_fmt(out, "Recomp call stack (%d deep):\n", (int)depth);
    /* Lists the newest entry first: at depth 3, names[2] prints as [0] and names[0] as [2]. */
    for (int32_t k = depth - 1; k >= 0; k--)
        plat_text_fmt(out, "  [%d] %s\n", (int)(depth - 1 - k), st->names[k] ? st->names[k] : "(null)");
}

void recomp_print_call_stack(void)
{
    /* Static, so 19264 bytes stay off a stack that may be nearly used up; each call overwrites the
       previous text. */
    static char buf[RECOMP_STACK_MAX * 300 + 64];
    PlatText t;
    plat_text_init(&t, buf, sizeof buf);
    recomp_format_call_stack(&t);
    fputs(buf, stderr);
}

void recomp_frame_begin(void)
{
    RecompCallStack *st = &g_recomp_stack;
    /* clock() measures processor time, not wall time. Widening to 64 bits first keeps the
       multiplication by 1000 from overflowing a narrower clock type. */
    st->frame_start_ms = (uint32_t)((uint64_t)clock() * 1000u / CLOCKS_PER_SEC);
    st->frame_active = 1;
    st->frame_counters[0] = st->frame_counters[1] = st->frame_counters[2] = 0;
    /* Old names stay in their slots, but no reader looks at or above depth. */
    st->depth = 0;
    st->depth_marks[RECOMP_STACK_MAX] = 0;
    /* a frame left by a jump may have abandoned bridge runs */
    interp_bridge_frame_reset();
}
