/*
 * Turns the running machine into a save-state image and back, and keeps such images in slot files.
 * Saving measures the state in one pass, writes it in a second, wraps it in a guard when the title
 * has an identity, and replaces the file. Loading unwraps the guard, checks the head and walks the
 * state in dry passes before the machine in g_snes is overwritten. Hooks in GameInfo can close the
 * gate, supply the identity, validate a state and add a part of their own. Streaming happens under
 * the emulation lock with the shared state version set first, and the reason for a refused load
 * stays in g_load_error.
 */
#include "host/saves/savestate.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chips/apu/module/apu.h"
#include "chips/apu/output/apu_output.h"
#include "chips/ppu/ppu.h"
#include "chips/ppu/ppu_capture.h"
#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/hash/hash.h"
#include "core/lock/emulation_lock.h"
#include "core/machine/snes_machine.h"
#include "core/runtime/game_info.h"
#include "core/state/le_bytes.h"
#include "core/state/state_stream.h"
#include "host/crash/host_log.h"
#include "host/osd/osd.h"
#include "host/saves/chips_glue.h"
#include "host/saves/save_keep.h"
#include "host/saves/save_newer.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/sig_text.h"

/* A message that names a file stays long enough to be read. */
#define OSD_TOAST_LOCKED_MS 5000

static const uint8_t k_guard_magic[8] = {'R', 'S', 'G', 'U', 'A', 'R', 'D', 0x01};
static char g_saves_dir[256] = "saves";
int g_savestate_snapshot_loading;

const char *snes_saves_dir(void) { return g_saves_dir; }

void snes_set_saves_dir(const char *dir)
{
    /* A null or empty name keeps the current folder, so the paths built from it never begin with a
       bare slash by accident. */
    if (dir && *dir)
        snprintf(g_saves_dir, sizeof g_saves_dir, "%s", dir);
}

static uint32_t cartridge_magic(void)
{
    /* Cartridges with a dsp1 part get a magic of their own, so a state from one kind is turned
       away by the other before its contents are parsed. */
    return (g_snes && g_snes->cart && g_snes->cart->dsp1) ? SAVESTATE_MAGIC_DSP1 : SAVESTATE_MAGIC;
}

int savestate_guard_identity_ok(const char *identity)
{
    /* At most 31 characters leave at least one zero in the 32-byte field. That is why "AB" and
       "ABC" compare as different identities and why the copies of strlen bytes below cannot
       overrun. */
    return identity && identity[0] && strlen(identity) < 32;
}

/* Builds the guard around a payload the caller has already placed at offset 48: magic at 0,
   payload length at 8, zero-padded identity at 16, and a CRC-32 of everything before it in the
   last 4 bytes. A payload of 100 bytes gives 152 in all. With a null buffer only that total is
   returned. */
uint64_t savestate_guard_wrap(uint8_t *buffer, uint64_t capacity, uint64_t payload_length, const char *identity)
{
    if (!savestate_guard_identity_ok(identity))
        return 0;
    /* Rejects a length whose sum with the guard would wrap to a small total and so pass the
       capacity test. */
    if (payload_length > UINT64_MAX - SAVESTATE_GUARD_EXTRA)
        return 0;
    uint64_t total = payload_length + SAVESTATE_GUARD_EXTRA;
    if (!buffer)
        return total;
    if (capacity < total)
        return 0;
    memcpy(buffer, k_guard_magic, 8);
    le_put64(buffer + 8, payload_length);
    memset(buffer + 16, 0, 32);
    memcpy(buffer + 16, identity, strlen(identity));
    le_put32(buffer + SAVESTATE_GUARD_HEAD + payload_length,
             crc32_buffer(buffer, SAVESTATE_GUARD_HEAD + payload_length));
    return total;
}

/* Checks the guard and hands back a pointer into bytes, not a copy, so bytes must outlive the use
   of payload. On failure both outputs are left unset. */
int savestate_guard_unwrap(const uint8_t *bytes, uint64_t length, const char *identity, const uint8_t **payload,
                           uint64_t *payload_length)
{
    if (!bytes || !payload || !payload_length)
        return 0;
    if (length >= 8 && memcmp(bytes, k_guard_magic, 8) == 0) {
        if (!savestate_guard_identity_ok(identity) || length < SAVESTATE_GUARD_EXTRA)
            return 0;
        uint64_t n = le_get64(bytes + 8);
        /* The length is at least 52 here, so the subtraction cannot wrap; adding 52 to a damaged n
           could. The match must be exact, which also refuses trailing bytes. */
        if (n > length || length - SAVESTATE_GUARD_EXTRA != n)
            return 0;
        uint8_t field[32] = {0};
        memcpy(field, identity, strlen(identity));
        if (memcmp(bytes + 16, field, 32) != 0)
            return 0;
        if (le_get32(bytes + length - 4) != crc32_buffer(bytes, length - 4))
            return 0;
        *payload = bytes + SAVESTATE_GUARD_HEAD;
        *payload_length = n;
        return 1;
    }
    /* Bytes without a guard are accepted only for a title that has no identity. Otherwise an
       unguarded state would get past the identity check. */
    if (identity)
        return 0;
    *payload = bytes;
    *payload_length = length;
    return 1;
}

/* True when the title refuses save states just now. */
static int state_gate_closed(const GameInfo *gi)
{
    /* A title without a gate hook, or no title at all, counts as open. */
    return gi && gi->state_gate && !gi->state_gate();
}

/* The 8-byte state head: cartridge magic and format version. */
static void state_head(uint8_t head[8])
{
    le_put32(head, cartridge_magic());
    le_put32(head + 4, SAVESTATE_VERSION);
}

/* The title's identity text, or null when it has none to give. */
static const char *title_identity(const GameInfo *gi)
{
    return (gi && gi->rom_identity) ? gi->rom_identity() : NULL;
}

/* Runs the same steps with or without a buffer, so the size it reports follows from the real
   serializers and needs no separate table. Returns 0 if the gate is closed, the identity is
   unusable or the stream fails. */
uint64_t savestate_serialize(uint8_t *buffer, uint64_t capacity)
{
    const GameInfo *gi = snes_get_game_info();
    if (!g_snes)
        return 0;
    if (state_gate_closed(gi))
        return 0;
    const char *identity = title_identity(gi);
    uint64_t reserve = 0;
    if (identity) {
        if (!savestate_guard_identity_ok(identity))
            return 0;
        reserve = SAVESTATE_GUARD_HEAD;
    }
    if (buffer && capacity < reserve)
        return 0;

    StateStreamBuffer s;
    savestate_stream_buffer(&s, buffer, capacity, 1);
    /* The stream starts behind the room for the guard head, so savestate_guard_wrap can fill in
       the head later without moving the payload. Unguarded states start at 0. */
    s.position = reserve;
    uint8_t head[8];
    state_head(head);
    s.base.transfer(&s.base, head, 8);

    emulation_lock();
    snes_set_state_version(SAVESTATE_VERSION);
    snes_serialize(g_snes, &s.base);
    /* Marks the border between the machine's part and the title's part. The last
       SNES_STATE_TAIL_FIELD bytes before it hold the tail length, which is known only after
       state_save has run and is patched in below. */
    uint64_t machine_end = s.position;
    if (gi && gi->state_save)
        gi->state_save(&s.base);
    emulation_unlock();

    if (s.failed)
        return 0;
    /* The machine's part ends with the length of the title's part, so that a
     * reader can tell a whole state without running title code. */
    uint64_t tail = s.position - machine_end;
    /* SNES_STATE_TAIL_UNKNOWN is the marker for a length that was not recorded, so a real length
       must stay below it. */
    if (tail >= SNES_STATE_TAIL_UNKNOWN)
        return 0;
    if (buffer)
        le_put32(buffer + machine_end - SNES_STATE_TAIL_FIELD, (uint32_t)tail);
    /* The position counts the 48 reserved bytes, which are no payload: a position of 1048 means
       1000 bytes of payload and 1052 with the guard. The wrap also checks that the checksum still
       fits the capacity. */
    if (identity)
        return savestate_guard_wrap(buffer, capacity, s.position - SAVESTATE_GUARD_HEAD, identity);
    return s.position;
}

/* The state of the running game in a buffer of its own size; null when
 * there is none to take (the caller frees it). */
static uint8_t *serialize_whole(uint64_t *size_out)
{
    /* The first call only measures. The comparison with SIZE_MAX matters where size_t is narrower
       than 64 bits, since the cast for malloc would cut the size there. */
    uint64_t size = savestate_serialize(NULL, 0);
    if (!size || size > SIZE_MAX)
        return NULL;
    uint8_t *bytes = (uint8_t *)malloc((size_t)size);
    if (!bytes)
        return NULL;
    uint64_t n = savestate_serialize(bytes, size);
    if (!n) {
        free(bytes);
        return NULL;
    }
    *size_out = n;
    return bytes;
}

/* Serializes to memory before any file is opened, so a state that cannot be taken leaves the file
   at path alone. Titles with an identity go through a single replace call without messages here;
   the others use the stepwise replace and print what failed. */
int savestate_write_file(const char *path)
{
    const GameInfo *gi = snes_get_game_info();
    if (!path || !*path || !g_snes)
        return 0;
    if (state_gate_closed(gi))
        return 0;
    uint64_t size = 0;
    uint8_t *bytes = serialize_whole(&size);
    if (!bytes) {
        if (!title_identity(gi))
            printf("Save write error: %s\n", path);
        return 0;
    }
    if (title_identity(gi)) {
        int ok = plat_replace_file(path, bytes, (size_t)size);
        free(bytes);
        return ok;
    }

    char tmp[1024];
    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f) {
        printf("Failed fopen for save: %s\n", path);
        free(bytes);
        return 0;
    }
    plat_file_step("write", tmp);
    int ok = fwrite(bytes, 1, (size_t)size, f) == (size_t)size;
    free(bytes);
    if (!ok)
        printf("Save write error: %s\n", path);
    /* The finish runs after a failed write too and learns of it through ok, because the temporary
       file is still open at this point. */
    return plat_replace_finish(f, tmp, path, ok);
}

SaveDestination savestate_write_kept(const char *path, char *written, size_t written_size)
{
    char dest[1100];
    if (written && written_size)
        written[0] = 0;
    SaveDestination where = path ? save_destination(path, dest, sizeof dest) : kSaveDest_None;
    if (where == kSaveDest_None)
        return kSaveDest_None;
    /* A name the caller cannot hold is no name: nothing is written that it
     * could not find again. */
    if ((written && written_size && strlen(dest) >= written_size) || !savestate_write_file(dest)) {
        /* A destination was already chosen, so both failures, a name too long for written and a
           failed write, must hand it to save_destination_drop before returning. */
        save_destination_drop(where, dest);
        return kSaveDest_None;
    }
    if (where == kSaveDest_Beside)
        save_say_locked(path, dest);
    if (written && written_size)
        snprintf(written, written_size, "%s", dest);
    return where;
}

void savestate_show_locked(int slot, const char *written)
{
    /* The picture shows about 31 characters of a toast: the slot and the
     * new file's own suffix, shorter still when that does not fit. */
    char text[OSD_TEXT_MAX + 1], what[24];
    const char *suffix = save_beside_suffix(written);
    if (slot == SAVESTATE_QUICK_SLOT)
        snprintf(what, sizeof what, "Quick slot");
    else
        snprintf(what, sizeof what, "Slot %d", slot + 1);
    /* snprintf returns the full length even when it cuts, so the test sees what the long wording
       would have needed. Slots count from 0 in code and from 1 on screen: slot 0 reads "Slot 1". */
    if (snprintf(text, sizeof text, "%s locked: saved %s", what, suffix) > OSD_TOAST_FIT)
        snprintf(text, sizeof text, "%s: saved %s", what, suffix);
    osd_show_toast(text, OSD_TOAST_LOCKED_MS);
}

/* 24-byte CPU register block, raw. */
static void cpu_block_pass(SnesCpuBlock *b, StateStream *s)
{
    /* The struct is streamed as raw memory, so its field layout is part of the file format. The
       assertion catches a changed size but not fields that swap places. */
    _Static_assert(sizeof(SnesCpuBlock) == 24, "CPU block is 24 bytes");
    s->transfer(s, b, 24);
}

static SavestateLoadError g_load_error;

SavestateLoadError savestate_last_load_error(void) { return g_load_error; }

/* Indexed by SavestateLoadError, so a new value needs a row here. The lookups test only the upper
   bound, and a gap between rows would hand out a null string. */
static const struct {
    const char *text, *word;
} k_load_errors[] = {
    [SAVESTATE_LOAD_OK] = {"loaded", "OK"},
    [SAVESTATE_LOAD_UNREADABLE] = {"it cannot be read", "UNREADABLE"},
    [SAVESTATE_LOAD_TOO_LARGE] = {"it is larger than 16 MiB", "TOO LARGE"},
    [SAVESTATE_LOAD_NOT_NOW] = {"the game takes no states at this moment", "NOT NOW"},
    [SAVESTATE_LOAD_OTHER_ROM] = {"it was saved with another ROM", "OTHER ROM"},
    [SAVESTATE_LOAD_NOT_A_STATE] = {"it is not a save state", "NOT A STATE"},
    [SAVESTATE_LOAD_DAMAGED] = {"it is damaged", "DAMAGED"},
    [SAVESTATE_LOAD_OLD_VERSION] = {"its format is older than this build reads", "OLD VERSION"},
    [SAVESTATE_LOAD_NEW_VERSION] = {"its format is newer than this build reads", "NEWER VERSION"},
    [SAVESTATE_LOAD_TITLE_VERSION] = {"it is older than this game accepts", "TOO OLD FOR GAME"},
    [SAVESTATE_LOAD_TITLE_REFUSED] = {"the game refused it", "GAME REFUSED"},
    [SAVESTATE_LOAD_CUT_SHORT] = {"it is cut short", "CUT SHORT"},
    [SAVESTATE_LOAD_NO_GAME] = {"no game is running", "NO GAME"},
    [SAVESTATE_LOAD_NO_MEMORY] = {"there is not enough memory to read it", "NO MEMORY"},
    [SAVESTATE_LOAD_MISSING] = {"there is no such file (nothing was saved there)", "EMPTY"},
    [SAVESTATE_LOAD_FOLDER] = {"it is a folder, not a file", "FOLDER"},
    [SAVESTATE_LOAD_NOT_A_FILE] = {"it is not a regular file (a pipe, socket or device)", "NOT A FILE"},
    [SAVESTATE_LOAD_EMPTY] = {"the file is empty", "EMPTY FILE"},
};

/* The system's reason the last file load was SAVESTATE_LOAD_UNREADABLE. */
static int g_load_errno;

const char *savestate_load_error_text(SavestateLoadError e)
{
    if (e == SAVESTATE_LOAD_UNREADABLE) {
        /* The text lives in a static buffer that the next such call overwrites, so a caller that
           keeps it must copy it. The reason comes from g_load_errno, hence from the last file read
           that failed. */
        static char text[160];
        snprintf(text, sizeof text, "it cannot be read (%s)", plat_errno_text(g_load_errno ? g_load_errno : EIO));
        return text;
    }
    /* The cast turns a negative value into a very large one, so one comparison covers both ends of
       the table. */
    return (unsigned)e < sizeof k_load_errors / sizeof k_load_errors[0] ? k_load_errors[e].text : "unknown";
}

const char *savestate_load_error_word(SavestateLoadError e)
{
    return (unsigned)e < sizeof k_load_errors / sizeof k_load_errors[0] ? k_load_errors[e].word : "UNKNOWN";
}

/* Every refusal goes through here: the reason stays for the caller. */
static int load_refused(SavestateLoadError e)
{
    /* Returning 0 lets a caller record the reason and fail in a single return statement. */
    g_load_error = e;
    return 0;
}

/* The head of an unwrapped state: magic, version and the title's checks. */
static SavestateLoadError head_refusal(const GameInfo *gi, const uint8_t *state, uint64_t size)
{
    /* Needs at least 8 bytes, which the caller has checked. The magic is judged before the
       version, since the version of a foreign file means nothing, and validate_state runs last, on
       a head already known to be acceptable. */
    uint32_t magic = le_get32(state), version = le_get32(state + 4);
    if (magic != cartridge_magic())
        return magic == SAVESTATE_MAGIC || magic == SAVESTATE_MAGIC_DSP1 ? SAVESTATE_LOAD_OTHER_ROM
                                                                       : SAVESTATE_LOAD_NOT_A_STATE;
    if (version < SAVESTATE_MIN_VERSION)
        return SAVESTATE_LOAD_OLD_VERSION;
    if (version > SAVESTATE_VERSION)
        return SAVESTATE_LOAD_NEW_VERSION;
    /* A title may narrow the range the format allows: with a minimum of 9, a version 8 state is
       refused here although the format reads versions from 6 on. */
    if (gi && version < gi->min_state_version)
        return SAVESTATE_LOAD_TITLE_VERSION;
    if (gi && gi->validate_state && !gi->validate_state(state, size))
        return SAVESTATE_LOAD_TITLE_REFUSED;
    return SAVESTATE_LOAD_OK;
}

/* Why a guarded or plain state does not unwrap for this title. */
static SavestateLoadError guard_refusal(const uint8_t *bytes, uint64_t length, const char *identity)
{
    /* Repeats the tests of savestate_guard_unwrap after it has failed, to find which one was the
       cause. The order sets the answer, with identity before length and checksum. */
    int guarded = length >= 8 && memcmp(bytes, k_guard_magic, 8) == 0;
    /* Guard and identity must go together. For a title with an identity, any file without the
       guard magic is therefore reported as another ROM's, even one that is no state at all. */
    if (guarded != (identity != NULL))
        return SAVESTATE_LOAD_OTHER_ROM;
    if (!guarded)
        return SAVESTATE_LOAD_NOT_A_STATE;
    if (!savestate_guard_identity_ok(identity))
        return SAVESTATE_LOAD_TITLE_REFUSED;
    if (length < SAVESTATE_GUARD_EXTRA)
        return SAVESTATE_LOAD_CUT_SHORT;
    uint8_t field[32] = {0};
    memcpy(field, identity, strlen(identity));
    if (memcmp(bytes + 16, field, 32) != 0)
        return SAVESTATE_LOAD_OTHER_ROM;
    /* A payload length larger than the file can hold means the end is missing: a 900-byte file has
       room for 848, so a recorded 1000 is cut short. A smaller length, or a wrong checksum, falls
       through to damaged. */
    if (le_get64(bytes + 8) > length - SAVESTATE_GUARD_EXTRA)
        return SAVESTATE_LOAD_CUT_SHORT;
    return SAVESTATE_LOAD_DAMAGED;
}

/* Dry pass 1, on scratch copies of the small records: the parts before the
 * picture processor's chunk, whose head must come next. */
static SavestateLoadError dry_pass_head(SnesMachine *scratch, StateStreamBuffer *skip, uint32_t version,
                                        uint64_t size)
{
    static const uint8_t ppu_head[8] = {'P', 'P', 'U', '0', 0x60, 0x04, 0x01, 0x00}; /* "PPU0", 66,656 */
    uint8_t peeked[8];
    skip->position = 8;
    cpu_block_pass(scratch->cpu_block, &skip->base);
    if (g_snes->apu)
        apu_serialize(g_snes->apu, &skip->base);
    /* States up to version 7 may have a 216-byte block here, recognised by the picture processor's
       head right behind it; 216 + 8 gives the 224 bytes that must remain. If the head is not
       there, the bytes are read as a normal DMA record. */
    if (version <= 7 && !skip->failed && size - skip->position >= 224 &&
        savestate_stream_peek(&skip->base, 216, peeked, 8) && memcmp(peeked, ppu_head, 8) == 0) {
        skip->base.transfer(&skip->base, NULL, 216);
    } else if (scratch->dma) {
        dma_serialize(scratch->dma, &skip->base);
    }
    /* Whichever way was taken, the picture processor's head must now be next. Too few bytes mean a
       cut state, while other bytes mean that the earlier parts were misread or altered. */
    if (skip->failed || !savestate_stream_peek(&skip->base, 0, peeked, 8))
        return SAVESTATE_LOAD_CUT_SHORT;
    return memcmp(peeked, ppu_head, 8) == 0 ? SAVESTATE_LOAD_OK : SAVESTATE_LOAD_DAMAGED;
}

/* Both dry passes. No title code runs: when the state says how long the
 * title's part is, that length is checked instead. */
static SavestateLoadError dry_passes(const uint8_t *state, uint64_t size, uint32_t version)
{
    /* This copy is shallow: only cpu_block and dma are redirected to local copies, and the other
       pointers still reach the live machine. A record that changes while it is being skipped needs
       its own copy here as well. */
    SnesMachine scratch = *g_snes;
    SnesCpuBlock cpu_copy;
    DmaBlock dma_copy;
    memset(&cpu_copy, 0, sizeof cpu_copy);
    memset(&dma_copy, 0, sizeof dma_copy);
    if (g_snes->cpu_block)
        cpu_copy = *g_snes->cpu_block;
    if (g_snes->dma)
        dma_copy = *g_snes->dma;
    scratch.cpu_block = &cpu_copy;
    scratch.dma = g_snes->dma ? &dma_copy : NULL;

    StateStreamBuffer skip;
    savestate_stream_skip(&skip, state, size);
    SavestateLoadError head = dry_pass_head(&scratch, &skip, version, size);
    if (head != SAVESTATE_LOAD_OK)
        return head;
    /* The second pass starts over behind the 8-byte head and uses snes_serialize, the same routine
       as the real load, so both agree on where the machine's part ends. */
    skip.position = 8;
    snes_serialize(&scratch, &skip.base);
    if (skip.failed) {
        if (snes_state_other_rom())
            return SAVESTATE_LOAD_OTHER_ROM;
        return snes_state_clock_damaged() ? SAVESTATE_LOAD_DAMAGED : SAVESTATE_LOAD_CUT_SHORT;
    }
    uint32_t tail = snes_state_tail_length();
    /* What remains after the machine's part must be exactly the title's part. With a recorded tail
       of 100, 80 bytes left mean cut short and 120 mean damaged; without a recorded length the
       check is skipped. */
    if (tail != SNES_STATE_TAIL_UNKNOWN && size - skip.position != tail)
        return size - skip.position < tail ? SAVESTATE_LOAD_CUT_SHORT : SAVESTATE_LOAD_DAMAGED;
    return SAVESTATE_LOAD_OK;
}

/* Checks run from cheap to costly, and the machine is not written until the dry passes have
   succeeded. The bytes stay the caller's and may be freed on return. */
int savestate_load_buffer(const uint8_t *bytes, uint64_t length)
{
    if (!bytes || !g_snes)
        return load_refused(SAVESTATE_LOAD_NO_GAME);
    if (length > SAVESTATE_MAX_BYTES)
        return load_refused(SAVESTATE_LOAD_TOO_LARGE);
    const GameInfo *gi = snes_get_game_info();
    if (state_gate_closed(gi))
        return load_refused(SAVESTATE_LOAD_NOT_NOW);
    const char *identity = title_identity(gi);

    const uint8_t *state;
    uint64_t size;
    if (!savestate_guard_unwrap(bytes, length, identity, &state, &size))
        return load_refused(guard_refusal(bytes, length, identity));
    if (size < 8)
        return load_refused(SAVESTATE_LOAD_CUT_SHORT);
    uint32_t version = le_get32(state + 4);
    SavestateLoadError refusal = head_refusal(gi, state, size);
    if (refusal != SAVESTATE_LOAD_OK)
        return load_refused(refusal);

    /* One lock spans the dry passes and the real load, so the machine cannot run on between being
       checked and being replaced. */
    emulation_lock();
    int v0 = snes_get_state_version();
    snes_set_state_version((int)version);
    SavestateLoadError dry = dry_passes(state, size, version);
    /* The version is shared state that the serializers read, so the dry run puts the old one back
       for the case of a refusal. The real load sets it again and leaves it; savestate_serialize
       sets its own before writing. */
    snes_set_state_version(v0);
    if (dry != SAVESTATE_LOAD_OK) {
        emulation_unlock();
        return load_refused(dry);
    }

    /* Real load. */
    if (g_savestate_snapshot_loading)
        savestate_dsp_ring_keep();
    StateStreamBuffer rd;
    savestate_stream_buffer(&rd, (void *)state, size, 0);
    rd.position = 8;
    snes_set_state_version((int)version);
    snes_serialize(g_snes, &rd.base);
    /* The title's hook is called only when bytes remain behind the machine's part, so a state
       without a title part never reaches it. */
    if (gi && gi->state_load && rd.position < size && !rd.failed)
        gi->state_load(&rd.base, version);
    if (g_savestate_snapshot_loading)
        savestate_dsp_ring_restore();
    else if (!rd.failed)
        apu_resampler_reset();
    emulation_unlock();

    /* The dry passes have already accepted the machine's part, so a failure at this point is put
       down to the title's part. The machine has been overwritten by now. */
    if (rd.failed)
        return load_refused(SAVESTATE_LOAD_TITLE_REFUSED);
    /* A state without the clock record leaves the machine at the CPU's time. */
    if (!snes_state_clock_loaded())
        g_snes->master_clock = g_cpu.master_clock;
    if (!g_savestate_snapshot_loading)
        apu_sfx_stop_all();
    ppu_reset_sprite_tracking(g_snes->ppu);
    /* The open capture period began with registers the state has replaced:
     * the next frame starts one from the loaded ones. */
    ppu_capture_reset();
    if (gi && gi->state_post_load)
        gi->state_post_load(version);
    /* Only a completed load gets this far, so refused states do not change the generation. */
    snes_bump_state_generation();
    g_load_error = SAVESTATE_LOAD_OK;
    return 1;
}

/* Reads a whole file of 1 to 16 MiB; null on any failure, with the reason
 * kept as the last load error. */
static uint8_t *read_state_file(const char *path, uint64_t *size_out)
{
    /* A FIFO or device named as the state is refused without waiting. */
    PlatOpenRefusal why = kPlatOpen_Ok;
    uint64_t size = 0;
    uint8_t *bytes = plat_read_regular(path, SAVESTATE_MAX_BYTES, &size, &why);
    if (!bytes) {
        /* Saved at once, because later library calls may change errno. The chain below consults it
           only when the open refusal itself does not name the cause. */
        g_load_errno = errno;
        g_load_error = why == kPlatOpen_Missing    ? SAVESTATE_LOAD_MISSING
                       : why == kPlatOpen_Folder   ? SAVESTATE_LOAD_FOLDER
                       : why == kPlatOpen_Special  ? SAVESTATE_LOAD_NOT_A_FILE
                       : why == kPlatOpen_TooLarge ? SAVESTATE_LOAD_TOO_LARGE
                       : g_load_errno == ENOMEM    ? SAVESTATE_LOAD_NO_MEMORY
                                                   : SAVESTATE_LOAD_UNREADABLE;
        return NULL;
    }
    /* A zero-length file arrives as a non-null buffer, so it needs its own check and its own free. */
    if (size == 0) {
        free(bytes);
        g_load_error = SAVESTATE_LOAD_EMPTY;
        return NULL;
    }
    *size_out = size;
    return bytes;
}

int savestate_load_file(const char *path)
{
    const GameInfo *gi = snes_get_game_info();
    /* Tested before the file is read, so a closed gate is reported even if the file is missing
       too. savestate_load_buffer tests it again for callers that bring their own bytes. */
    if (state_gate_closed(gi))
        return load_refused(SAVESTATE_LOAD_NOT_NOW);
    if (!path)
        return load_refused(SAVESTATE_LOAD_MISSING);
    uint64_t size = 0;
    uint8_t *bytes = read_state_file(path, &size);
    if (!bytes)
        return 0;
    int ok = savestate_load_buffer(bytes, size);
    free(bytes);
    return ok;
}

SavestateRom savestate_rom_of(const uint8_t *bytes, uint64_t length)
{
    if (!bytes || !g_snes || length > SAVESTATE_MAX_BYTES)
        return SAVESTATE_ROM_UNKNOWN;
    const char *identity = title_identity(snes_get_game_info());
    const uint8_t *state;
    uint64_t size;
    /* Without a valid unwrap the ROM can still be told apart when the refusal itself is about
       identity; a cut or damaged guard leaves the answer unknown. */
    if (!savestate_guard_unwrap(bytes, length, identity, &state, &size))
        return guard_refusal(bytes, length, identity) == SAVESTATE_LOAD_OTHER_ROM ? SAVESTATE_ROM_OTHER
                                                                                  : SAVESTATE_ROM_UNKNOWN;
    if (size < 8)
        return SAVESTATE_ROM_UNKNOWN;
    uint32_t magic = le_get32(state), version = le_get32(state + 4);
    if (magic != cartridge_magic())
        return magic == SAVESTATE_MAGIC || magic == SAVESTATE_MAGIC_DSP1 ? SAVESTATE_ROM_OTHER : SAVESTATE_ROM_UNKNOWN;
    if (version < SAVESTATE_MIN_VERSION || version > SAVESTATE_VERSION)
        return SAVESTATE_ROM_UNKNOWN;

    /* The dry passes read the state's ROM record (states of version 11 carry
     * one, and so do the version-10 states written before it) on scratch
     * copies; the running machine is not touched. */
    emulation_lock();
    int v0 = snes_get_state_version();
    snes_set_state_version((int)version);
    SavestateLoadError dry = dry_passes(state, size, version);
    /* Passing the dry run proves only that the state is well formed. Without a ROM record it could
       come from another game with the same magic, so the answer then stays unknown. The flag is
       read before the lock is released, since it describes the pass just made. */
    int recorded = dry == SAVESTATE_LOAD_OK && snes_state_rom_recorded();
    snes_set_state_version(v0);
    emulation_unlock();
    if (dry == SAVESTATE_LOAD_OTHER_ROM)
        return SAVESTATE_ROM_OTHER;
    return recorded ? SAVESTATE_ROM_THIS : SAVESTATE_ROM_UNKNOWN;
}

SavestateRom savestate_file_rom(const char *path)
{
    SavestateLoadError kept = g_load_error;
    int kept_errno = g_load_errno;
    uint64_t size = 0;
    uint8_t *bytes = path ? read_state_file(path, &size) : NULL;
    /* read_state_file overwrites both values when it fails. savestate_rom_of sets neither, so
       restoring them here is enough. */
    g_load_error = kept;
    g_load_errno = kept_errno;
    if (!bytes)
        return SAVESTATE_ROM_UNKNOWN;
    SavestateRom rom = savestate_rom_of(bytes, size);
    free(bytes);
    return rom;
}

int savestate_slot_path(int slot, char *dest, size_t dest_size)
{
    const GameInfo *gi = snes_get_game_info();
    const char *dir = g_saves_dir;
    char tmp[512];
    int n;
    /* A save_prefix wins over title_id and is joined without a separator. In the folder "saves",
       slot 3 becomes "saves/abc3.sav" with the prefix "abc", "saves/abc_save3.sav" with the title
       id "abc", and "saves/save3.sav" with neither. */
    if (slot == SAVESTATE_QUICK_SLOT) {
        if (gi && gi->save_prefix)
            n = snprintf(tmp, sizeof tmp, "%s/%squick.sav", dir, gi->save_prefix);
        else if (gi && gi->title_id)
            n = snprintf(tmp, sizeof tmp, "%s/%s_quick.sav", dir, gi->title_id);
        else
            n = snprintf(tmp, sizeof tmp, "%s/quick.sav", dir);
    } else {
        if (gi && gi->save_prefix)
            n = snprintf(tmp, sizeof tmp, "%s/%s%d.sav", dir, gi->save_prefix, slot);
        else if (gi && gi->title_id)
            n = snprintf(tmp, sizeof tmp, "%s/%s_save%d.sav", dir, gi->title_id, slot);
        else
            n = snprintf(tmp, sizeof tmp, "%s/save%d.sav", dir, slot);
    }
    /* dest may be null when only the length is wanted. The result is the length of the full path,
       so a value not below dest_size tells the caller that its copy was cut. */
    if (dest && dest_size)
        snprintf(dest, dest_size, "%s", tmp);
    return n;
}

void snes_ensure_save_dirs(void)
{
    /* mkdir makes a single level, so the parent must exist before a folder such as "saves/abc".
       The results are ignored because the folders usually exist already, and a real failure shows
       up when a file is written. */
    if (strncmp(g_saves_dir, "saves/", 6) == 0 || strncmp(g_saves_dir, "saves\\", 6) == 0)
        mkdir("saves", 0777);
    mkdir(g_saves_dir, 0777);
}

void savestate_slot_action(int action, int slot)
{
    char path[128];
    snes_ensure_save_dirs();
    savestate_slot_path(slot, path, sizeof path);
    printf("*** %s slot %d: %s\n", action == 1 ? "Saving" : "Loading", slot, path);
    crash_host_log("savestate %s: %s", action == 1 ? "save" : "load", path);
    if (action == 1) {
        char written[1100];
        SaveDestination where = savestate_write_kept(path, written, sizeof written);
        if (where == kSaveDest_None)
            crash_host_log("savestate save FAILED: %s", path);
        else if (where == kSaveDest_Beside)
            savestate_show_locked(slot, written);
        return;
    }
    const GameInfo *gi = snes_get_game_info();
    if (state_gate_closed(gi)) {
        g_load_error = SAVESTATE_LOAD_NOT_NOW;
        return;
    }
    uint64_t size = 0;
    uint8_t *bytes = read_state_file(path, &size);
    /* When the read fails the load is skipped, so g_load_error still holds the file's reason for
       the log line below. bytes is then null, which free accepts. */
    int ok = bytes && savestate_load_buffer(bytes, size);
    free(bytes);
    if (!ok)
        crash_host_log("savestate load FAILED: %s: %s", path, savestate_load_error_text(g_load_error));
}
