/* Readiness checks: whether PLAY, the setup's Generate step and mod editing
 * are allowed, and the toolchain step of the first-run setup. */
#include "launcher/disc_set.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"
#include "launcher/pending_entry_points.h"

#include <stdio.h>
#include <string.h>

/* Decides from the model's state whether play, generation and mod editing are allowed. Play and
   generation share the BIOS, disc and ROM checks, and generation adds the full disc set and any
   output it waits for. The static helpers read the model without a null check, so the public
   functions test it before calling them. Only pvs_setup_generate and pvs_toolchain_skip change the
   model here. */
static int is_disc_console(const LauncherModel *m)
{
    return m->profile && m->profile->disc_based;
}

/* The disc was checked and the check did not fail. */
static int disc_accepted(const LauncherModel *m)
{
    return m->disc_identity.verdict != 0 && m->disc_identity.verdict != 3;
}

static int bios_usable_when_offered(const LauncherModel *m)
{
    return !m->bios_offered || m->bios_ok;
}

static int file_size_known(const LauncherModel *m)
{
    /* The text "--" stands for a size that is not known. */
    return strcmp(m->file_size_text, "--") != 0;
}

/* Something the chosen file can be verified against. */
static int has_reference(const LauncherModel *m)
{
    return m->crc32_known || (m->sha256_digests && m->sha256_count > 0) ||
           (m->sha1_hex_list && m->sha1_count > 0) || (m->known_dumps && m->known_dump_count > 0);
}

static int every_disc_found(const LauncherModel *m)
{
    /* A count of 0 or 1 is no multi-disc set, so there is nothing to look for. */
    if (m->disc_count <= 1)
        return 1;
    return pvs_disc_found_count(m) >= m->disc_count;
}

int pvs_rom_accepted(const LauncherModel *m)
{
    if (!m)
        return 0;
    /* Disc consoles pass because their verdict is checked separately, and a ROM without any
       reference passes because there is nothing to compare it with. Otherwise the verify status
       must be 1. */
    return is_disc_console(m) || !has_reference(m) || m->verify_status == 1;
}

int pvs_can_play(const LauncherModel *m)
{
    if (!m || !m->file_chosen || !file_size_known(m) || m->job_busy)
        return 0;
    /* A patch that is switched on but has no file would leave PLAY nothing to apply. */
    if (m->patch_offered && m->prefs.patch_enabled && !m->prefs.patch_path[0])
        return 0;
    if (is_disc_console(m) && !disc_accepted(m))
        return 0;
    if (!pvs_rom_accepted(m))
        return 0;
    return bios_usable_when_offered(m);
}

int pvs_setup_can_generate(const LauncherModel *m)
{
    if (!m || m->job_busy || !m->file_chosen || !m->file_path[0])
        return 0;
    if (!bios_usable_when_offered(m) || !every_disc_found(m) || !pvs_rom_accepted(m))
        return 0;
    if (m->setup_after_job && !m->output_ready)
        return 0;
    if (is_disc_console(m)) {
        if (!disc_accepted(m))
            return 0;
        /* Netplay adds a demand on the tracks that pvs_can_play does not make. */
        if (m->netplay_available && !m->disc_identity.tracks_ok)
            return 0;
    }
    return 1;
}

void pvs_setup_generate(LauncherModel *m)
{
    if (!pvs_setup_can_generate(m))
        return;
    /* The function may be absent, so its address is tested before the call. */
    if (pvs_remember_paths)
        pvs_remember_paths(m);
    m->setup_flow_open = 0;
    m->job_title[0] = '\0';
    m->job_message[0] = '\0';
}

int pvs_mods_editable(const LauncherModel *m)
{
    if (!m || m->disc_restart_request || m->job_busy)
        return 0;
    return !is_disc_console(m) || disc_accepted(m);
}

int pvs_toolchain_step_done(const LauncherModel *m)
{
    if (!m || !m->toolchain_offered)
        return 1;
    if (m->job_busy)
        return 0;
    if (m->toolchain_auto_download)
        return 1;
    /* A present toolchain with an update pending counts as done only after the user chose to keep
       it, which pvs_toolchain_skip records. Otherwise a chosen zip file is needed. */
    if (m->toolchain_present && (!m->toolchain_update_available || m->toolchain_keep_current))
        return 1;
    return m->toolchain_zip_path[0] != '\0';
}

void pvs_toolchain_skip(LauncherModel *m)
{
    if (!m || !m->toolchain_offered || !m->toolchain_present || !m->toolchain_update_available)
        return;
    m->toolchain_keep_current = 1;
    m->setup_step = 1;
    m->job_message[0] = '\0';
    pvs_copy_text(m->job_title, sizeof m->job_title,
                  "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
}
