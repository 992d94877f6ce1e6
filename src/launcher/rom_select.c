/* Selecting a game file: the lock, the SBI hand-off, reading and sizing the
 * file, the verdict of an unreadable file, the disc set, the disc identity,
 * the MSU-1 offer and the BIOS refresh; and the probes and name helpers. */
#include "launcher/rom_select.h"

#include "launcher/model_internal.h"
#include "launcher/rom_select_internal.h"
#include "platform/posix/file_read.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/types.h>

/* Both '/' and '\' end a folder, so "roms\a.sfc" gives "a.sfc"; a path ending in a separator gives
   an empty string. The result points into path and lives only as long as it does. path must not be
   null. */
const char *pvs_base_name(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

int pvs_has_line_break(const char *text)
{
    return text && strpbrk(text, "\r\n") != NULL;
}

/* A null path counts as length 0 and is refused. The length test keeps path + n - 4 from pointing
   before the string. */
int pvs_is_sbi_path(const char *path)
{
    size_t n = path ? strlen(path) : 0;
    return n >= 4 && strcasecmp(path + n - 4, ".sbi") == 0;
}

/* An SBI file is handed to the host, which names the disc image to select. */
static void select_sbi(LauncherModel *m, const char *path)
{
    m->job_message[0] = '\0';
    /* The host needs the current disc to match the SBI against, so without one, or without a
       callback, only the message changes and the selection stays. */
    if (!m->file_chosen || !m->sbi_resolve_cb) {
        pvs_copy_text(m->job_message, sizeof m->job_message,
                      "Select a supported disc first, then select its matching SBI file.");
        return;
    }
    char resolved[512] = "";
    char current[512];
    pvs_copy_text(current, sizeof current, m->file_path);
    if (m->sbi_resolve_cb(current, path, resolved, (int)sizeof resolved, m->job_message, (int)sizeof m->job_message)) {
        resolved[sizeof resolved - 1] = '\0';
        /* Refusing another .sbi here stops this function and pvs_select_file from calling each
           other without end. When the nested selection goes ahead, reset_selection clears the
           host's message. */
        if (!pvs_is_sbi_path(resolved))
            pvs_select_file(m, resolved);
    }
}

/* Drops everything derived from the previous file, so no old digest, verdict or patched path
   outlives it. A null or empty path means nothing is chosen. */
static void reset_selection(LauncherModel *m, const char *path)
{
    m->job_message[0] = '\0';
    m->file_chosen = path && path[0];
    pvs_copy_text(m->file_path, sizeof m->file_path, m->file_chosen ? path : "");
    m->sha1_hex[0] = '\0';
    m->patched_rom_path[0] = '\0';
    m->patched_sha1_hex[0] = '\0';
    pvs_copy_text(m->file_display_name, sizeof m->file_display_name,
                  m->file_chosen ? pvs_base_name(m->file_path) : "(none)");
    m->file_size_text[0] = '\0';
    m->crc_match = m->sha256_match = m->sha1_match = 0;
    m->verify_status = VERIFY_NONE;
    m->sha256_hex[0] = '\0';
    m->crc32_hex[0] = '\0';
    m->known_dump_name[0] = '\0';
    m->verify_message[0] = '\0';
}

/* Disc titles get no hashing and no verdict: this test guards those steps, which leaves
   verify_status at VERIFY_NONE. A missing profile counts as a cartridge. */
static int is_disc_profile(const LauncherModel *m)
{
    return m->profile && m->profile->disc_based;
}

static void unreadable(LauncherModel *m, const char *text)
{
    m->verify_status = VERIFY_UNREADABLE;
    pvs_copy_text(m->verify_message, sizeof m->verify_message, text);
}

/* Reads a cartridge file whole and verifies it. */
static void read_and_verify(LauncherModel *m, FILE *f, int64_t size)
{
    /* The caller passes only sizes above zero, so the unsigned casts keep the value. Above 1 GiB
       the file is refused before any allocation. */
    if ((uint64_t)size > PVS_READ_FILE_MAX || (uint64_t)size > SIZE_MAX) {
        unreadable(m, "This file could not be read.");
        return;
    }
    uint8_t *data = (uint8_t *)malloc((size_t)size);
    /* Seeks to the start first, as measuring the length may have moved the position. A short read,
       as when the file shrinks meanwhile, counts as unreadable. */
    if (!data || fseeko(f, 0, SEEK_SET) != 0 || fread(data, 1, (size_t)size, f) != (size_t)size) {
        free(data);
        unreadable(m, "This file could not be read.");
        return;
    }
    pvs_rom_verify(m, data, (size_t)size);
    free(data);
}

/* Sizes the chosen file (a folder or device has no size) and, for
 * cartridges, verifies it. Returns whether
 * the file opened. */
static int size_and_verify(LauncherModel *m)
{
    /* A FIFO or a device is refused without waiting on it; what is there
     * but not a readable regular file is said with its cause. */
    PlatOpenRefusal why = kPlatOpen_Ok;
    FILE *f = plat_open_regular(m->file_path, &why);
    if (!f) {
        /* A missing file gets no verdict here; pvs_select_file sees VERIFY_NONE and says it may
           have been moved or deleted. */
        if (why != kPlatOpen_Missing && !is_disc_profile(m)) {
            char words[160], text[200];
            /* errno is passed on before another library call can overwrite it. */
            plat_refusal_text(why, errno, words, sizeof words);
            snprintf(text, sizeof text, "This file could not be opened: %s.", words);
            unreadable(m, text);
        }
        return 0;
    }
    int64_t size = pvs_file_length(f);
    /* A size of exactly 0 takes neither branch, which leaves VERIFY_NONE for pvs_select_file to
       report as an empty file. */
    if (size > 0) {
        /* 131072 bytes are one Mbit, so 4194304 bytes show as "4.00 MB (32 Mbit)". The division
           drops the remainder: below 131072 bytes the text says 0 Mbit. */
        snprintf(m->file_size_text, sizeof m->file_size_text, "%.2f MB (%lld Mbit)", (double)size / 1048576.0,
                 (long long)(size / 131072));
        if (!is_disc_profile(m))
            read_and_verify(m, f, size);
    } else if (size < 0 && !is_disc_profile(m)) {
        unreadable(m, "This file could not be read.");
    }
    fclose(f);
    return 1;
}

/* The order matters: the reset clears the old results, the read fills in size, digests and
   verdict, and the disc and MSU-1 steps then use file_path and crc_match as just set. */
void pvs_select_file(LauncherModel *m, const char *path)
{
    if (!m)
        return;
    /* A locked selection accepts only its own path again, which reads the file anew. Standing
       before the SBI branch, this refuses an SBI file too. */
    if (m->file_locked && (!path || strcmp(path, m->file_path) != 0))
        return;
    if (pvs_is_sbi_path(path)) {
        select_sbi(m, path);
        return;
    }
    reset_selection(m, path);
    int opened = m->file_chosen && size_and_verify(m);
    /* an empty selection stays "No ROM loaded", never an unreadable file */
    if (!is_disc_profile(m) && m->file_chosen && m->verify_status == VERIFY_NONE)
        unreadable(m, opened ? "This file is empty." : "This file could not be opened. It may have been moved or deleted.");
    if (!m->file_size_text[0])
        pvs_copy_text(m->file_size_text, sizeof m->file_size_text, "--");
    pvs_disc_set_match(m);
    pvs_disc_identity(m);
    /* Worked out afresh on each selection, so an offer made for one file does not carry over to
       the next. crc_match is 0 unless the file was read and its CRC32 is the expected one. */
    m->msu1_patch_pending = m->msu1_offered && m->msu1_patch_path && m->msu1_patch_path[0] && m->file_chosen &&
                            m->crc_match && !m->msu1_patch_done;
    if (m->bios_offered && m->bios_check_ex)
        pvs_select_refresh_bios(m);
}

/* A path stored for the disc wins over the one the set came with. The result is never null, so
   callers can compare it directly. */
static const char *disc_entry_path(const LauncherModel *m, int i)
{
    if (m->disc_path[i][0])
        return m->disc_path[i];
    return m->disc_set[i].path ? m->disc_set[i].path : "";
}

/* Makes the chosen file's disc the current one and derives prefs.disc_number from it. A file that
   matches no entry becomes the path of the current disc. */
void pvs_disc_set_match(LauncherModel *m)
{
    if (!m)
        return;
    if (m->disc_count < 1 || !m->disc_set) {
        m->disc_current = -1;
        m->prefs.disc_number = 0;
        return;
    }
    int count = m->disc_count > 8 ? 8 : m->disc_count;
    /* An index left over from another set falls back to the first disc, so the lookups below stay
       in range even when nothing matches. */
    if (m->disc_current < 0 || m->disc_current >= count)
        m->disc_current = 0;
    int matched = 0;
    for (int i = 0; m->file_path[0] && i < count; i++) {
        /* Folder and extension are ignored, so "Game.bin" finds the entry for "Game.cue". */
        if (pvs_same_file_name(disc_entry_path(m, i), m->file_path)) {
            m->disc_current = i;
            matched = 1;
            break;
        }
    }
    if (!matched && m->file_chosen)
        pvs_copy_text(m->disc_path[m->disc_current], sizeof m->disc_path[0], m->file_path);
    int number = m->disc_set[m->disc_current].number;
    /* An entry without a number of its own takes its position: index 1 with number 0 gives disc 2. */
    m->prefs.disc_number = number < 1 ? m->disc_current + 1 : number;
}

/* The caller must have cleared disc_identity: each text copy leaves out the last byte, so that
   zero ends the string even if the probe filled its field completely. */
static void copy_probe_answer(LauncherModel *m, const DiscIdentity *r)
{
    DiscIdentity *d = &m->disc_identity;
    memcpy(d->serial, r->serial, sizeof d->serial - 1);
    memcpy(d->region, r->region, sizeof d->region - 1);
    d->header_ok = r->header_ok != 0;
    d->verdict = r->verdict;
    d->track_count = r->track_count;
    d->tracks_ok = r->tracks_ok;
    memcpy(d->detail, r->detail, sizeof d->detail - 1);
    memcpy(d->note, r->note, sizeof d->note - 1);
    d->sbi_state = r->sbi_state;
    if (r->restart_request) {
        m->disc_restart_request = 1;
        m->action = 2;
    }
}

/* The host's probe is asked first, then the profile's operation, and the first nonzero answer
   settles it. Cartridge titles leave the identity untouched. */
void pvs_disc_identity(LauncherModel *m)
{
    if (!m || !is_disc_profile(m))
        return;
    memset(&m->disc_identity, 0, sizeof m->disc_identity);
    if (m->disc_probe && m->file_chosen) {
        DiscIdentity r;
        memset(&r, 0, sizeof r);
        if (m->disc_probe(m->file_path, &r)) {
            copy_probe_answer(m, &r);
            return;
        }
    }
    if (m->profile->disc_identity_op && m->profile->disc_identity_op(m, &m->disc_identity))
        return;
    /* Cleared again because an operation that returned 0 may already have written some fields. */
    memset(&m->disc_identity, 0, sizeof m->disc_identity);
    if (!m->file_chosen)
        return;
    pvs_copy_text(m->disc_identity.serial, sizeof m->disc_identity.serial, "SCUS-00000");
    char region[sizeof m->disc_identity.region];
    pvs_region_text(m, region, sizeof region);
    pvs_copy_text(m->disc_identity.region, sizeof m->disc_identity.region, region[0] ? region : "NTSC-U");
    m->disc_identity.header_ok = 1;
    m->disc_identity.verdict = 1;
}

/* The flags are cleared first, so every early return leaves the slot unprobed. memcard_blocks
   keeps its old value then, so read it only while memcard_probed is set. */
void pvs_memcard_probe(LauncherModel *m, int slot)
{
    if (!m || slot < 0 || slot > 1)
        return;
    m->memcard_probed[slot] = 0;
    m->memcard_formatted[slot] = 0;
    if (!m->memcard_probe || !m->prefs.memcard_path[slot][0])
        return;
    MemcardProbeResult r;
    memset(&r, 0, sizeof r);
    if (!m->memcard_probe(m->prefs.memcard_path[slot], &r))
        return;
    uint16_t blocks = 0;
    /* Bit i stands for block i: blocks 0 and 3 in use give 0x0009. Fifteen blocks fit the 16-bit
       mask. */
    for (int i = 0; i < 15; i++)
        if (r.block_used[i])
            blocks |= (uint16_t)(1u << i);
    m->memcard_blocks[slot] = blocks;
    m->memcard_formatted[slot] = r.formatted != 0;
    m->memcard_probed[slot] = 1;
}

/* The old answer is wiped before asking, and the new one is copied in only on success, so a failed
   probe leaves zeros instead of half an answer. */
void pvs_pak_probe(LauncherModel *m, int port)
{
    if (!m || port < 0 || port > 3)
        return;
    memset(&m->pak_info[port], 0, sizeof m->pak_info[port]);
    m->pak_probed[port] = 0;
    if (!m->pak_probe || !m->prefs.tpak_rom_path[port][0])
        return;
    const char *save = m->prefs.tpak_save_path[port][0] ? m->prefs.tpak_save_path[port] : NULL;
    PakProbeResult r;
    memset(&r, 0, sizeof r);
    if (m->pak_probe(m->prefs.tpak_rom_path[port], save, &r)) {
        m->pak_info[port] = r;
        m->pak_probed[port] = 1;
    }
}

/* The base name without its last extension (a leading '.' is not one), cut
 * to 127 characters. */
static void file_stem(const char *path, char out[128])
{
    const char *base = pvs_base_name(path);
    size_t n = strlen(base);
    const char *dot = strrchr(base, '.');
    if (dot && dot != base)
        n = (size_t)(dot - base);
    if (n > 127)
        n = 127;
    memcpy(out, base, n);
    out[n] = '\0';
}

/* Compares whole paths first, then stems without case, so "/a/Game.cue" equals "/b/GAME.bin". Null
   or empty names match nothing, not even each other. */
int pvs_same_file_name(const char *a, const char *b)
{
    if (!a || !b || !a[0] || !b[0])
        return 0;
    if (strcmp(a, b) == 0)
        return 1;
    char sa[128], sb[128];
    file_stem(a, sa);
    file_stem(b, sb);
    /* A path ending in a separator has an empty stem; without these tests two different folders
       would count as the same name. */
    return sa[0] && sb[0] && strcasecmp(sa, sb) == 0;
}

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/* Returns the number of replacements. With "Disc", spaced, 1 to 2, "Game (Disc 1)" becomes "Game
   (Disc 2)", while "Disc 12" stays. 0 means no hit or a failure, and after a failure out may lack
   its terminator, so use out only when the result is above 0. */
int pvs_replace_numbered_word(const char *text, const char *word, int spaced, int old_number, int new_number,
                              char *out, size_t size)
{
    if (!text || !word || !out || size == 0)
        return 0;
    char number[24], replacement[24];
    size_t word_len = strlen(word);
    int digits = snprintf(number, sizeof number, "%d", old_number);
    snprintf(replacement, sizeof replacement, "%d", new_number);
    size_t prefix = word_len + (spaced ? 1 : 0);
    if (prefix + (size_t)digits > 23)
        return 0;
    size_t o = 0;
    int count = 0;
    for (size_t i = 0; text[i];) {
        /* The order of the tests keeps the reads inside text: each later index is reached only
           when the characters before it matched, so none lies past the terminator. */
        int hit = strncasecmp(text + i, word, word_len) == 0 && (!spaced || text[i + word_len] == ' ') &&
                  strncmp(text + i + prefix, number, (size_t)digits) == 0 && !is_digit(text[i + prefix + digits]);
        size_t need = hit ? prefix + strlen(replacement) : 1;
        /* Strictly below size, so one byte is left for the terminator. */
        if (o + need >= size)
            return 0;
        if (hit) {
            /* Copied from text, not from word, to keep the spelling and case found there. */
            memcpy(out + o, text + i, prefix);
            memcpy(out + o + prefix, replacement, strlen(replacement));
            i += prefix + (size_t)digits;
            count++;
        } else {
            out[o] = text[i++];
        }
        o += need;
    }
    out[o] = '\0';
    return count;
}

/* Call after prefs.renderer changes. An index out of range or without an id clears the name, so no
   stale one remains. */
void pvs_renderer_name_sync(LauncherModel *m)
{
    if (!m)
        return;
    LauncherPrefs *p = &m->prefs;
    if (m->renderer_ids && p->renderer >= 0 && p->renderer < m->renderer_count && m->renderer_ids[p->renderer])
        pvs_copy_text(p->renderer_name, sizeof p->renderer_name, m->renderer_ids[p->renderer]);
    else
        p->renderer_name[0] = '\0';
}

/* An empty name or the plain "Gamepad" does not count as a pad. */
int pvs_gamepad_present(const LauncherModel *m)
{
    if (!m)
        return 0;
    int player = pvs_clamp(m->controller_page_player, 0, 7);
    const char *name = m->player_pad_name[player];
    return m->prefs.source[player] == 2 && name[0] && strcmp(name, "Gamepad") != 0;
}
