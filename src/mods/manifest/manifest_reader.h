// Reading "manifest.toml": the line reader with its sections and keys, and
// the validation with defaults that runs after the last line. The file
// entry point `manifest_parse` is declared in mods/mods.h.
#pragma once

#include <istream>
#include <string>

#include "mods/mod_model.h"

// Reads manifest lines from a stream and validates the result; messages as
// for a file (the stream stands for an opened file).
bool manifest_parse_stream(std::istream &in, PackageManifest &manifest, std::string *error);
// The checks and defaults after the last line, the pending [[plugin]] claim
// already finished.
bool manifest_validate(PackageManifest &manifest, std::string *error);
