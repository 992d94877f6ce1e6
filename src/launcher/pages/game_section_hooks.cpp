// The game section's neighbours: the disc checklist of the first-run setup,
// which may not be part of the program, and the saves block.
#include "launcher/pages/game_section.h"
#include "launcher/pages/settings_sections.h"
#include "launcher/pending_entry_points.h"

void pvs_section_game_disc_checklist(LauncherModel *m, const LauncherTheme *theme, float width)
{
    if (pvs_page_disc_checklist)
        pvs_page_disc_checklist(m, theme, width);
}

void pvs_section_game_saves(LauncherModel *m, const LauncherTheme *theme)
{
    pvs_section_saves(m, theme);
}
