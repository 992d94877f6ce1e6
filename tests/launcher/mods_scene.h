// The Mods page's test scene: two packages (one with three versions), grouped
// features with maturity tags, options of every kind, files, diagnostics
// and a package that failed to load.
#pragma once

#include "mods_fake.h"

namespace modstest {

// Fills the fake by assigning whole lists, so a second call gives the same packages, features and
// load failures instead of adding to them. Each list holds copies: a record must be complete
// before the braces that put it in a list, because a later change to the local variable would not
// reach the fake.
inline void rich_scene(FakeMods &fake)
{
    Package retro = package("retro", "Retro Pack", {"1.0.0", "1.1.0", "1.2.0"});
    put(retro.info.author, "Ann and Bob");
    retro.info.author_link_count = 2;
    put(retro.info.author_links[0].text, "Ann");
    put(retro.info.author_links[0].url, "https://ann.example");
    put(retro.info.author_links[1].text, "Bob");
    put(retro.info.author_links[1].url, "https://bob.example");
    put(retro.info.description, "Visual and audio tweaks for the whole game.");
    put(retro.info.license, "MIT");
    put(retro.info.source_url, "https://example.com/retro");
    put(retro.info.source_label, "retro on example.com");
    retro.info.enabled = 1;
    Package msu = package("msu", "MSU-1 Soundtrack", {"2.0.0"});
    put(msu.info.author, "Cara");
    put(msu.info.description, "Streams CD-quality music.");
    msu.info.needs_attention = 1;
    put(msu.info.state_text, "Needs attention");
    fake.packages = {retro, msu};

    // The number before the last argument runs 0, 1, 2 through the retro features and starts again
    // at 0 for msu.
    Feature wide = feature("retro", "Retro Pack", "wide", "Widescreen", "Display", 0, true);
    put(wide.info.author, "Ann and Bob");
    wide.info.author_link_count = 2;
    // Reuses the links set on the package above, so this line must stay after them.
    wide.info.author_links[0] = retro.info.author_links[0];
    wide.info.author_links[1] = retro.info.author_links[1];
    put(wide.info.description, "Shows more of the playfield on both sides.");
    // Options of one group stand next to each other: two under "Layout", then two under "Fine
    // tuning". The crt feature's option below names no group.
    wide.options = {
        bool_option("hud", "Stretch HUD", "true", "Layout"),
        choice_option("ratio", "Aspect ratio", "16:10", {{"16:9", "16:9 wide"}, {"16:10", "16:10 laptop"}, {"21:9", "21:9 ultra"}},
                      "Layout"),
        int_option("margin", "Side margin", "8", 0, 64, 4, "Fine tuning"),
        text_option("label", "Window label", "Orvane wide", "Fine tuning"),
    };
    Feature crt = feature("retro", "Retro Pack", "crt", "CRT shader", "Display", 1, false);
    put(crt.info.description, "Scanlines and a soft glow.");
    crt.options = {int_option("strength", "Strength", "50", 0, 100, 5)};
    Feature probe = feature("retro", "Retro Pack", "probe", "Frame probe", "Tools", 2, true);
    put(probe.info.description, "Counts frames for the developers.");
    Feature music = feature("msu", "MSU-1 Soundtrack", "music", "Orchestral music", "Audio", 0, true);
    music.info.needs_attention = 1;
    put(music.info.state_text, "Needs attention Requires the soundtrack folder.");
    put(music.info.description, "Replaces the music with recorded tracks.");
    // The two resources are opposites: pack is passed true and has no path or satisfied mark,
    // while cover is passed false and has both.
    ModResourceInfo pack = resource("pack", "Soundtrack folder", true, "folder");
    put(pack.description, "The folder with the .pcm tracks.");
    put(pack.status_text, "No soundtrack folder chosen.");
    ModResourceInfo cover = resource("cover", "Cover picture", false, "file", "*.png,*.jpg", "Pictures");
    put(cover.path, "/home/player/Pictures/cover.png");
    cover.satisfied = 1;
    put(cover.status_text, "Picture found.");
    music.resources = {pack, cover};
    ModDiagnosticInfo diag{};
    diag.severity = 2;
    put(diag.code, "resource:pack");
    put(diag.message, "Choose the soundtrack folder before playing.");
    // The diagnostic hangs on the music feature of msu but points at crt in retro, so the related
    // ids lead to another package than the one that reports it.
    put(diag.related_package_id, "retro");
    put(diag.related_feature_id, "crt");
    music.diagnostics = {diag};
    fake.features = {wide, crt, probe, music};

    ModDiagnosticInfo broken{};
    broken.severity = 2;
    put(broken.message, "broken.snesmod: manifest.toml is missing \"id\".");
    put(broken.code, "mods/broken.snesmod");
    // No entry in the package list has this id, as the package never loaded. The feature id field
    // holds a version text here, not the id of a feature.
    put(broken.related_package_id, "broken");
    put(broken.related_feature_id, "1.0.0");
    fake.load_failures = {broken};
}

} // namespace modstest
