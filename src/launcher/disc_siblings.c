/* Setting a disc's file, with SBI subchannel files attached to the disc
 * image, and finding the other discs of a set beside the one found. */
#include "launcher/disc_set.h"
#include "launcher/media_internal.h"
#include "launcher/model_internal.h"
#include "launcher/rom_select.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

static const char kSbiHint[] = "Select a supported disc first, then select its matching SBI file.";

void pvs_disc_set_path(LauncherModel *m, int index, const char *path)
{
    if (!m || !m->disc_set || index < 0 || index >= m->disc_count || index >= 8)
        return;
    char stored[512];
    pvs_copy_text(stored, sizeof stored, path);
    if (pvs_is_sbi_path(stored)) {
        const char *image = pvs_disc_path(m, index);
        if (!image[0] || !m->sbi_resolve_cb) {
            pvs_copy_text(m->job_message, sizeof m->job_message, kSbiHint);
            return;
        }
        char out[512] = "";
        if (!m->sbi_resolve_cb(image, stored, out, (int)sizeof out, m->job_message, (int)sizeof m->job_message))
            return;
        out[sizeof out - 1] = '\0';
        if (out[0])
            pvs_copy_text(stored, sizeof stored, out);
    }
    pvs_copy_text(m->disc_path[index], sizeof m->disc_path[index], stored);
    if (index == pvs_disc_current(m))
        pvs_select_file(m, pvs_disc_path(m, index));
}

/* Rewrites the first place in text where word (case ignored), a blank when
 * spaced, and old_number (not followed by another digit) stand, with
 * new_number. 1 when such a place exists and the result fits. */
static int rewrite_first_number(const char *text, const char *word, int spaced, int old_number, int new_number,
                                char *out, size_t size)
{
    char old_digits[16], new_digits[16];
    int old_len = snprintf(old_digits, sizeof old_digits, "%d", old_number);
    snprintf(new_digits, sizeof new_digits, "%d", new_number);
    size_t word_len = strlen(word);
    size_t prefix = word_len + (spaced ? 1 : 0);
    for (const char *p = text; *p; p++) {
        if (strncasecmp(p, word, word_len) != 0 || (spaced && p[word_len] != ' '))
            continue;
        const char *digits = p + prefix;
        if (strncmp(digits, old_digits, (size_t)old_len) != 0 || isdigit((unsigned char)digits[old_len]))
            continue;
        int n = snprintf(out, size, "%.*s%s%s", (int)(digits - text), text, new_digits, digits + old_len);
        return n > 0 && (size_t)n < size;
    }
    return 0;
}

/* Tries "disc" and "cd", each with and then without a blank; the first
 * candidate that opens becomes the disc's path. */
static int locate_one(LauncherModel *m, const char *found_path, int found_number, int index)
{
    static const char *const kWords[2] = {"disc", "cd"};
    int number = pvs_disc_number(m, index);
    for (int w = 0; w < 2; w++) {
        for (int spaced = 1; spaced >= 0; spaced--) {
            char candidate[512];
            if (!rewrite_first_number(found_path, kWords[w], spaced, found_number, number, candidate,
                                      sizeof candidate))
                continue;
            if (pvs_media_file_opens(candidate)) {
                pvs_disc_set_path(m, index, candidate);
                return 1;
            }
        }
    }
    return 0;
}

int pvs_disc_locate_siblings(LauncherModel *m)
{
    if (!m || !m->disc_set || m->disc_count < 2)
        return 0;
    int count = m->disc_count > 8 ? 8 : m->disc_count;
    int found = -1;
    for (int i = 0; i < count && found < 0; i++)
        if (pvs_disc_exists(m, i))
            found = i;
    if (found < 0)
        return 0;
    char found_path[512];
    pvs_copy_text(found_path, sizeof found_path, pvs_disc_path(m, found));
    int found_number = pvs_disc_number(m, found);
    int located = 0;
    for (int i = 0; i < count; i++) {
        if (i == found || pvs_disc_exists(m, i) || pvs_disc_number(m, i) == found_number)
            continue;
        located += locate_one(m, found_path, found_number, i);
    }
    return located;
}
