/* Stepping a loaded script once per guest frame. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/script/script.h"

void script_runner_init(ScriptRunner *r, const ScriptHostOps *ops)
{
    memset(r, 0, sizeof *r);
    r->ops = ops;
}

void script_runner_free(ScriptRunner *r)
{
    for (int i = 0; i < r->count; i++)
        free(r->entries[i].data);
    free(r->entries);
    free(r->pokes);
    const ScriptHostOps *ops = r->ops;
    memset(r, 0, sizeof *r);
    r->ops = ops;
}

static uint8_t *runner_wram(ScriptRunner *r) { return r->ops && r->ops->wram ? r->ops->wram() : NULL; }

static uint32_t runner_frame(ScriptRunner *r) { return r->ops && r->ops->frame ? r->ops->frame() : 0; }

void script_runner_apply_pokes(ScriptRunner *r)
{
    if (r->poke_count == 0)
        return;
    uint8_t *wram = runner_wram(r);
    if (!wram)
        return;
    for (int i = 0; i < r->poke_count; i++) {
        const ScriptPoke *p = &r->pokes[i];
        if (p->data && p->length > 0 && (uint64_t)p->address + (uint64_t)p->length <= SCRIPT_WRAM_SIZE)
            memcpy(wram + p->address, p->data, (size_t)p->length);
    }
}

static void add_persistent_poke(ScriptRunner *r, const ScriptEntry *e)
{
    if (r->poke_count == r->poke_capacity) {
        int cap = r->poke_capacity ? r->poke_capacity * 2 : 8;
        ScriptPoke *grown = realloc(r->pokes, (size_t)cap * sizeof *grown);
        if (!grown)
            return;
        r->pokes = grown;
        r->poke_capacity = cap;
    }
    ScriptPoke *p = &r->pokes[r->poke_count++];
    p->address = e->address;
    p->data = e->data;
    p->length = e->length;
}

static int32_t delay_frames(uint32_t delay) { return delay > INT32_MAX ? INT32_MAX : (int32_t)delay; }

static void advance(ScriptRunner *r)
{
    r->cursor++;
    if (r->cursor < r->count) {
        r->phase = SCRIPT_PHASE_DELAY;
        r->counter = delay_frames(r->entries[r->cursor].delay);
    }
}

/* A wait entry: returns 1 once its condition holds. */
static int wait_satisfied(ScriptRunner *r, ScriptEntry *e, uint32_t f)
{
    const uint8_t *wram = runner_wram(r);
    uint32_t value = 0;
    if (wram) {
        value = wram[e->address];
        if (e->width == 2)
            value |= (uint32_t)wram[e->address + 1] << 8;
    }
    int equal = value == e->value;
    if (e->negate ? !equal : equal) {
        fprintf(stderr, "script f=%u until %05X ok after %d frames\n", f, e->address, e->elapsed);
        return 1;
    }
    e->elapsed++;
    if (e->elapsed > e->timeout) {
        fprintf(stderr, "script f=%u until %05X timed out after %d frames\n", f, e->address, e->timeout);
        r->quit = 1;
        r->timed_out = 1;
    }
    return 0;
}

static void run_command_entry(ScriptRunner *r, const ScriptEntry *e, uint32_t f)
{
    const ScriptHostOps *ops = r->ops;
    if (e->command) {
        if (ops && ops->run_command)
            ops->run_command(e->command);
        int selected = ops && ops->new_renderer_selected ? ops->new_renderer_selected() : 0;
        fprintf(stderr, "script f=%u renderer=%s\n", f, selected ? "new" : "reference");
    } else {
        int on = (int)(e->kind & 1u);
        if (ops && ops->set_turbo_hold)
            ops->set_turbo_hold(on);
        fprintf(stderr, "script f=%u turbo %s\n", f, on ? "on" : "off");
    }
}

/* The action of a timed entry for one frame; returns the buttons. */
static uint32_t run_timed(ScriptRunner *r, ScriptEntry *e, uint32_t f)
{
    const ScriptHostOps *ops = r->ops;
    if (e->kind & SCRIPT_KIND_LOADSTATE) {
        int slot = (int)(e->kind & 15u);
        int loaded = ops && ops->load_slot ? ops->load_slot(slot) : 0;
        if (loaded) {
            if (ops->after_load)
                ops->after_load();
        } else {
            const char *why = ops && ops->load_error ? ops->load_error() : NULL;
            fprintf(stderr, "script f=%u loadstate %d failed%s%s\n", f, slot, why ? ": " : "", why ? why : "");
        }
        return 0;
    }
    if (e->kind & SCRIPT_KIND_RESET) {
        if (ops && ops->console_reset)
            ops->console_reset();
        return 0;
    }
    if (e->kind & SCRIPT_KIND_POKE) {
        uint8_t *wram = runner_wram(r);
        if (wram && e->data && (uint64_t)e->address + (uint64_t)e->length <= SCRIPT_WRAM_SIZE)
            memcpy(wram + e->address, e->data, (size_t)e->length);
        return 0;
    }
    if (e->kind & SCRIPT_KIND_FORCEPOKE) {
        add_persistent_poke(r, e);
        return 0;
    }
    return e->kind & SCRIPT_BUTTON_MASK;
}

uint32_t script_runner_step(ScriptRunner *r)
{
    script_runner_apply_pokes(r);
    if (r->count == 0 || r->quit)
        return 0;
    while (r->cursor < r->count) {
        ScriptEntry *e = &r->entries[r->cursor];
        if (r->phase == SCRIPT_PHASE_DELAY) {
            if (r->counter > 0) {
                r->counter--;
                return 0;
            }
            r->phase = SCRIPT_PHASE_ACTION;
            r->counter = e->count;
        }
        if (!(e->kind & SCRIPT_IMMEDIATE_MASK)) {
            /* Timed entry; an exhausted one leaves one empty frame. */
            if (r->counter < 1) {
                advance(r);
                return 0;
            }
            r->counter--;
            return run_timed(r, e, runner_frame(r));
        }
        uint32_t f = runner_frame(r);
        if (e->kind & SCRIPT_KIND_WAIT) {
            if (!wait_satisfied(r, e, f))
                return 0;
        } else if (e->kind & SCRIPT_KIND_DUMP) {
            int rc = r->ops && r->ops->dump ? r->ops->dump(e->name, f) : -1;
            fprintf(stderr, "script f=%u dump %s %s\n", f, e->name, rc == 0 ? "ok" : "partial");
        } else if (e->kind & SCRIPT_KIND_COMMAND) {
            run_command_entry(r, e, f);
        } else if (e->kind & SCRIPT_KIND_QUIT) {
            fprintf(stderr, "script f=%u quit\n", f);
            r->quit = 1;
        }
        advance(r);
        if (r->quit)
            return 0;
    }
    return 0;
}

/* ---- the process runner ---- */

static ScriptRunner g_script;
static const ScriptHostOps *g_script_ops;

static const ScriptHostOps *current_ops(void) { return g_script_ops ? g_script_ops : script_live_host_ops(); }

void script_set_host_ops(const ScriptHostOps *ops)
{
    g_script_ops = ops;
    g_script.ops = current_ops();
}

void script_load(const char *path)
{
    script_runner_free(&g_script);
    g_script.ops = current_ops();
    script_runner_load(&g_script, path);
}

uint32_t script_step(void)
{
    g_script.ops = current_ops();
    return script_runner_step(&g_script);
}

void script_apply_pokes(void)
{
    g_script.ops = current_ops();
    script_runner_apply_pokes(&g_script);
}

int script_loop_step(uint32_t *buttons, int *timed_out)
{
    uint32_t b = script_step();
    if (buttons)
        *buttons = b;
    if (timed_out)
        *timed_out = g_script.timed_out;
    return g_script.quit;
}

int script_active(void) { return g_script.count > 0 || g_script.quit; }
int script_quit_requested(void) { return g_script.quit; }
int script_timed_out(void) { return g_script.timed_out; }
uint32_t script_controller_flags(void) { return g_script.controllers; }

void script_reset_for_tests(void)
{
    script_runner_free(&g_script);
    g_script_ops = NULL;
    g_script.ops = NULL;
}
