/* The start-up line that names what the cartridge needs and the machine
 * lacks. */
#include "host/app/machine_parts.h"

#include "core/build/machine_build.h"
#include "host/crash/host_log.h"

void desktop_report_missing_parts(const struct SnesMachine *machine)
{
    unsigned missing = snes_machine_missing_parts(machine);
    char names[256];
    if (!missing)
        return;
    snes_machine_parts_text(missing, names, sizeof names);
    crash_host_log("machine: missing %s; the game runs without %s", names,
                   (missing & (missing - 1)) ? "them" : "it");
}
