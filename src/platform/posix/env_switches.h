/* The program's environment switches: one table of every switch a user or
 * tester can set (name, values, default, effect), and the one call through
 * which the program reads them.
 *
 * Callers keep their own rules for a value (presence, "not 0", a number with
 * a default) and their own caching; plat_env_switch only returns what the
 * environment holds. README.md's switch table is checked against this table
 * by the platform tests, which also check that every switch name the sources
 * use has a row here. */
#ifndef ORVANE_PLATFORM_ENV_SWITCHES_H
#define ORVANE_PLATFORM_ENV_SWITCHES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One row: texts for the README table, none of them empty. */
typedef struct EnvSwitch {
    const char *name;   /* the variable's full name */
    const char *values; /* what it takes */
    const char *dflt;   /* what holds while it is unset */
    const char *effect; /* what it does */
} EnvSwitch;

/* The table, sorted by name (byte order); *count receives its length. */
const EnvSwitch *plat_env_switch_table(size_t *count);

/* The row of a switch, or NULL when the table does not list the name. */
const EnvSwitch *plat_env_switch_row(const char *name);

/* 1 when the name belongs to one of the program's own switch families
 * (ORVANE_, WRQ_, FALDER_, RECOMP_, PAVISE_, PSX_LAUNCHER_, SNES_MULTITAP),
 * every one of which the table must list; other variables (PATH, HOME, the
 * system's and SDL's) are not switches of the program. */
int plat_env_switch_family(const char *name);

/* The variable's value as the environment holds it, or NULL when unset (an
 * empty value is returned as it is). A name of the program's families that
 * the table does not list is read all the same and remembered for
 * plat_env_unlisted_read. */
const char *plat_env_switch(const char *name);

/* The i-th distinct unlisted name read so far (at most 16 are kept), or
 * NULL past the last one. The test programs fail a test after which one
 * appears. */
const char *plat_env_unlisted_read(size_t i);
/* Forgets the unlisted names read so far (tests). */
void plat_env_unlisted_clear(void);

#ifdef __cplusplus
}
#endif
#endif
