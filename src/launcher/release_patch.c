/* The release patch applied at PLAY, kept in a cache of patched ROMs named
 * by the source and patch SHA-1, and the MSU-1 patched copy written beside
 * the chosen ROM. */
#include "launcher/rom_select.h"

#include "launcher/launcher_hash.h"
#include "launcher/model_internal.h"
#include "launcher/rom_patch.h"
#include "launcher/rom_select_internal.h"
#include "platform/posix/file_replace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Produces patched copies of the chosen ROM for two independent kinds of patch.
   pvs_release_patch_apply returns 1 when PLAY may go on, patched or not, and 0 with patch_message
   filled; it demands a verified source, applies the patch in memory and lets publish_patched check
   the result, write the cache file and fill in the model. pvs_msu1_write_patched_rom instead
   writes an IPS result beside the source and selects that file, reporting to stderr only. Both
   write through a temporary file and free their buffers at one common exit. */
enum { CACHE_NAME_MAX = 512, CACHE_TMP_MAX = 520, MSU1_NAME_MAX = 600 };

/* Returns 0 so that a caller can store the message and fail in one statement. */
static int patch_failed(LauncherModel *m, const char *message)
{
    pvs_copy_text(m->patch_message, sizeof m->patch_message, message);
    return 0;
}

/* The source base name's last "." part with its dot; ".rom" when there is
 * none or it is longer than 12 characters. */
static const char *cache_extension(const char *source)
{
    /* Searching the base name keeps a dot in a folder from counting: "roms.v1/game" gives ".rom".
       The 12 characters include the dot. */
    const char *dot = strrchr(pvs_base_name(source), '.');
    return dot && strlen(dot) <= 12 ? dot : ".rom";
}

static int cache_name(const LauncherModel *m, const char *patch_sha1, char *out, size_t size)
{
    const char *dir = m->patch_cache_dir;
    size_t len = strlen(dir);
    /* A separator is added only when the folder is not empty and does not already end in one, so
       both "cache" and "cache/" work. */
    int sep = len && dir[len - 1] != '/' && dir[len - 1] != '\\';
    int n = snprintf(out, size, "%s%s%s-%s%s", dir, sep ? "/" : "", m->sha1_hex, patch_sha1,
                     cache_extension(m->file_path));
    /* A name that was cut or has 512 characters or more is refused. The limit also leaves space in
       write_cache's 520-byte buffer for a longer temporary name. */
    return n > 0 && n < CACHE_NAME_MAX && n + 4 < CACHE_TMP_MAX && (size_t)n < size;
}

/* 0 written, 1 the temporary file failed, 2 the rename failed. */
static int write_cache(const char *path, const uint8_t *data, size_t size)
{
    char tmp[CACHE_TMP_MAX];
    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f)
        return 1;
    /* An empty result skips fwrite. After a short write the stream is closed before the temporary
       file is removed, and path itself has not been replaced. */
    if (size && fwrite(data, 1, size, f) != size) {
        fclose(f);
        remove(tmp);
        return 1;
    }
    return plat_replace_finish(f, tmp, path, 1) ? 0 : 2;
}

/* Points the launch back at the unpatched file and drops the old patched path and hashes, so they
   do not outlive switching the patch off. */
static void clear_patch_result(LauncherModel *m)
{
    m->patched_rom_path[0] = '\0';
    m->patched_sha1_hex[0] = '\0';
    pvs_copy_text(m->prefs.launch_source_path, sizeof m->prefs.launch_source_path, m->file_path);
    m->prefs.patched_sha1[0] = '\0';
    m->prefs.patched_crc32[0] = '\0';
}

/* Steps after the patch applied: the release check, the cache file and the
 * published result. */
static int publish_patched(LauncherModel *m, const uint8_t *patch, size_t patch_size, const uint8_t *out,
                           size_t out_size)
{
    uint8_t digest[20];
    char patch_hex[41], result_hex[41];
    /* The digest buffer is used twice: the patch hash must be turned into text for the cache name
       before the output hash overwrites it. */
    sha1_digest(patch, patch_size, digest);
    pvs_hex_lower(digest, patch_hex);
    sha1_digest(out, out_size, digest);
    pvs_hex_lower(digest, result_hex);
    /* A null or empty expected hash skips this check. The comparison is exact, so the expected
       text has to be lower-case hex like result_hex. */
    if (m->patch_expected_sha1 && m->patch_expected_sha1[0] && strcmp(m->patch_expected_sha1, result_hex) != 0)
        return patch_failed(m, "This executable was built for a different patch release.");
    /* The width of 8 keeps leading zeros: 0x1a2b becomes "00001a2b". */
    snprintf(m->prefs.patched_crc32, sizeof m->prefs.patched_crc32, "%08x", (unsigned)crc32_update(out, out_size));
    char name[CACHE_TMP_MAX];
    if (!cache_name(m, patch_hex, name, sizeof name))
        return patch_failed(m, "The patched-ROM cache path is too long.");
    int written = write_cache(name, out, out_size);
    if (written == 1)
        return patch_failed(m, "Could not write the patched-ROM cache.");
    if (written == 2)
        return patch_failed(m, "Could not publish the patched-ROM cache.");
    /* The patched path and SHA-1 are stored only once the cache file is in place. */
    pvs_copy_text(m->patched_rom_path, sizeof m->patched_rom_path, name);
    pvs_copy_text(m->patched_sha1_hex, sizeof m->patched_sha1_hex, result_hex);
    pvs_copy_text(m->prefs.patched_sha1, sizeof m->prefs.patched_sha1, result_hex);
    pvs_copy_text(m->prefs.launch_source_path, sizeof m->prefs.launch_source_path, m->file_path);
    pvs_copy_text(m->patch_message, sizeof m->patch_message, "Patch prepared and checksum-verified.");
    return 1;
}

int pvs_release_patch_apply(LauncherModel *m)
{
    if (!m)
        return 1;
    if (!m->patch_offered || !m->prefs.patch_enabled) {
        clear_patch_result(m);
        return 1;
    }
    /* The source hash is needed beyond the check itself, because it becomes the first part of the
       cache name. */
    if (!m->file_chosen || m->verify_status != VERIFY_OK || !m->sha1_hex[0])
        return patch_failed(m, "The source ROM must verify before applying a patch.");
    if (!m->prefs.patch_path[0] || !m->patch_cache_dir || !m->patch_cache_dir[0])
        return patch_failed(m, "Patch file or cache directory is unavailable.");
    /* Starting from NULL lets every branch share the frees below, since freeing NULL does nothing. */
    uint8_t *source = NULL, *patch = NULL, *out = NULL;
    size_t source_size = 0, patch_size = 0, out_size = 0;
    int ok;
    if (!pvs_read_file(m->file_path, &source, &source_size) ||
        !pvs_read_file(m->prefs.patch_path, &patch, &patch_size))
        ok = patch_failed(m, "Could not read the source ROM or patch file.");
    else if (!pvs_patch_apply(source, source_size, patch, patch_size, &out, &out_size))
        ok = patch_failed(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    else
        ok = publish_patched(m, patch, patch_size, out, out_size);
    free(source);
    free(patch);
    free(out);
    return ok;
}

/* "<folder><stem>.msu1<extension>" beside the source. */
static int msu1_name(const char *source, char *out, size_t size)
{
    /* For "roms/game.sfc" folder is 5 and stem is 4, giving "roms/game.msu1.sfc"; a name without a
       dot, "game", becomes "game.msu1". */
    const char *base = pvs_base_name(source);
    const char *dot = strrchr(base, '.');
    int folder = (int)(base - source);
    int stem = dot ? (int)(dot - base) : (int)strlen(base);
    int n = snprintf(out, size, "%.*s%.*s.msu1%s", folder, source, stem, base, dot ? dot : "");
    return n > 0 && (size_t)n < size;
}

static void write_msu1(LauncherModel *m, const char *name, const uint8_t *data, size_t size)
{
    char tmp[MSU1_NAME_MAX + 8];
    FILE *f = plat_replace_begin(name, tmp, sizeof tmp);
    if (!f) {
        fprintf(stderr, "launcher: cannot write %s\n", name);
        return;
    }
    /* Unlike in write_cache, a short write also goes through plat_replace_finish, with complete as
       0, so the stream is not closed here. */
    int complete = size == 0 || fwrite(data, 1, size, f) == size;
    if (!plat_replace_finish(f, tmp, name, complete)) {
        fprintf(stderr, "launcher: short write to %s\n", name);
        return;
    }
    fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", name);
    m->msu1_patch_done = 1;
    /* The selection moves to the new file only after it was written; an earlier failure leaves the
       user's choice as it was. */
    pvs_select_file(m, name);
}

void pvs_msu1_write_patched_rom(LauncherModel *m)
{
    if (!m || !m->msu1_patch_pending || !m->file_chosen || !m->msu1_patch_path || !m->msu1_patch_path[0])
        return;
    uint8_t *source = NULL, *patch = NULL, *out = NULL;
    size_t source_size = 0, patch_size = 0, out_size = 0;
    if (pvs_read_file(m->file_path, &source, &source_size) &&
        pvs_read_file(m->msu1_patch_path, &patch, &patch_size)) {
        char name[MSU1_NAME_MAX];
        /* Only the IPS formats are accepted here, while the release patch goes through
           pvs_patch_apply and may also be BPS. */
        if (!pvs_ips_apply(source, source_size, patch, patch_size, &out, &out_size))
            fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
        else if (msu1_name(m->file_path, name, sizeof name))
            write_msu1(m, name, out, out_size);
    }
    free(source);
    free(patch);
    free(out);
}
