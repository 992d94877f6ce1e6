/* Game code of a ROM of which nothing was recompiled: the whole guest runs
 * through the interpreter. */
#include <string.h>

#include "core/bridge/bridge.h"
#include "core/bridge/interp_game.h"
#include "core/cpu/cpu_state.h"
#include "core/interp/interp_cpu.h"
#include "core/state/le_bytes.h"
#include "core/state/state_stream.h"

/* The game's part of a state: where the interpreter goes on and the
 * processor's registers there. A state loaded without them would continue
 * at whatever address, in whatever mode, the running game had.
 *
 * Block, little-endian: u32 tag "IGST", u16 block version, u16 length of
 * what follows, then the resume address (u32), the WAI-idle byte, the
 * interpreter's 28-byte saved form and the open-bus byte.
 *
 * States written before the block had a tag carry only the resume address
 * (u32) and the WAI-idle byte; they load as they always did, with the
 * registers of the running game. Their resume address never reaches the
 * tag's top byte, so the two forms cannot be mistaken. */
#define IGS_TAG 0x54534749u /* "IGST" */
#define IGS_VERSION 1u
#define IGS_HEAD 8u
#define IGS_PAYLOAD (4u + 1u + INTERP_SAVED_SIZE + 1u)
#define IGS_OLD_SIZE 5u

typedef struct InterpGameSaved {
    uint32_t resume_pc;
    uint8_t wai_idle;
    int has_cpu;
    InterpCpu cpu;
    uint8_t open_bus;
} InterpGameSaved;

static void cpu_from_state(InterpCpu *r, const CpuState *c)
{
    memset(r, 0, sizeof *r);
    r->a = c->a;
    r->x = c->x;
    r->y = c->y;
    r->s = c->s;
    r->d = c->d;
    r->db = c->db;
    r->pb = (uint8_t)(interp_game_resume_pc >> 16);
    r->pc = (uint16_t)interp_game_resume_pc;
    r->c = c->c & 1;
    r->z = c->z & 1;
    r->v = c->v & 1;
    r->n = c->n & 1;
    r->i = c->i & 1;
    r->dec = c->dec & 1;
    r->xf = c->xf & 1;
    r->m = c->m & 1;
    r->e = c->e & 1;
    r->waiting = interp_game_wai_idle ? 1 : 0;
}

static void interp_only_state_save(StateStream *s)
{
    uint8_t block[IGS_HEAD + IGS_PAYLOAD];
    le_put32(block, IGS_TAG);
    le_put16(block + 4, IGS_VERSION);
    le_put16(block + 6, IGS_PAYLOAD);
    le_put32(block + 8, interp_game_resume_pc & 0xFFFFFFu);
    block[12] = interp_game_wai_idle ? 1 : 0;
    InterpCpu r;
    cpu_from_state(&r, &g_cpu);
    StateStreamBuffer w;
    savestate_stream_buffer(&w, block + 13, INTERP_SAVED_SIZE, 1);
    cpu_serialize(&r, &w.base);
    block[13 + INTERP_SAVED_SIZE] = g_cpu.open_bus;
    s->transfer(s, block, sizeof block);
}

/* Makes a reading stream fail without copying anything. */
static void refuse(StateStream *s)
{
    s->transfer(s, NULL, UINT64_MAX);
}

/* Reads the game's part into *out. Returns 0, with the stream failed, when
 * the part is cut short or not one this build knows. */
static int read_saved(StateStream *s, InterpGameSaved *out)
{
    memset(out, 0, sizeof *out);
    uint8_t block[IGS_HEAD + IGS_PAYLOAD];
    if (s->peek && s->peek(s, 0, block, 4) && le_get32(block) == IGS_TAG) {
        if (!s->peek(s, 0, block, IGS_HEAD) || le_get16(block + 4) != IGS_VERSION ||
            le_get16(block + 6) != IGS_PAYLOAD || !s->peek(s, 0, block, sizeof block)) {
            refuse(s);
            return 0;
        }
        s->transfer(s, block, sizeof block);
        out->resume_pc = le_get32(block + 8) & 0xFFFFFFu;
        out->wai_idle = block[12] ? 1 : 0;
        StateStreamBuffer r;
        savestate_stream_buffer(&r, block + 13, INTERP_SAVED_SIZE, 0);
        cpu_serialize(&out->cpu, &r.base);
        out->open_bus = block[13 + INTERP_SAVED_SIZE];
        out->has_cpu = 1;
        return 1;
    }
    if (s->peek && !s->peek(s, 0, block, IGS_OLD_SIZE)) {
        refuse(s);
        return 0;
    }
    uint32_t pc = interp_game_resume_pc;
    uint8_t idle = interp_game_wai_idle;
    state_u32(s, &pc);
    state_u8(s, &idle);
    out->resume_pc = pc & 0xFFFFFFu;
    out->wai_idle = idle ? 1 : 0;
    return 1;
}

/* Registers go back through the processor's P-setting rule, so a state can
 * never hold a combination the processor cannot be in. The clocks and the
 * work-RAM pointer stay those of the running machine. */
static void apply_saved(const InterpGameSaved *in)
{
    interp_game_resume_pc = in->resume_pc;
    interp_game_wai_idle = in->wai_idle;
    if (!in->has_cpu)
        return;
    InterpCpu r = in->cpu;
    r.e = r.e & 1;
    interp_set_p(&r, interp_get_p(&r));
    cpu_copy_to_state(&r, &g_cpu);
    g_cpu.open_bus = in->open_bus;
}

static void interp_only_state_load(StateStream *s, uint32_t version)
{
    (void)version;
    InterpGameSaved saved;
    if (!read_saved(s, &saved))
        return;
    /* Only a reader that copies holds the saved values. */
    if (state_stream_copies(s))
        apply_saved(&saved);
}

const GameInfo interp_only_game_info = {
    .title_id = "quorvex",
    .run_frame = interp_game_run_frame,
    .draw = interp_game_render_frame,
    .save_prefix = "save",
    .state_save = interp_only_state_save,
    .state_load = interp_only_state_load,
    .reserved_3 = interp_game_reset,
    .reset = interp_game_reset,
};
