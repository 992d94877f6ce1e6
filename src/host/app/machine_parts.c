/* The start-up lines that name what the cartridge needs and the machine
 * lacks. */
#include "host/app/machine_parts.h"

#include "core/build/machine_build.h"
#include "host/crash/host_log.h"

void desktop_report_missing_parts(const struct SnesMachine *machine)
{
    unsigned missing = snes_machine_missing_parts(machine);
    unsigned chip = missing & SNES_PARTS_UNEMULATED;
    char names[256];
    if (chip) {
        snes_machine_parts_text(chip, names, sizeof names);
        crash_host_log("machine: the cartridge's coprocessor (%s) is not emulated; the game runs without it and "
                       "may not run right",
                       names);
    }
    /* Drops the bits already reported, so the second line names only the other parts. */
    missing &= ~chip;
    if (!missing)
        return;
    snes_machine_parts_text(missing, names, sizeof names);
    /* Clearing the lowest set bit leaves something only when two or more parts are missing: 6 & 5
       is 4, "them"; 4 & 3 is 0, "it". */
    crash_host_log("machine: missing %s; the game runs without %s", names,
                   (missing & (missing - 1)) ? "them" : "it");
}
