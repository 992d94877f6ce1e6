/* The start-up line that names what the cartridge needs and the machine
 * lacks. */
#ifndef ORVANE_HOST_APP_MACHINE_PARTS_H
#define ORVANE_HOST_APP_MACHINE_PARTS_H

#ifdef __cplusplus
extern "C" {
#endif

struct SnesMachine;

/* Writes to the host log and standard error one line naming a coprocessor
 * the cartridge names and this program does not emulate, and one naming
 * every other part the machine lacks; nothing when it lacks none. The game
 * goes on either way. */
void desktop_report_missing_parts(const struct SnesMachine *machine);

#ifdef __cplusplus
}
#endif
#endif
