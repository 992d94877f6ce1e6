// Pieces the updater's files share.
#pragma once

#include <string>

namespace pvs_update {

// Creates a fresh folder only this user can enter ("orvane-update-XXXXXX"
// under the temporary folder); false when it could not be made.
bool make_private_folder(std::string &out);
// Removes such a folder with what it holds, never anything outside the
// temporary folder.
void remove_private_folder(const std::string &folder);
// The update script (POSIX sh).
const char *script_text();

} // namespace pvs_update
