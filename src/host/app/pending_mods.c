/* Replaced when the coverage, saves, states, script, dump and crash-report
 * units land. */
#include "host/app/pending_mods.h"

void recomp_coverage_configure(int expose, int config_override, int launch_override)
{
    (void)expose;
    (void)config_override;
    (void)launch_override;
}
void msu1_set_rom_path(const char *path) { (void)path; }
void crash_on_exit(void) {}
void crash_record_fatal(const char *message) { (void)message; }
void crash_report_build(const char *name, const char *version) { (void)name; (void)version; }

