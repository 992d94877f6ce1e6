// The dashboard's game section: the cover, the verdict on the chosen file,
// the file button with its built-in fallback, what PLAY still needs, the
// MSU-1 patch offer and the saves block.
#pragma once

#include <string>

#include "launcher/launcher_model.h"
#include "launcher/ui/theme.h"

extern "C" {
void pvs_section_game(LauncherModel *m, const LauncherTheme *theme, bool fills_column);
// The section table's draw function.
void pvs_section_game_draw(LauncherModel *m, const LauncherTheme *theme);
}

// Heights the section cannot know without drawing: the wrapped job message
// and identification text, and the style's vertical item spacing.
struct PvsGameMeasures {
    float job_text_height = 0.0f;
    float identification_text_height = 0.0f;
    float item_spacing_y = 0.0f;
};
// What everything except the cover needs.
float pvs_section_game_reserved_height(const LauncherModel *m, const PvsGameMeasures &measures);
// The cover box height: at most 368; below 96 means no cover.
float pvs_section_game_cover_height(float dashboard_height, float window_padding_y, float reserved);

// The media word: the host's, "ROM" when it gives none.
const char *pvs_section_game_media_word(const LauncherModel *m);
// The file button's label ("Browse For ROM", "Browse For Disc 2",
// "Browse For Disc / SBI"; at most 47 characters) and its picker's title.
std::string pvs_section_game_file_button(const LauncherModel *m, std::string *picker_title);
// The built-in fallback's button label (at most 63 characters).
std::string pvs_section_game_builtin_button(const LauncherModel *m);
// The disc checklist and the saves block, when they are part of the program.
void pvs_section_game_disc_checklist(LauncherModel *m, const LauncherTheme *theme, float width);
void pvs_section_game_saves(LauncherModel *m, const LauncherTheme *theme);
// The fallback row's muted line; null when the row is not shown.
const char *pvs_section_game_fallback_text();
