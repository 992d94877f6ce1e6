/* Theme palettes and the platform-key rule that picks one. */
#include "launcher/ui/theme.h"

#include <ctype.h>
#include <string.h>

/* Builds launcher themes by value and holds the pointer to the one in use. A platform key is
   matched against a short list of prefixes to get a family index, and that index selects a row of
   colours and a scanline switch, which are laid over the default theme. These enumerators are the
   index, so the palette rows and the scanline list must keep the same order. Reading the current
   theme works before one is set, because a default is then built and kept. */
enum { THEME_DEFAULT, THEME_PS, THEME_GBA, THEME_NDS, THEME_N64, THEME_NES, THEME_GBC, THEME_GB, THEME_GE, THEME_COUNT };
enum { PALETTE_COLOURS = 13 }; /* bg .. text_muted */

/* bg, bg_mid, panel, panel_alt, control, control_hover, border, accent,
 * accent_dark, on_accent, highlight, text, text_muted of each family. */
static const float k_palettes[THEME_COUNT][PALETTE_COLOURS][4] = {
    /* default */ {
        {0.039f, 0.051f, 0.086f, 1.0f}, /* bg */
        {0.071f, 0.09f, 0.145f, 1.0f}, /* bg_mid */
        {0.078f, 0.102f, 0.157f, 1.0f}, /* panel */
        {0.125f, 0.165f, 0.243f, 1.0f}, /* panel_alt */
        {0.106f, 0.137f, 0.208f, 1.0f}, /* control */
        {0.145f, 0.188f, 0.278f, 1.0f}, /* control_hover */
        {0.169f, 0.208f, 0.314f, 1.0f}, /* border */
        {0.604f, 0.361f, 1.0f, 1.0f}, /* accent */
        {0.431f, 0.247f, 0.812f, 1.0f}, /* accent_dark */
        {1.0f, 1.0f, 1.0f, 1.0f}, /* on_accent */
        {0.604f, 0.361f, 1.0f, 1.0f}, /* highlight */
        {0.925f, 0.933f, 0.965f, 1.0f}, /* text */
        {0.529f, 0.565f, 0.659f, 1.0f}, /* text_muted */
    },
    /* ps */ {
        {0.039f, 0.047f, 0.078f, 1.0f}, /* bg */
        {0.063f, 0.078f, 0.122f, 1.0f}, /* bg_mid */
        {0.071f, 0.094f, 0.149f, 1.0f}, /* panel */
        {0.11f, 0.153f, 0.251f, 1.0f}, /* panel_alt */
        {0.086f, 0.114f, 0.18f, 1.0f}, /* control */
        {0.129f, 0.176f, 0.271f, 1.0f}, /* control_hover */
        {0.157f, 0.196f, 0.282f, 1.0f}, /* border */
        {0.18f, 0.49f, 1.0f, 1.0f}, /* accent */
        {0.102f, 0.353f, 0.839f, 1.0f}, /* accent_dark */
        {1.0f, 1.0f, 1.0f, 1.0f}, /* on_accent */
        {0.18f, 0.49f, 1.0f, 1.0f}, /* highlight */
        {0.91f, 0.925f, 0.961f, 1.0f}, /* text */
        {0.494f, 0.541f, 0.639f, 1.0f}, /* text_muted */
    },
    /* gba */ {
        {0.047f, 0.043f, 0.09f, 1.0f}, /* bg */
        {0.082f, 0.075f, 0.145f, 1.0f}, /* bg_mid */
        {0.094f, 0.086f, 0.165f, 1.0f}, /* panel */
        {0.145f, 0.133f, 0.247f, 1.0f}, /* panel_alt */
        {0.118f, 0.11f, 0.2f, 1.0f}, /* control */
        {0.161f, 0.149f, 0.271f, 1.0f}, /* control_hover */
        {0.204f, 0.188f, 0.325f, 1.0f}, /* border */
        {0.463f, 0.427f, 0.945f, 1.0f}, /* accent */
        {0.325f, 0.29f, 0.741f, 1.0f}, /* accent_dark */
        {1.0f, 1.0f, 1.0f, 1.0f}, /* on_accent */
        {0.463f, 0.427f, 0.945f, 1.0f}, /* highlight */
        {0.922f, 0.918f, 0.957f, 1.0f}, /* text */
        {0.525f, 0.51f, 0.647f, 1.0f}, /* text_muted */
    },
    /* nds */ {
        {0.035f, 0.043f, 0.055f, 1.0f}, /* bg */
        {0.059f, 0.071f, 0.086f, 1.0f}, /* bg_mid */
        {0.075f, 0.086f, 0.102f, 1.0f}, /* panel */
        {0.114f, 0.133f, 0.157f, 1.0f}, /* panel_alt */
        {0.094f, 0.11f, 0.129f, 1.0f}, /* control */
        {0.133f, 0.165f, 0.192f, 1.0f}, /* control_hover */
        {0.204f, 0.235f, 0.267f, 1.0f}, /* border */
        {0.078f, 0.788f, 0.886f, 1.0f}, /* accent */
        {0.047f, 0.553f, 0.667f, 1.0f}, /* accent_dark */
        {0.02f, 0.043f, 0.055f, 1.0f}, /* on_accent */
        {0.329f, 0.573f, 0.929f, 1.0f}, /* highlight */
        {0.925f, 0.941f, 0.957f, 1.0f}, /* text */
        {0.557f, 0.596f, 0.639f, 1.0f}, /* text_muted */
    },
    /* n64 */ {
        {0.075f, 0.078f, 0.086f, 1.0f}, /* bg */
        {0.106f, 0.11f, 0.122f, 1.0f}, /* bg_mid */
        {0.098f, 0.102f, 0.114f, 1.0f}, /* panel */
        {0.145f, 0.153f, 0.169f, 1.0f}, /* panel_alt */
        {0.125f, 0.129f, 0.145f, 1.0f}, /* control */
        {0.176f, 0.184f, 0.204f, 1.0f}, /* control_hover */
        {0.204f, 0.212f, 0.235f, 1.0f}, /* border */
        {0.878f, 0.227f, 0.184f, 1.0f}, /* accent */
        {0.686f, 0.145f, 0.114f, 1.0f}, /* accent_dark */
        {1.0f, 1.0f, 1.0f, 1.0f}, /* on_accent */
        {0.204f, 0.451f, 0.878f, 1.0f}, /* highlight */
        {0.929f, 0.933f, 0.945f, 1.0f}, /* text */
        {0.541f, 0.557f, 0.596f, 1.0f}, /* text_muted */
    },
    /* nes */ {
        {0.051f, 0.055f, 0.063f, 1.0f}, /* bg */
        {0.086f, 0.094f, 0.106f, 1.0f}, /* bg_mid */
        {0.098f, 0.106f, 0.118f, 1.0f}, /* panel */
        {0.149f, 0.161f, 0.18f, 1.0f}, /* panel_alt */
        {0.125f, 0.137f, 0.153f, 1.0f}, /* control */
        {0.173f, 0.188f, 0.212f, 1.0f}, /* control_hover */
        {0.2f, 0.216f, 0.239f, 1.0f}, /* border */
        {0.898f, 0.196f, 0.153f, 1.0f}, /* accent */
        {0.659f, 0.118f, 0.09f, 1.0f}, /* accent_dark */
        {1.0f, 1.0f, 1.0f, 1.0f}, /* on_accent */
        {0.898f, 0.196f, 0.153f, 1.0f}, /* highlight */
        {0.925f, 0.925f, 0.933f, 1.0f}, /* text */
        {0.541f, 0.557f, 0.588f, 1.0f}, /* text_muted */
    },
    /* gbc */ {
        {0.055f, 0.039f, 0.063f, 1.0f}, /* bg */
        {0.09f, 0.063f, 0.102f, 1.0f}, /* bg_mid */
        {0.102f, 0.071f, 0.114f, 1.0f}, /* panel */
        {0.157f, 0.106f, 0.176f, 1.0f}, /* panel_alt */
        {0.129f, 0.09f, 0.145f, 1.0f}, /* control */
        {0.18f, 0.125f, 0.204f, 1.0f}, /* control_hover */
        {0.235f, 0.161f, 0.263f, 1.0f}, /* border */
        {0.859f, 0.239f, 0.616f, 1.0f}, /* accent */
        {0.643f, 0.157f, 0.451f, 1.0f}, /* accent_dark */
        {1.0f, 1.0f, 1.0f, 1.0f}, /* on_accent */
        {0.604f, 0.361f, 1.0f, 1.0f}, /* highlight */
        {0.937f, 0.918f, 0.945f, 1.0f}, /* text */
        {0.596f, 0.541f, 0.62f, 1.0f}, /* text_muted */
    },
    /* gb */ {
        {0.043f, 0.055f, 0.031f, 1.0f}, /* bg */
        {0.071f, 0.09f, 0.051f, 1.0f}, /* bg_mid */
        {0.082f, 0.102f, 0.059f, 1.0f}, /* panel */
        {0.122f, 0.153f, 0.086f, 1.0f}, /* panel_alt */
        {0.098f, 0.125f, 0.071f, 1.0f}, /* control */
        {0.141f, 0.176f, 0.098f, 1.0f}, /* control_hover */
        {0.18f, 0.22f, 0.125f, 1.0f}, /* border */
        {0.545f, 0.675f, 0.059f, 1.0f}, /* accent */
        {0.376f, 0.51f, 0.098f, 1.0f}, /* accent_dark */
        {0.043f, 0.055f, 0.031f, 1.0f}, /* on_accent */
        {0.604f, 0.361f, 1.0f, 1.0f}, /* highlight */
        {0.914f, 0.929f, 0.878f, 1.0f}, /* text */
        {0.545f, 0.573f, 0.475f, 1.0f}, /* text_muted */
    },
    /* ge */ {
        {0.035f, 0.047f, 0.075f, 1.0f}, /* bg */
        {0.059f, 0.082f, 0.129f, 1.0f}, /* bg_mid */
        {0.067f, 0.094f, 0.149f, 1.0f}, /* panel */
        {0.106f, 0.153f, 0.235f, 1.0f}, /* panel_alt */
        {0.082f, 0.114f, 0.176f, 1.0f}, /* control */
        {0.122f, 0.173f, 0.263f, 1.0f}, /* control_hover */
        {0.149f, 0.204f, 0.298f, 1.0f}, /* border */
        {0.09f, 0.635f, 0.902f, 1.0f}, /* accent */
        {0.055f, 0.451f, 0.702f, 1.0f}, /* accent_dark */
        {1.0f, 1.0f, 1.0f, 1.0f}, /* on_accent */
        {0.09f, 0.635f, 0.902f, 1.0f}, /* highlight */
        {0.914f, 0.929f, 0.961f, 1.0f}, /* text */
        {0.498f, 0.545f, 0.643f, 1.0f}, /* text_muted */
    },
};

/* Indexed by family like k_palettes: default, nes and ge have the switch on, the other six have it
   off. A new family needs an entry here at the same position, or the later ones shift. */
static const int32_t k_scanlines[THEME_COUNT] = {1, 0, 0, 0, 0, 1, 0, 0, 1};

/* Borrowed, not copied: the caller's theme has to stay alive and in place until another pointer or
   null is set. */
static const LauncherTheme *g_current_theme;

static void set_rgba(float out[4], float r, float g, float b, float a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

/* Overwrites the thirteen palette colours and the scanline switch and nothing else, so t must
   already hold its status colours and metrics. family is used as an index unchecked and must lie
   from 0 to THEME_COUNT - 1. */
static void apply_palette(LauncherTheme *t, int family)
{
    /* Pointers to the destination colours, in the column order of k_palettes. The loop pairs them
       by position alone, so swapping two entries here would swap two colours in every theme
       without a compile error. A new palette colour needs a larger PALETTE_COLOURS, an entry here
       and a value in each row. */
    float(*dst[PALETTE_COLOURS])[4] = {&t->bg,     &t->bg_mid,      &t->panel,     &t->panel_alt, &t->control,
                                         &t->control_hover, &t->border, &t->accent, &t->accent_dark, &t->on_accent,
                                         &t->highlight, &t->text,       &t->text_muted};
    /* Each pass copies one whole RGBA colour. For i = 7 and THEME_NDS, t->accent receives 0.078,
       0.788, 0.886, 1.0. */
    for (int i = 0; i < PALETTE_COLOURS; i++)
        memcpy(*dst[i], k_palettes[family][i], sizeof(float) * 4);
    t->scanlines = k_scanlines[family];
}

/* The base of every theme made here. What it sets beyond the palette is common to all families,
   because pvs_theme_for_platform replaces only what apply_palette writes. */
LauncherTheme pvs_theme_default(void)
{
    LauncherTheme t;
    /* Gives a field added to the struct but not set below a value of zero instead of an
       indeterminate one. */
    memset(&t, 0, sizeof t);
    apply_palette(&t, THEME_DEFAULT);
    set_rgba(t.ok, 0.275f, 0.89f, 0.608f, 1.0f);
    set_rgba(t.warn, 0.961f, 0.698f, 0.235f, 1.0f);
    set_rgba(t.focus, 0.22f, 0.882f, 0.902f, 1.0f);
    /* Black at 18 percent opacity, filled in whether or not the family has scanlines on; the on or
       off choice is in t.scanlines alone. */
    set_rgba(t.scanline_color, 0.0f, 0.0f, 0.0f, 0.18f);
    t.gap_tiny = 4.0f;
    t.gap_small = 8.0f;
    t.gap = 16.0f;
    t.window_padding = 24.0f;
    t.frame_rounding = 6.0f;
    t.panel_rounding = 14.0f;
    t.font_size = 18.0f;
    t.focus_thickness = 2.5f;
    return t;
}

/* True when key begins with prefix, letters compared without case; stops
 * at the key's terminating zero. */
static int key_has_prefix(const char *key, const char *prefix)
{
    for (; *prefix; prefix++, key++) {
        if (*key == '\0')
            return 0;
        /* Only the key is lowered, so prefixes must be written in lower case: "PS2" matches "ps",
           but a prefix "PS" would match nothing. The cast is needed because tolower is undefined
           for negative char values other than EOF, which bytes above 127 can be where char is
           signed. */
        if (tolower((unsigned char)*key) != *prefix)
            return 0;
    }
    return 1;
}

/* The first matching rule wins, and a match needs only the start of the key, so "ps", "PS2" and
   "psx" all give THEME_PS. The prefix has to stand at the very beginning: "snes" does not match
   "nes" and falls to the default. */
static int family_for_key(const char *key)
{
    static const struct {
        const char *prefix;
        int family;
    } rules[] = {{"ps", THEME_PS},   {"gba", THEME_GBA}, {"nds", THEME_NDS}, {"n64", THEME_N64},
                 {"nes", THEME_NES}, {"gbc", THEME_GBC}, {"gb", THEME_GB},   {"ge", THEME_GE}};
    /* Checked before the loop, since key_has_prefix reads the key at once. An empty key needs no
       test of its own: it fails every rule and also ends at the default. */
    if (!key)
        return THEME_DEFAULT;
    for (size_t i = 0; i < sizeof rules / sizeof rules[0]; i++)
        if (key_has_prefix(key, rules[i].prefix))
            return rules[i].family;
    return THEME_DEFAULT;
}

LauncherTheme pvs_theme_for_platform(const char *platform_key)
{
    LauncherTheme t = pvs_theme_default();
    /* For an unknown key this writes the default palette a second time, which changes nothing. */
    apply_palette(&t, family_for_key(platform_key));
    return t;
}

void pvs_theme_set_current(const LauncherTheme *theme)
{
    g_current_theme = theme;
}

/* The result is never null. It points to the theme that was set, or to a static default that lasts
   as long as the program. Callers that keep the pointer across a pvs_theme_set_current call go on
   reading the earlier theme. */
const LauncherTheme *pvs_theme_current(void)
{
    static LauncherTheme fallback;
    static int fallback_ready;
    if (g_current_theme)
        return g_current_theme;
    /* The default is built at the first call that finds no theme set and is then reused, so later
       calls return the same address without rebuilding it. */
    if (!fallback_ready) {
        fallback = pvs_theme_default();
        fallback_ready = 1;
    }
    return &fallback;
}
