/* One click on a choice control moves its setting to the next value of its
 * ring; a setting the host does not offer stays as it is. */
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"

/* The value after current in ring; a value outside the ring goes to
 * other. */
static int ring_next(const int *ring, int count, int current, int other)
{
    /* The first match decides, and the modulo leads from the last entry back to the first: in {0,
       2, 4, 8} a current of 8 sits at index 3 and yields ring[4 % 4], which is 0. */
    for (int i = 0; i < count; i++)
        if (ring[i] == current)
            return ring[(i + 1) % count];
    return other;
}

/* Next index of a list of count entries; a negative index counts as the
 * first entry. */
static int index_next(int index, int count)
{
    /* With three entries, -1 is read as 0 and gives 1, while 2 gives 3 % 3 = 0. The count must be
       above zero, which each caller ensures before the division. */
    if (index < 0)
        index = 0;
    return (int)(((long)index + 1) % count);
}

void pvs_antialiasing_cycle(LauncherModel *m)
{
    static const int kRing[] = {0, 2, 4, 8};
    if (m)
        m->prefs.antialiasing = ring_next(kRing, 4, m->prefs.antialiasing, 0);
}

void pvs_aspect_cycle(LauncherModel *m)
{
    if (!m)
        return;
    LauncherPrefs *p = &m->prefs;
    /* With the lock on in fullscreen the aspect must not move, so the click is dropped before the
       list or the mask is looked at. */
    if (m->widescreen_lock_offered && p->widescreen_lock && p->fullscreen)
        return;
    if (m->aspect_options && m->aspect_option_count > 0) {
        p->aspect = index_next(p->aspect, m->aspect_option_count);
        return;
    }
    if (!m->aspect_mask) {
        p->aspect = 0;
        return;
    }
    /* Bit n of the mask allows aspect n. The loop also ends at 0 when bit 0 is clear, so it cannot
       run forever: a mask of 5 leads from 0 past 1 to 2, then back to 0. */
    int next = pvs_clamp(p->aspect, 0, 2);
    do
        next = (next + 1) % 3;
    while (next != 0 && !(m->aspect_mask & (1 << next)));
    p->aspect = next;
}

void pvs_audio_option_cycle(LauncherModel *m)
{
    if (m && m->audio_options && m->audio_option_count > 0)
        m->prefs.audio_option = index_next(m->prefs.audio_option, m->audio_option_count);
}

void pvs_fmv_filter_cycle(LauncherModel *m)
{
    if (!m || !m->fmv_filter_offered)
        return;
    int v = m->prefs.fmv_filter;
    /* A value outside 1 to 4 counts as 4, and 4 % 4 + 1 gives 1. */
    if (v < 1 || v > 4)
        v = 4;
    m->prefs.fmv_filter = v % 4 + 1;
}

void pvs_presentation_target_cycle(LauncherModel *m)
{
    static const int kRing[] = {0, 90, 120, 144, 165, 240};
    if (m)
        m->prefs.presentation_target = ring_next(kRing, 6, m->prefs.presentation_target, 90);
}

void pvs_rewind_buffer_cycle(LauncherModel *m)
{
    static const int kRing[] = {50, 100, 150, 200};
    if (m && m->rewind_offered)
        m->prefs.rewind_buffer = ring_next(kRing, 4, m->prefs.rewind_buffer, 100);
}

void pvs_rewind_interval_cycle(LauncherModel *m)
{
    static const int kRing[] = {1, 4, 8, 12, 15, 30};
    if (m && m->rewind_offered)
        m->prefs.rewind_interval = ring_next(kRing, 6, m->prefs.rewind_interval, 30);
}

void pvs_sample_rate_cycle(LauncherModel *m)
{
    /* The ring is not in ascending order: 48000 wraps to 32040, while an unlisted rate goes to
       32000. */
    static const int kRing[] = {32040, 32000, 44100, 48000};
    if (m)
        m->prefs.audio_rate = ring_next(kRing, 4, m->prefs.audio_rate, 32000);
}

void pvs_scaling_filter_cycle(LauncherModel *m)
{
    if (!m || !m->scaling_filter_offered)
        return;
    LauncherPrefs *p = &m->prefs;
    /* Two flags hold three states, stepped as Nearest, Linear, Sharp fractional. Sharp is tested
       first, as in pvs_scaling_filter_label, so a model with both flags set moves on from sharp to
       Nearest. */
    if (p->sharp_filter) {
        p->sharp_filter = 0;
        p->linear_filter = 0;
    } else if (p->linear_filter) {
        p->sharp_filter = 1;
        p->linear_filter = 0;
    } else {
        p->linear_filter = 1;
    }
}

void pvs_screen_layout_cycle(LauncherModel *m)
{
    if (m && m->screen_layouts && m->screen_layout_count > 0)
        m->prefs.screen_layout = index_next(m->prefs.screen_layout, m->screen_layout_count);
}

void pvs_screen_model_cycle(LauncherModel *m)
{
    if (!m)
        return;
    int count = m->profile && m->profile->screen_model_count > 0 ? m->profile->screen_model_count : 4;
    m->prefs.screen_model = index_next(m->prefs.screen_model, count);
}

void pvs_supersampling_cycle(LauncherModel *m)
{
    if (!m)
        return;
    /* 0 counts as 1, so the first click from it gives 2, and 4 wraps to 1. */
    int v = pvs_clamp(m->prefs.supersampling == 0 ? 1 : m->prefs.supersampling, 1, 4);
    m->prefs.supersampling = v % 4 + 1;
}

void pvs_texture_filter_cycle(LauncherModel *m)
{
    if (!m)
        return;
    LauncherPrefs *p = &m->prefs;
    /* The preference holds the filter's value, not its index, so an unlisted value restarts at the
       host's first. */
    if (m->texture_filter_values && m->texture_filter_count > 0) {
        p->texture_filter = ring_next(m->texture_filter_values, m->texture_filter_count, p->texture_filter,
                                      m->texture_filter_values[0]);
        return;
    }
    p->texture_filter = p->texture_filter ? 0 : 1;
}

int pvs_window_size_cycle(LauncherModel *m)
{
    static const int kRing[] = {960, 1280, 1600, 1920};
    if (!m)
        return 0;
    m->prefs.window_width = ring_next(kRing, 4, m->prefs.window_width, 1280);
    return m->prefs.window_width;
}
