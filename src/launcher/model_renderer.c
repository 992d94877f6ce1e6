/* The renderer choice and the internal resolution list: what the host
 * offers, what each entry is called, and the setters that keep the choice
 * inside the offer. */
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"

#include <string.h>

/* The renderer_name preference follows the chosen index whenever the host
 * lists renderer identifiers. */
static void renderer_name_sync(LauncherModel *m)
{
    LauncherPrefs *p = &m->prefs;
    /* The index, the list and the entry must all hold; otherwise the name is emptied, so no
       identifier of an earlier choice stays beside the new index. */
    if (m->renderer_ids && p->renderer >= 0 && p->renderer < m->renderer_count && m->renderer_ids[p->renderer])
        pvs_copy_text(p->renderer_name, sizeof p->renderer_name, m->renderer_ids[p->renderer]);
    else
        p->renderer_name[0] = '\0';
}

int pvs_renderer_count(const LauncherModel *m)
{
    if (!m)
        return 0;
    /* An identifier list is taken at its word and may be empty. Without one, a missing label list
       means the built-in pair, hence 2. */
    if (m->renderer_ids)
        return m->renderer_count > 0 ? m->renderer_count : 0;
    return m->renderer_count > 0 && m->renderer_labels ? m->renderer_count : 2;
}

/* Name of renderer index; clamp_index picks the nearest entry of a label
 * list instead of an empty text when the index lies outside it. */
static const char *renderer_text(const LauncherModel *m, int index, int clamp_index)
{
    /* Identifiers take precedence over the plain label list. An entry without a label shows its
       identifier, and clamp_index has no effect in this branch. */
    if (m->renderer_ids) {
        if (index < 0 || index >= m->renderer_count)
            return "";
        const char *label = m->renderer_labels ? m->renderer_labels[index] : NULL;
        if (label && label[0])
            return label;
        return m->renderer_ids[index] ? m->renderer_ids[index] : "";
    }
    if (m->renderer_labels && m->renderer_count > 0) {
        /* With three labels, index 5 gives the last label when clamping and an empty text when
           not. */
        if (clamp_index)
            index = pvs_clamp(index, 0, m->renderer_count - 1);
        else if (index < 0 || index >= m->renderer_count)
            return "";
        return m->renderer_labels[index] ? m->renderer_labels[index] : "";
    }
    const ConsoleProfile *pr = m->profile;
    if (pr && pr->renderer_names) {
        /* The profile has two names: index 0 takes the first and any other index the second. */
        const char *name = pr->renderer_names[index != 0];
        return name ? name : "";
    }
    return index != 0 ? "OpenGL" : "Software";
}

const char *pvs_renderer_label(const LauncherModel *m)
{
    /* Clamping lets a stored preference beyond a plain label list still show a name, while
       pvs_renderer_item leaves such an index empty. */
    return m ? renderer_text(m, m->prefs.renderer, 1) : "";
}

const char *pvs_renderer_item(const LauncherModel *m, int index)
{
    return m ? renderer_text(m, index, 0) : "";
}

const char *pvs_renderer_help(const LauncherModel *m)
{
    return m ? m->renderer_help : NULL;
}

int pvs_renderer_offered(const LauncherModel *m)
{
    /* An identifier list with no entries leaves nothing to choose, even if the offer flag is set. */
    return m && m->renderer_offered && !(m->renderer_ids && m->renderer_count < 1);
}

int pvs_render_thread_offered(const LauncherModel *m)
{
    /* The render thread is tied to renderer index 1, and the present thread in turn needs the
       render thread switched on. */
    return m && m->render_thread_offered && m->prefs.renderer == 1;
}

int pvs_present_thread_available(const LauncherModel *m)
{
    return pvs_render_thread_offered(m) && m->prefs.render_thread;
}

void pvs_renderer_set(LauncherModel *m, int index)
{
    if (!m || !m->renderer_offered)
        return;
    int count;
    if (m->renderer_ids) {
        /* An empty identifier list leaves the stored choice untouched, since there is no valid
           index to clamp to. */
        if (m->renderer_count < 1)
            return;
        count = m->renderer_count;
    } else if (m->renderer_labels) {
        count = m->renderer_count < 1 ? 2 : m->renderer_count;
    } else {
        count = 2;
    }
    /* With three renderers, index 7 is stored as 2 and index -1 as 0. */
    m->prefs.renderer = pvs_clamp(index, 0, count - 1);
    /* This must follow the store above, because the name is looked up from the new index. */
    renderer_name_sync(m);
}

int pvs_internal_resolution_offered(const LauncherModel *m)
{
    return m && m->internal_resolution_offered && m->internal_resolution_labels &&
           m->internal_resolution_values && m->internal_resolution_count > 0;
}

int pvs_internal_resolution_count(const LauncherModel *m)
{
    return pvs_internal_resolution_offered(m) ? m->internal_resolution_count : 0;
}

const char *pvs_internal_resolution_item(const LauncherModel *m, int index)
{
    /* The count is 0 for a null model or a list that is not offered, so this test also guards the
       dereference below. */
    if (index < 0 || index >= pvs_internal_resolution_count(m))
        return "";
    const char *s = m->internal_resolution_labels[index];
    return s ? s : "";
}

int pvs_internal_resolution_index(const LauncherModel *m)
{
    int count = pvs_internal_resolution_count(m);
    /* The preference holds the resolution value, not its position, so the position is searched
       for. The first match wins, and -1 means the stored value is not in the list. */
    for (int i = 0; i < count; i++)
        if (m->internal_resolution_values[i] == m->prefs.internal_resolution)
            return i;
    return -1;
}

const char *pvs_internal_resolution_label(const LauncherModel *m)
{
    int index = pvs_internal_resolution_index(m);
    return index < 0 ? "" : pvs_internal_resolution_item(m, index);
}

const char *pvs_internal_resolution_help(const LauncherModel *m)
{
    return pvs_internal_resolution_offered(m) ? m->internal_resolution_help : NULL;
}

void pvs_internal_resolution_set(LauncherModel *m, int index)
{
    /* An index outside the list is ignored and not clamped, so the old resolution stays. */
    if (index >= 0 && index < pvs_internal_resolution_count(m))
        m->prefs.internal_resolution = m->internal_resolution_values[index];
}

void pvs_shader_set(LauncherModel *m, const char *path)
{
    if (!m || !m->shaders_offered)
        return;
    LauncherPrefs *p = &m->prefs;
    pvs_copy_text(p->shader_path, sizeof p->shader_path, path);
    /* An empty path only removes the shader; the output method and the renderer keep their values. */
    if (!p->shader_path[0])
        return;
    /* Shader presets run on the OpenGL renderer only. */
    p->output_method = 2;
    p->renderer = 1;
    /* The name must follow the forced index 1, and is emptied when the identifier list does not
       reach that far. */
    if (m->renderer_ids && m->renderer_count > 1 && m->renderer_ids[1])
        pvs_copy_text(p->renderer_name, sizeof p->renderer_name, m->renderer_ids[1]);
    else
        p->renderer_name[0] = '\0';
}

void pvs_shader_clear(LauncherModel *m)
{
    if (m && m->shaders_offered)
        m->prefs.shader_path[0] = '\0';
}
