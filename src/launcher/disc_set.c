/* The discs of a multi-disc set as the pages see them: labels, numbers,
 * paths, which discs exist, and the current disc. */
#include "launcher/disc_set.h"
#include "launcher/media_internal.h"
#include "launcher/rom_select.h"
#include "launcher/rom_select_internal.h"

#include <stdio.h>

/* Answers questions about single discs from the host's set and the paths stored in the model. The
   indexed functions first pass through in_set, which refuses a null model, a missing set and any
   index of 8 or more, even if disc_count is larger. Selecting a disc updates the current index and
   hands its path to the file selection. */
static int in_set(const LauncherModel *m, int index)
{
    return m && m->disc_set && index >= 0 && index < m->disc_count && index < 8;
}

int pvs_disc_count(const LauncherModel *m)
{
    return m ? m->disc_count : 0;
}

const char *pvs_disc_label(LauncherModel *m, int index)
{
    if (!in_set(m, index))
        return "";
    const char *label = m->disc_set[index].label;
    if (label && label[0])
        return label;
    /* An entry without a usable number still gets a label: index 1 with number 0 becomes "Disc 2". */
    snprintf(m->disc_label[index], sizeof m->disc_label[index], "Disc %d", pvs_disc_number(m, index));
    return m->disc_label[index];
}

int pvs_disc_number(const LauncherModel *m, int index)
{
    if (!in_set(m, index))
        return 0;
    int number = m->disc_set[index].number;
    return number < 1 ? index + 1 : number;
}

const char *pvs_disc_path(const LauncherModel *m, int index)
{
    if (!in_set(m, index))
        return "";
    if (m->disc_path[index][0])
        return m->disc_path[index];
    const char *path = m->disc_set[index].path;
    return path ? path : "";
}

const char *pvs_disc_file_name(const LauncherModel *m, int index)
{
    if (!in_set(m, index) || !m->disc_set[index].path)
        return "";
    return pvs_base_name(m->disc_set[index].path);
}

int pvs_disc_exists(const LauncherModel *m, int index)
{
    return in_set(m, index) && pvs_media_file_opens(pvs_disc_path(m, index));
}

int pvs_disc_found_count(const LauncherModel *m)
{
    int found = 0;
    /* The null test sits in the loop condition, so a null model counts as 0. */
    for (int i = 0; m && i < m->disc_count; i++)
        found += pvs_disc_exists(m, i);
    return found;
}

int pvs_disc_current(const LauncherModel *m)
{
    if (!m || m->disc_count < 1)
        return -1;
    /* A stored index outside the set is clamped, not rejected: with 12 discs the last is 7, so 9
       becomes 7. */
    int last = (m->disc_count > 8 ? 8 : m->disc_count) - 1;
    return m->disc_current < 0 ? 0 : m->disc_current > last ? last : m->disc_current;
}

void pvs_disc_select(LauncherModel *m, int index)
{
    if (!in_set(m, index) || index == pvs_disc_current(m))
        return;
    m->disc_current = index;
    pvs_select_file(m, pvs_disc_path(m, index));
}
