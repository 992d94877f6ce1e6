// The engine-owned Coverage Capture package: never read from disk, added by
// every scan, its one feature mirroring the coverage capture switch.
#include "mods/mods.h"

PackageManifest mods_engine_package(const ModsManager &manager)
{
    PackageManifest p;
    p.engine_owned = true;
    p.format_version = 0;
    p.id = kEnginePackageId;
    p.version = "1.0.0";
    p.name = "Developer diagnostics";
    p.author = "orvane";
    p.description = "Local diagnostics shared by every SNES game.";
    p.targets.push_back({manager.target_id, manager.stock_rom_sha256});
    ManifestFeature capture;
    capture.id = "capture";
    capture.name = "Coverage Capture";
    capture.description = "Record interpreted code and AOT candidates to local files. Checkpoints are saved "
                          "automatically during play and on exit.";
    capture.group = "Developer";
    p.features.push_back(capture);
    return p;
}
