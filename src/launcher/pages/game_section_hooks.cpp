// The game section's neighbours: the disc checklist and the saves block.
#include "launcher/pages/bios_popups.h"
#include "launcher/pages/game_section.h"
#include "launcher/pages/settings_sections.h"

void pvs_section_game_disc_checklist(LauncherModel *m, const LauncherTheme *theme, float width)
{
    pvs_page_disc_checklist(m, theme, width);
}

void pvs_section_game_saves(LauncherModel *m, const LauncherTheme *theme)
{
    pvs_section_saves(m, theme);
}
