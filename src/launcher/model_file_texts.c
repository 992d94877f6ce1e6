/* The chosen file and its texts: which file PLAY uses, the verification
 * status line, the identification summary and the mod feature that takes
 * over a setting for the file. */
#include "launcher/model_accessors.h"
#include "launcher/pending_entry_points.h"
#include "host/rom/rom.h"
#include "mods/mod_runtime.h"

#include <stdio.h>
#include <string.h>

/* A patched path, once set, takes the place of the chosen file; pvs_selected_path still gives the
   file as chosen. The result points into the model, so it changes with it. */
const char *pvs_selected_file(const LauncherModel *m)
{
    if (!m)
        return "";
    return m->patched_rom_path[0] ? m->patched_rom_path : m->file_path;
}

const char *pvs_selected_path(const LauncherModel *m)
{
    return m ? m->file_path : "";
}

int pvs_file_verified(const LauncherModel *m)
{
    return m && m->file_chosen && m->verify_status == 1;
}

static int text_length(const char *buffer, int written, int capacity)
{
    /* snprintf returns the length the full text would have had, so a cut text is measured in the
       buffer: 70 characters for 64 bytes leave 63. A negative result is an error and counts as
       empty. */
    if (written < 0)
        return 0;
    return written < capacity ? written : (int)strlen(buffer);
}

int pvs_verify_status_label(const LauncherModel *m, char *buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    const char *media = m && m->media_word && m->media_word[0] ? m->media_word : "ROM";
    const char *format;
    /* Each format must take the media word exactly once, because the single snprintf call below
       serves them all. */
    switch (m ? m->verify_status : 0) {
    case 1: format = "%s verified"; break;
    case 2: format = "%s not verified"; break;
    case 3: format = "Wrong %s"; break;
    case 4: format = "%s not recognized"; break;
    case 5: format = "Archive, not a %s"; break;
    case 6: format = "%s unreadable"; break;
    default: format = m && m->file_chosen ? "%s not recognized" : "No %s loaded"; break;
    }
    return text_length(buffer, snprintf(buffer, (size_t)capacity, format, media), capacity);
}

int pvs_identification_summary(const LauncherModel *m, char *buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    size_t size = (size_t)capacity;
    buffer[0] = '\0';
    char status[64];
    pvs_verify_status_label(m, status, (int)sizeof status);
    rom_text_appendf(buffer, size, "%s: %s\n", m && m->title ? m->title : "Unknown Game", status);
    rom_text_appendf(buffer, size, "File: %s\n", m && m->file_chosen ? m->file_path : "(none)");
    if (!m)
        return (int)strlen(buffer);
    /* The SHA-256 stands for all three hashes: when it is empty, the other two are left out as
       well. */
    if (m->sha256_hex[0]) {
        rom_text_appendf(buffer, size, "SHA-256: %s\n", m->sha256_hex);
        rom_text_appendf(buffer, size, "SHA-1: %s\n", m->sha1_hex);
        rom_text_appendf(buffer, size, "CRC32: %s\n", m->crc32_hex);
    }
    if (m->known_dump_name[0])
        rom_text_appendf(buffer, size, "Identified as: %s\n", m->known_dump_name);
    if (pvs_needs_text) {
        char needs[640];
        /* The text starts empty, so a call that writes nothing adds no line. */
        needs[0] = '\0';
        pvs_needs_text((LauncherModel *)m, needs, (int)sizeof needs);
        if (needs[0])
            rom_text_appendf(buffer, size, "Required: %s\n", needs);
    }
    if (m->verify_message[0])
        rom_text_appendf(buffer, size, "%s\n", m->verify_message);
    return (int)strlen(buffer);
}

/* Gives the first feature that is on and takes the setting over, or NULL. The name lives in a
   static buffer that a later call overwrites, so a caller that wants to keep it must copy it. */
const char *pvs_mod_name_for_file(const LauncherModel *m, const char *file)
{
    static char name[128];
    static ModFeatureInfo info; /* kilobytes: kept off the stack */
    (void)file; /* the provider's feature list already follows the chosen file */
    const ModProviderTable *t = m ? m->mod_provider : NULL;
    if (!t || !t->feature_count || !t->feature_get)
        return NULL;
    int count = t->feature_count(t->context);
    for (int i = 0; i < count; i++) {
        /* Cleared in each round, so a field the provider leaves unset cannot carry over from the
           feature before. */
        memset(&info, 0, sizeof info);
        if (!t->feature_get(t->context, i, &info))
            continue;
        /* The record's closing flag marks a feature that takes the setting
         * over while it is on. */
        if (!info.enabled || !info.reserved)
            continue;
        /* Both texts are closed by force before they are read as strings. A feature without a name
           shows its package id. */
        info.feature_name[sizeof info.feature_name - 1] = '\0';
        info.package_id[sizeof info.package_id - 1] = '\0';
        snprintf(name, sizeof name, "%s", info.feature_name[0] ? info.feature_name : info.package_id);
        return name;
    }
    return NULL;
}
