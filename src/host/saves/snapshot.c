/*
 * Takes the running machine back to an earlier moment, in two ways built on the save-state
 * serializer. Run-ahead packs a whole snapshot into one reused buffer, plays a few frames ahead to
 * show a later picture, then loads the snapshot so the guest goes on from the real frame. Rewind
 * keeps plain states in a ring fed by periodic captures; opening it freezes the ring while a
 * selection moves over it, and stepping back loads the selected state and drops the newer ones.
 * Settings and buffers live in file-level statics, and rewind_init must run before a capture can
 * store anything.
 */
#include "host/saves/snapshot.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/lock/emulation_lock.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "core/state/le_bytes.h"
#include "host/saves/chips_glue.h"
#include "host/saves/savestate.h"
#include "platform/posix/env_switches.h"

/* ---- host block ---- */

enum {
    /* Byte offsets in the host block; save and load must agree on them, so a changed layout needs
       a new version number. The distances give the room of the parts other units write: 16440
       bytes for the APU queue (16504 - 64), 1024 for the bridge and 920 for the PPU part. The last
       field ends at 18560 + 8 = 18568, which is HOST_SNAPSHOT_BYTES. */
    HB_CPU = 8,
    HB_APU_QUEUE = 64,
    HB_MASTER = 16504,
    HB_IO1 = 16512,
    HB_IO1_TICK = 16520,
    HB_CLOCK_TICK = 16528,
    HB_FRAME_START = 16536,
    HB_IO2 = 16544,
    HB_FRAME = 16552,
    HB_GUEST_SYNC = 16556,
    HB_BRIDGE = 16560,
    HB_FASTROM = 17584,
    HB_HDMAEN = 17585,
    HB_INTERP = 17586,
    HB_REFRESH_REM = 17592,
    HB_REFRESH_LAST = 17600,
    HB_HDMA_MASK = 17608,
    HB_PPU = 17616,
    HB_CONT_START = 18536,
    HB_START_APU = 18544,
    HB_END_APU = 18552,
    HB_LAST_APU = 18560,
};

#define CPU_STATE_BYTES 56
#define CPU_WRAM_PTR_OFFSET 24

void savestate_host_block_save(uint8_t b[HOST_SNAPSHOT_BYTES])
{
    /* Clears the gaps between fields, such as 17587 to 17591, so the block carries no leftovers
       from the buffer. */
    memset(b, 0, HOST_SNAPSHOT_BYTES);
    le_put32(b, HOST_SNAPSHOT_MAGIC);
    le_put32(b + 4, HOST_SNAPSHOT_VERSION);
    _Static_assert(sizeof(CpuState) >= CPU_STATE_BYTES, "CpuState holds the 56 saved bytes");
    /* A raw copy in the host's own struct layout, unlike the little-endian fields below. */
    memcpy(b + HB_CPU, &g_cpu, CPU_STATE_BYTES);
    savestate_apu_queue_save(b + HB_APU_QUEUE);
    le_put64(b + HB_MASTER, g_snes ? g_snes->master_clock : 0);
    le_put64(b + HB_IO1, g_cpu_io_accesses);
    uint64_t io_tick = 0, clock_tick = 0;
    savestate_apu_pacing_get(&io_tick, &clock_tick);
    le_put64(b + HB_IO1_TICK, io_tick);
    le_put64(b + HB_CLOCK_TICK, clock_tick);
    le_put64(b + HB_FRAME_START, frame_start_clock);
    le_put64(b + HB_IO2, g_cpu_apu_port_accesses);
    le_put32(b + HB_FRAME, snes_frame);
    b[HB_GUEST_SYNC] = guest_sync_active ? 1 : 0;
    uint8_t running = 0;
    savestate_bridge_save(b + HB_BRIDGE, &running);
    b[HB_FASTROM] = g_cpu_fastrom & 1;
    b[HB_HDMAEN] = g_cpu_last_hdmaen;
    b[HB_INTERP] = running ? 1 : 0;
    uint64_t rem = 0, last = 0;
    snes_get_refresh_state(&rem, &last);
    le_put64(b + HB_REFRESH_REM, rem);
    le_put64(b + HB_REFRESH_LAST, last);
    b[HB_HDMA_MASK] = g_snes && g_snes->dma ? dma_get_hdma_mask(g_snes->dma) : 0;
    savestate_ppu_host_save(b + HB_PPU);
    le_put64(b + HB_CONT_START, continuous_start_clock);
    le_put64(b + HB_START_APU, frame_start_apu);
    le_put64(b + HB_END_APU, frame_end_apu);
    le_put64(b + HB_LAST_APU, last_frame_apu);
}

/* Does not check magic or version; savestate_snapshot_load does so before it calls this. */
void savestate_host_block_load(const uint8_t b[HOST_SNAPSHOT_BYTES])
{
    /* The work-RAM pointer belongs to the running process, so the live one is kept across the raw
       copy instead of a saved address. */
    uint8_t *live_wram = g_cpu.wram;
    memcpy(&g_cpu, b + HB_CPU, CPU_STATE_BYTES);
    g_cpu.wram = live_wram;
    savestate_apu_queue_load(b + HB_APU_QUEUE);
    if (g_snes)
        g_snes->master_clock = le_get64(b + HB_MASTER);
    g_cpu_io_accesses = le_get64(b + HB_IO1);
    savestate_apu_pacing_set(le_get64(b + HB_IO1_TICK), le_get64(b + HB_CLOCK_TICK));
    frame_start_clock = le_get64(b + HB_FRAME_START);
    g_cpu_apu_port_accesses = le_get64(b + HB_IO2);
    snes_frame = le_get32(b + HB_FRAME);
    guest_sync_active = b[HB_GUEST_SYNC] ? 1 : 0;
    savestate_bridge_load(b + HB_BRIDGE, b[HB_INTERP] ? 1 : 0);
    g_cpu_fastrom = b[HB_FASTROM] & 1;
    g_cpu_last_hdmaen = b[HB_HDMAEN];
    snes_set_refresh_state(le_get64(b + HB_REFRESH_REM), le_get64(b + HB_REFRESH_LAST));
    if (g_snes && g_snes->dma)
        dma_set_hdma_mask(g_snes->dma, b[HB_HDMA_MASK]);
    savestate_ppu_host_load(b + HB_PPU);
    continuous_start_clock = le_get64(b + HB_CONT_START);
    frame_start_apu = le_get64(b + HB_START_APU);
    frame_end_apu = le_get64(b + HB_END_APU);
    last_frame_apu = le_get64(b + HB_LAST_APU);
}

/* ---- snapshots ---- */

uint64_t savestate_snapshot_bound(void)
{
    const GameInfo *gi = snes_get_game_info();
    uint64_t extra = (gi && gi->snapshot_extra_size) ? gi->snapshot_extra_size() : 0;
    uint64_t (*host_hook)(void) = snes_get_host_snapshot_size_hook();
    uint64_t host = host_hook ? host_hook() : 0;
    uint64_t sum = extra;
    const uint64_t parts[3] = {host, 1048576u, SNAPSHOT_TAIL_BYTES};
    for (int i = 0; i < 3; i++) {
        /* Compares with the room left, because the sum itself could wrap; too large a total gives
           UINT64_MAX. With no extra and no host size the bound is 1048576 + 18572 = 1067148. */
        if (sum > UINT64_MAX - parts[i])
            return UINT64_MAX;
        sum += parts[i];
    }
    return sum;
}

/* Lays out the state (s bytes), the game's extra data (x bytes), x as a 32-bit word, then the host
   block. Returns the total length, or 0 when a part fails or does not fit; the buffer may then be
   partly written. */
uint64_t savestate_snapshot_save(uint8_t *buffer, uint64_t capacity)
{
    if (!buffer || !g_snes)
        return 0;
    uint64_t s = savestate_serialize(buffer, capacity);
    /* The test against the tail size comes first so that the subtraction after it cannot wrap. */
    if (!s || capacity < SNAPSHOT_TAIL_BYTES || capacity - SNAPSHOT_TAIL_BYTES < s)
        return 0;
    const GameInfo *gi = snes_get_game_info();
    uint64_t x = 0;
    /* A game without a writer stores x = 0, but a writer that returns 0 has refused, and the whole
       snapshot fails. */
    if (gi && gi->snapshot_extra_write) {
        x = gi->snapshot_extra_write(buffer + s, capacity - s - SNAPSHOT_TAIL_BYTES);
        if (!x || x > capacity - s - SNAPSHOT_TAIL_BYTES || x > UINT32_MAX)
            return 0;
    }
    le_put32(buffer + s + x, (uint32_t)x);
    emulation_lock();
    savestate_host_block_save(buffer + s + x + 4);
    emulation_unlock();
    return s + x + SNAPSHOT_TAIL_BYTES;
}

/* Finds the parts from the end, since only the tail has a fixed size: the host block is the last
   18568 bytes and the extra length word sits just before it. */
int savestate_snapshot_load(const uint8_t *bytes, uint64_t length)
{
    if (!bytes || !g_snes || length <= SNAPSHOT_TAIL_BYTES)
        return 0;
    /* Static, so two loads must not overlap. */
    static uint8_t block[HOST_SNAPSHOT_BYTES];
    memcpy(block, bytes + length - HOST_SNAPSHOT_BYTES, HOST_SNAPSHOT_BYTES);
    if (le_get32(block) != HOST_SNAPSHOT_MAGIC || le_get32(block + 4) != HOST_SNAPSHOT_VERSION)
        return 0;
    /* The stored length is checked against what lies before the tail, or the state length below
       would wrap. */
    uint64_t x = le_get32(bytes + length - SNAPSHOT_TAIL_BYTES);
    if (x > length - SNAPSHOT_TAIL_BYTES)
        return 0;
    uint64_t state_len = length - SNAPSHOT_TAIL_BYTES - x;

    /* Loading a state moves the generation on; putting the old number back keeps a rollback from
       counting as a load for those who compare it, as the script runner does. */
    uint64_t generation = state_generation;
    g_savestate_snapshot_loading = 1;
    int ok = savestate_load_buffer(bytes, state_len);
    g_savestate_snapshot_loading = 0;
    state_generation = generation;

    if (ok && x > 0) {
        const GameInfo *gi = snes_get_game_info();
        if (!gi || !gi->snapshot_extra_read || !gi->snapshot_extra_read(bytes + state_len, (uint32_t)x))
            return 0;
    }
    /* The host block goes in last, over whatever the state load and the extra reader left in these
       globals. */
    emulation_lock();
    if (ok)
        savestate_host_block_load(block);
    emulation_unlock();
    return ok;
}

/* ---- run-ahead ---- */

static int ra_frames;
static uint8_t *ra_buffer;
static uint64_t ra_size;
static void (*ra_hook)(void *arg, int shown);
static void *ra_hook_arg;
static int ra_refusals;
static int ra_warned;

/* Clamps to 0 to 4, where 0 is off. An unchanged value returns early, without a message. */
void runahead_configure(int frames)
{
    if (frames < 0)
        frames = 0;
    if (frames > 4)
        frames = 4;
    if (frames == ra_frames)
        return;
    ra_frames = frames;
    snes_set_runahead_frames(frames);
    fprintf(stderr, "[runahead] %d frame(s)%s\n", frames, frames == 0 ? " (off)" : "");
}

void runahead_init(void)
{
    /* Text that is not a number reads as 0 and so leaves run-ahead off. */
    const char *v = plat_env_switch("ORVANE_RUNAHEAD");
    if (v && *v)
        runahead_configure((int)strtol(v, NULL, 10));
}

void runahead_set_frame_hook(void (*hook)(void *arg, int shown), void *arg)
{
    ra_hook = hook;
    ra_hook_arg = arg;
}

int runahead_frames(void) { return ra_frames; }

void runahead_shutdown(void)
{
    free(ra_buffer);
    ra_buffer = NULL;
    ra_size = 0;
}

static void ra_disable(void)
{
    ra_frames = 0;
    snes_set_runahead_frames(0);
}

static void ra_shown(void)
{
    if (ra_hook)
        ra_hook(ra_hook_arg, 1);
}

/* Returns 0 when no frame was run, so the caller must run it, and 1 when the real frame has been
   run here, even if the run-ahead itself was skipped. With ra_frames = 2, frame N runs for real,
   N+1 runs hidden, N+2 is shown, and the machine returns to N. */
int runahead_run_frame(uint32_t input)
{
    if (ra_frames <= 0 || !g_snes)
        return 0;
    if (!ra_hook) {
        if (!ra_warned) {
            fprintf(stderr, "[runahead] host provided no frame capture; disabling run-ahead\n");
            ra_warned = 1;
        }
        ra_disable();
        return 0;
    }
    snes_run_frame(input);

    const GameInfo *gi = snes_get_game_info();
    /* An extra size of 0 means the game cannot be snapshotted at this moment. The real frame is
       shown instead, and only 120 such frames in a row turn run-ahead off; one good frame restarts
       the count. */
    if (gi && gi->snapshot_extra_size && gi->snapshot_extra_size() == 0) {
        if (++ra_refusals >= 120) {
            fprintf(stderr, "[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n");
            ra_disable();
        }
        ra_shown();
        return 1;
    }
    ra_refusals = 0;

    uint64_t bound = savestate_snapshot_bound();
    /* The buffer only grows and is kept between frames. If realloc fails, the old buffer stays
       owned and the size test below falls back to normal running. */
    if (bound && (!ra_buffer || ra_size < bound) && bound <= SIZE_MAX) {
        uint8_t *grown = (uint8_t *)realloc(ra_buffer, (size_t)bound);
        if (grown) {
            ra_buffer = grown;
            ra_size = bound;
            fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", (size_t)bound);
        }
    }
    if (!bound || !ra_buffer || ra_size < bound) {
        if (!ra_warned) {
            fprintf(stderr, "[runahead] no snapshot buffer; running normally\n");
            ra_warned = 1;
        }
        ra_shown();
        return 1;
    }

    /* Reports the real frame before the extra frames replace its picture; the call with 1 marks
       the picture to show. */
    ra_hook(ra_hook_arg, 0);
    uint64_t snap = savestate_snapshot_save(ra_buffer, ra_size);
    if (!snap) {
        ra_shown();
        return 1;
    }

    /* Kept outside the snapshot so they can be put back whether or not the rollback succeeds. */
    uint32_t frame = snes_frame;
    uint8_t skip = g_snes->hidden_frame;
    int64_t write_index = snes_audio_write_index();
    snes_set_audio_suppressed(1);
    int n = ra_frames;
    for (int i = 1; i <= n; i++) {
        /* The extra frames repeat the same input, and all but the last are hidden. */
        g_snes->hidden_frame = i < n ? 1 : 0;
        snes_run_frame(input);
    }
    g_snes->hidden_frame = skip;
    ra_shown();
    /* Drops what the extra frames did to the audio write position; sound stays suppressed until
       the rollback is over. */
    snes_audio_rewind_write_index(write_index);

    if (!savestate_snapshot_load(ra_buffer, snap)) {
        fprintf(stderr, "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d extra frame(s))\n", n);
        ra_disable();
    }
    snes_frame = frame;
    g_snes->hidden_frame = skip;
    snes_set_audio_suppressed(0);
    return 1;
}

/* ---- rewind ---- */

typedef struct RewindSlot {
    uint8_t *state;
    uint64_t length;
    uint64_t capacity;
    uint32_t thumb[REWIND_THUMB_W * REWIND_THUMB_H];
    int32_t thumb_valid;
    int32_t valid;
} RewindSlot;

/* A cfg_enabled of -1 means not configured, and 0 in cfg_depth or cfg_interval means use the
   default. head is the slot written next, count the number of snapshots held, selection the
   distance back from the newest. */
static struct {
    int enabled;
    int cfg_enabled;
    int cfg_depth, cfg_interval;
    int initialised;
    RewindSlot *ring;
    int depth, interval;
    int head, count;
    int frames;
    uint64_t state_size;
    int open;
    int selection;
    int thumb_ready;
    uint32_t thumb[REWIND_THUMB_W * REWIND_THUMB_H];
} rw = {1, -1, 0, 0, 0, NULL, 60, 6, 0, 0, 0, 0, 0, 0, 0, {0}};

/* Only records the wishes; rewind_init applies them, so a call after it has no effect until a
   reset and a new init. A depth or interval of 0 or less keeps the earlier one. */
void rewind_configure(int enabled, int depth, int interval)
{
    rw.cfg_enabled = enabled;
    if (depth > 0)
        rw.cfg_depth = depth;
    if (interval > 0)
        rw.cfg_interval = interval;
}

/* Returns 0 and leaves *out alone when the switch is unset or empty. The clamp makes the long fit
   an int. */
static int env_int(const char *name, int *out)
{
    const char *v = plat_env_switch(name);
    if (!v || !*v)
        return 0;
    long n = strtol(v, NULL, 10);
    if (n > 1000000)
        n = 1000000;
    if (n < -1000000)
        n = -1000000;
    *out = (int)n;
    return 1;
}

void rewind_init(void)
{
    if (rw.initialised)
        return;
    /* Set before anything can fail, so a disabled or failed init is not tried again until
       rewind_reset. */
    rw.initialised = 1;
    const char *env = plat_env_switch("ORVANE_REWIND");
    if (rw.cfg_enabled == 0 || (env && env[0] == '0')) {
        rw.enabled = 0;
        return;
    }
    int v;
    /* The environment wins over the configured value and is held to 4 to 240 slots. With the
       defaults, 60 slots every 6 frames cover 6 seconds at 60 frames a second. */
    if (env_int("ORVANE_REWIND_DEPTH", &v))
        rw.depth = v < 4 ? 4 : v > 240 ? 240 : v;
    else
        rw.depth = rw.cfg_depth > 0 ? rw.cfg_depth : 60;
    if (env_int("ORVANE_REWIND_INTERVAL", &v))
        rw.interval = v < 1 ? 1 : v > 60 ? 60 : v;
    else
        rw.interval = rw.cfg_interval > 0 ? rw.cfg_interval : 6;
    rw.ring = (RewindSlot *)calloc((size_t)rw.depth, sizeof(RewindSlot));
    if (!rw.ring) {
        fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", rw.depth);
        rw.enabled = 0;
        return;
    }
    fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", rw.depth, rw.interval,
            rw.interval * rw.depth / 60.0);
}

void rewind_reset(void)
{
    /* Relies on rw.depth still being the size the ring was allocated with. */
    if (rw.ring) {
        for (int i = 0; i < rw.depth; i++)
            free(rw.ring[i].state);
        free(rw.ring);
    }
    rw.ring = NULL;
    rw.head = rw.count = rw.selection = rw.frames = 0;
    rw.state_size = 0;
    rw.thumb_ready = 0;
    rw.enabled = 1;
    rw.open = 0;
    rw.initialised = 0;
}

void rewind_capture_thumbnail(const uint32_t *pixels, int width, int height)
{
    if (!rw.enabled || !rw.ring || !pixels || width <= 0 || height <= 0 || rw.open)
        return;
    /* Picks the nearest earlier source pixel without blending: from a 256x224 picture, thumbnail
       row 1, column 1 takes row 2, column 2. Rows must be packed with no padding, and alpha is
       forced to opaque. */
    for (int r = 0; r < REWIND_THUMB_H; r++) {
        const uint32_t *row = pixels + (size_t)(height * r / REWIND_THUMB_H) * (size_t)width;
        for (int c = 0; c < REWIND_THUMB_W; c++)
            rw.thumb[r * REWIND_THUMB_W + c] = row[width * c / REWIND_THUMB_W] | 0xFF000000u;
    }
    rw.thumb_ready = 1;
}

/* Meant to be called once per frame; each interval-th call stores a state. The counter restarts
   before the work, so a failed capture waits a full interval. */
void rewind_capture(void)
{
    if (!rw.enabled || !rw.ring || rw.open)
        return;
    if (++rw.frames < rw.interval)
        return;
    rw.frames = 0;
    /* The first capture measures the state in a 2 MiB scratch buffer, so that slots can be sized
       to fit. */
    if (!rw.state_size) {
        uint8_t *scratch = (uint8_t *)malloc(2097152);
        if (!scratch)
            return;
        uint64_t n = savestate_serialize(scratch, 2097152);
        free(scratch);
        if (!n)
            return;
        rw.state_size = n;
        fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n", (size_t)n,
                (double)rw.depth * (double)n / 1048576.0);
    }
    RewindSlot *slot = &rw.ring[rw.head];
    if (!slot->state) {
        /* Leaves an eighth plus 4096 bytes for states that grow: 800000 bytes give a capacity of
           904096. */
        uint64_t cap = rw.state_size + rw.state_size / 8 + 4096;
        slot->state = (uint8_t *)malloc((size_t)cap);
        if (!slot->state) {
            slot->capacity = 0;
            return;
        }
        slot->capacity = cap;
    }
    uint64_t n = savestate_serialize(slot->state, slot->capacity);
    /* head stays put, so the next capture tries this slot again. In a full ring it is also the
       oldest entry, and clearing valid keeps step back from loading it. */
    if (!n) {
        slot->valid = 0;
        return;
    }
    slot->length = n;
    slot->valid = 1;
    slot->thumb_valid = rw.thumb_ready;
    if (rw.thumb_ready)
        memcpy(slot->thumb, rw.thumb, sizeof rw.thumb);
    /* Once the ring is full, count stays at depth and each capture overwrites the oldest slot. */
    rw.head = (rw.head + 1) % rw.depth;
    if (rw.count < rw.depth)
        rw.count++;
}

int rewind_slot_of(int k)
{
    if (rw.depth <= 0)
        return 0;
    /* The C remainder keeps the sign, so a negative result is moved up by depth: with depth 60 and
       head 0, k = 0 gives -1 and then slot 59. */
    int s = (rw.head - k - 1) % rw.depth;
    return s < 0 ? s + rw.depth : s;
}

int rewind_try_open(void)
{
    if (!rw.enabled || !rw.ring || rw.count < 2)
        return 0;
    rw.open = 1;
    rw.selection = 0;
    return 1;
}

int rewind_is_open(void) { return rw.open; }

void rewind_close(void)
{
    rw.open = 0;
    rw.selection = 0;
}

void rewind_scrub(int direction)
{
    /* A negative direction goes to older snapshots, anything else to newer ones, stopping at
       either end. */
    if (!rw.open)
        return;
    int k = rw.selection + (direction < 0 ? 1 : -1);
    if (k > rw.count - 1)
        k = rw.count - 1;
    if (k < 0)
        k = 0;
    rw.selection = k;
}

void rewind_step_back(void)
{
    if (!rw.open)
        return;
    /* Closes the rewind view even if the load is then refused. */
    rw.open = 0;
    int k = rw.selection;
    RewindSlot *slot = &rw.ring[rewind_slot_of(k)];
    if (!slot->valid)
        return;
    if (!savestate_load_buffer(slot->state, slot->length)) {
        fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", k);
        return;
    }
    /* The loaded snapshot becomes the newest. With depth 60, head 5, count 60 and k = 7, slot 57
       is loaded, head becomes 58 and count 53. */
    rw.count -= k;
    rw.head = ((rw.head - k) % rw.depth + rw.depth) % rw.depth;
    rw.selection = 0;
    rw.frames = 0;
}

int rewind_enabled(void) { return rw.enabled; }
int rewind_depth(void) { return rw.depth; }
int rewind_interval(void) { return rw.interval; }
int rewind_count(void) { return rw.count; }
int rewind_head(void) { return rw.head; }
int rewind_selection(void) { return rw.selection; }

const uint32_t *rewind_thumbnail(int k)
{
    /* The pointer returned leads into the ring: a later capture may overwrite the picture, and
       rewind_reset frees it. */
    if (!rw.ring || k < 0 || k >= rw.count)
        return NULL;
    RewindSlot *slot = &rw.ring[rewind_slot_of(k)];
    return slot->thumb_valid ? slot->thumb : NULL;
}
