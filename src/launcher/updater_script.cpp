// The update script the updater starts detached when the user accepts an
// update: scripts/update.sh, carried as text and run as "/bin/sh update.sh
// ROOT URL SHA256 PID VERSION GAME" from its private temporary folder, with
// the installation root as working folder.
#include "launcher/updater_internal.h"

namespace pvs_update {

namespace {

const char kScript[] =
#include "update.sh.inc"
    ;

} // namespace

const char *script_text()
{
    return kScript;
}

} // namespace pvs_update
