// Build tool: writes the code points of Dear ImGui's Japanese glyph ranges,
// the ones the launcher asks its Japanese font for, one "U+XXXX" a line, to
// the file named by its argument. The build cuts the Japanese font down to
// these characters.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

// Dear ImGui is built with the item hooks of the launcher's test script;
// nothing is drawn here, so they have nothing to report.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext *, ImGuiID, const ImRect &, const ImGuiLastItemData *) {}
void ImGuiTestEngineHook_ItemInfo(ImGuiContext *, ImGuiID, const char *, ImGuiItemStatusFlags) {}
void ImGuiTestEngineHook_Log(ImGuiContext *, const char *, ...) {}
const char *ImGuiTestEngine_FindItemDebugLabel(ImGuiContext *, ImGuiID)
{
    return nullptr;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    ImFontAtlas atlas;
    for (const ImWchar *r = atlas.GetGlyphRangesJapanese(); r[0] && r[1]; r += 2)
        for (unsigned c = r[0]; c <= r[1]; c++)
            std::fprintf(out, "U+%04X\n", c);
    return std::fclose(out) == 0 ? 0 : 1;
}
