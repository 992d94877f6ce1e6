// The first-run setup's text rules: console family, heading and intro of the
// content screen, the version line, the Confirm button's reason, the status
// line cut and the UTF-8-safe cut into fixed sizes.
#include "launcher/pages/setup_flow.h"
#include "launcher/pages/setup_flow_internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "launcher/bios_choice.h"
#include "launcher/job.h"
#include "launcher/model_accessors.h"

namespace pvs_setup {

// Turns model state into the words shown by the setup screens, without drawing anything. The rules
// read the model and return strings, mostly built with the printf-style formatter here, and test
// their cases in order so that the first match wins. Screens and rules share the same predicates,
// such as pvs_setup_ready and pvs_setup_needs_bios, which keeps headings and buttons in step. Both
// shortening functions rely on char_boundary, so neither cuts through a UTF-8 character.
std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The text is formatted twice, first to measure and then to write. The first pass uses up its
    // argument list, so it needs a copy.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    // A formatting error gives a negative count, and it ends as an empty string just like empty
    // output.
    if (n > 0) {
        // vsnprintf also writes a terminating zero, so one byte more is reserved and then dropped.
        // For "abc" the size goes to 4 and back to 3.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap);
        out.resize(size_t(n));
    }
    va_end(ap);
    return out;
}

const char *title_or_default(const LauncherModel *m)
{
    // A null title and an empty one are treated alike, so callers can put the result straight into
    // a sentence.
    return m->title && m->title[0] ? m->title : "this game";
}

const char *media_word(const LauncherModel *m)
{
    return m->media_word && m->media_word[0] ? m->media_word : "ROM";
}

} // namespace pvs_setup

using namespace pvs_setup;

namespace {

// Tries the part at every position of the text. Only the text is folded to upper case, so the part
// must already be given in capitals.
bool contains_no_case(const char *text, const char *part)
{
    size_t n = std::strlen(part);
    for (const char *p = text; *p; p++) {
        size_t i = 0;
        for (; i < n && p[i]; i++) {
            char c = p[i];
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c != part[i])
                break;
        }
        if (i == n)
            return true;
    }
    return false;
}

// UTF-8 bytes after the first of a character lie in the range 0x80 to 0xBF.
bool continuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

// Moves a cut back over continuation bytes so no character is split.
size_t char_boundary(const std::string &s, size_t cut)
{
    if (cut >= s.size())
        return s.size();
    // s[cut] is the first byte to be dropped. If it is a continuation byte, the cut lies inside a
    // character. For "a" followed by a three-byte character, a cut at 3 moves back to 1 and keeps
    // just the "a".
    while (cut > 0 && continuation(static_cast<unsigned char>(s[cut])))
        cut--;
    return cut;
}

const char kEllipsis[] = "\xE2\x80\xA6";

} // namespace

// The families are tested in a fixed order, so a text naming two consoles gets the first match.
// "PlayStation 2" also gives 1, since part of the text is enough.
extern "C" int pvs_page_console_family(const char *text)
{
    if (!text || !text[0])
        return 0;
    for (const char *p : {"PLAYSTATION", "PSX", "PS1"})
        if (contains_no_case(text, p))
            return 1;
    for (const char *p : {"GAME BOY ADVANCE", "GBA"})
        if (contains_no_case(text, p))
            return 2;
    for (const char *p : {"SUPER NINTENDO", "SNES"})
        if (contains_no_case(text, p))
            return 3;
    return 0;
}

bool pvs_setup_ready(const LauncherModel *m)
{
    return m->codegen_offered && !m->setup_after_job && (m->prepare_cb || m->generate_cb);
}

bool pvs_setup_needs_bios(const LauncherModel *m)
{
    return pvs_bios_section_visible(m) != 0;
}

// Choosing to keep the current toolchain ends update mode, and the Back button of the content
// screen clears that choice again.
bool pvs_setup_toolchain_update_mode(const LauncherModel *m)
{
    return m->toolchain_present && m->toolchain_update_available && !m->toolchain_keep_current;
}

PvsSetupHeading pvs_setup_content_heading(const LauncherModel *m)
{
    const char *title = title_or_default(m);
    const char *media = media_word(m);
    int family = pvs_page_console_family(m->platform_name);
    bool ready = pvs_setup_ready(m);
    bool bios = pvs_setup_needs_bios(m);
    // Tested before the ready cases, because a BIOS that still needs preparation matters more to
    // the user than a build that is otherwise ready.
    if (pvs_bios_needs_preparation(m)) {
        if (pvs_bios_prepare_available(m))
            return {pvs_bios_prepare_title(m), pvs_bios_prepare_help(m)};
        return {"Rebuild required for this BIOS",
                format("%s was built against a different BIOS. Keep your selection below and choose Generate & "
                       "rebuild to compile this one in (you need a disc image for that), or switch back to "
                       "OpenBIOS to play now.",
                       title)};
    }
    // The narrower case must stay above the general BIOS case, which would otherwise catch it.
    if (ready && family == 1 && bios)
        return {format("Confirm BIOS and %s", media),
                format("This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                       "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks "
                       "were cleared from settings.",
                       title)};
    if (ready && bios)
        return {format("Confirm BIOS and %s", media),
                format("This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                       "previous picks were cleared from settings.",
                       media)};
    if (ready)
        return {format("Confirm %s", media),
                format("This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick "
                       "was cleared from settings.",
                       media)};
    const char *heading = "Setup required";
    if (family == 1 && bios)
        return {heading, format("%s needs a %s to launch. You must legally own the dumps.", title, media)};
    if (family == 1)
        return {heading, format("%s needs a playable %s before you can launch. Pick your file below (you must "
                                "legally own this dump).",
                                title, media)};
    if (family == 2 && bios)
        return {heading, format("%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. "
                                "Pick both below (you must legally own these dumps).",
                                title, media)};
    if (family == 3)
        return {heading, format("%s needs a playable Super Nintendo %s before you can launch. Pick your file below "
                                "(you must legally own this dump).",
                                title, media)};
    if (bios)
        return {heading, format("%s needs a BIOS image and a playable %s before you can launch. Pick both below "
                                "(you must legally own these dumps).",
                                title, media)};
    // Reached without a BIOS choice by families 0 and 2.
    return {heading, format("%s needs a playable %s before you can launch. Pick your file below (you must legally "
                            "own this dump).",
                            title, media)};
}

std::string pvs_setup_version_line(const LauncherModel *m)
{
    const char *installed = m->toolchain_installed_version;
    const char *latest = m->toolchain_latest_version;
    // In update mode the line appears even with both versions empty, and each empty one is shown
    // as a dash. Outside it, one known version is enough.
    if (!pvs_setup_toolchain_update_mode(m) && !installed[0] && !latest[0])
        return "";
    const char *dash = "\xE2\x80\x94";
    return pvs_setup_cut(format("Installed: %s   Latest: %s", installed[0] ? installed : dash,
                                latest[0] ? latest : dash),
                         159);
}

// Gives the first obstacle in the order the user would clear them: file, running job,
// verification, BIOS, then disc layout. An empty result does not prove that the button is enabled.
std::string pvs_setup_confirm_tooltip(const LauncherModel *m)
{
    bool bios = pvs_setup_needs_bios(m);
    if (!m->file_chosen || !m->file_path[0])
        return format("Select a %s first", media_word(m));
    if (m->job_busy)
        return "Wait for the current job to finish";
    if (!pvs_rom_accepted(m))
        return format("Select a verified %s first", media_word(m));
    if (bios && pvs_bios_needs_preparation(m))
        return pvs_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                             : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
    if (bios && !m->bios_ok)
        return "BIOS check required";
    // The track layout counts as a reason only for disc games with netplay available.
    if (m->netplay_available && m->profile && m->profile->disc_based && !m->disc_identity.tracks_ok)
        return "Disc mount / track layout not accepted";
    return "";
}

std::string pvs_setup_cut(const std::string &text, size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    return text.substr(0, char_boundary(text, max_bytes));
}

// Binary search over the byte length, which assumes that a shorter prefix fits whenever a longer
// one does. If at most 4 characters fit, "abcdef" tries 3, 5 and 4 and ends as "abc" plus the
// ellipsis.
std::string pvs_setup_status_fit(const std::string &text, const std::function<bool(const std::string &)> &fits)
{
    if (fits(text))
        return text;
    size_t lo = 0, hi = text.size(), best = 0;
    while (lo <= hi) {
        size_t mid = lo + (hi - lo) / 2;
        size_t cut = char_boundary(text, mid);
        // Measured with the ellipsis attached, since that is what will be drawn.
        if (fits(text.substr(0, cut) + kEllipsis)) {
            best = std::max(best, cut);
            lo = mid + 1;
        } else {
            // The sizes are unsigned, so going below 0 would wrap to a huge upper limit and the
            // loop would not end.
            if (mid == 0)
                break;
            hi = mid - 1;
        }
    }
    // If no prefix fits, best is still 0 and the ellipsis alone is returned, even when that does
    // not fit either.
    return text.substr(0, best) + kEllipsis;
}
