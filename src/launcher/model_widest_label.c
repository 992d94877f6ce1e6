/* Sizing a choice control by its widest label: the labels of a cycle are
 * walked on a scratch copy of the model, so the real one never changes. */
#include "launcher/model_accessors.h"

#include <string.h>

enum { kMaxLabels = 64, kLabelKeep = 64 };

/* The model is kilobytes large: one process-wide scratch copy, used only on
 * the main thread. */
static LauncherModel g_scratch;

int pvs_widest_choice_label(const LauncherModel *m, PvsCycleFn cycle, PvsLabelFn label, PvsMeasureFn measure,
                            void *user)
{
    if (!m || !cycle || !label || !measure)
        return 0;
    static char seen[kMaxLabels][kLabelKeep];
    memcpy(&g_scratch, m, sizeof g_scratch);
    int count = 0;
    for (int step = 0; step < kMaxLabels; step++) {
        const char *text = label(&g_scratch);
        if (!text)
            text = "";
        int repeat = 0;
        for (int i = 0; i < count && !repeat; i++)
            repeat = strncmp(seen[i], text, kLabelKeep - 1) == 0;
        if (repeat)
            break;
        strncpy(seen[count], text, kLabelKeep - 1);
        seen[count][kLabelKeep - 1] = '\0';
        count++;
        measure(text, user);
        cycle(&g_scratch);
    }
    return count;
}
