/*
 * Turns the command line into a DesktopOptions and prints the usage text. desktop_parse_args takes
 * out the arguments it knows and closes the gaps in argv, so other code can look at what is left.
 * desktop_check_args then refuses any option still there, so it belongs after every parser that
 * may claim one. Both return 1 to go on and 0 to stop, and messages go to stderr. Paths are made
 * absolute and coverage is configured only when parsing succeeds without a help request.
 */
#include "host/app/desktop_args.h"
#include "host/app/game_descriptor.h"
#include "host/crash/host_log.h"
#include "host/saves/savestate.h"
#include "host/saves/snapshot.h"
#include "host/script/script.h"
#include "mods/mod_runtime.h"
#include "core/coverage/coverage.h"
#include "platform/posix/exe_paths.h"

#include <stdio.h>
#include <string.h>

/* Display text only: a new option also needs its branch in desktop_parse_args. A row whose text
   fits on one line has a NULL line2. */
static const struct {
    const char *option;
    const char *line1;
    const char *line2;
} k_usage_rows[] = {
    {"<rom>", "ROM to run. Optional: the launcher or a", "cached rom.cfg supplies one otherwise."},
    {"--rom <path>", "the same thing under a flag, for callers", "that build a command line programmatically."},
    {"--no-launcher", "boot straight into the game.", NULL},
    {"--launcher", "force the launcher even with a ROM given.", NULL},
    {"--config <path>", "use this config.ini instead of anchoring to", "the executable's directory."},
    {"--expose-coverage-mod", "show the optional Coverage Capture mod.", NULL},
    {"--coverage-capture=on|off", "override capture for this run.", NULL},
    {"--paused", "start paused.", NULL},
    {"--script <path>", "run an input script.", NULL},
    {"--framedump <dir>", "write frames to this directory.", NULL},
    {"--resume-state <path>", "load this save state before the first frame,",
     "then delete it (the in-game launcher's restart)."},
    {"--help, -h", "this message.", NULL},
};

void desktop_print_usage(const char *program, const char *extra)
{
    fprintf(stderr, "usage: %s [options] [<rom>]\n\n", program && program[0] ? program : "<game>");
    for (size_t i = 0; i < sizeof k_usage_rows / sizeof k_usage_rows[0]; i++) {
        const char *opt = k_usage_rows[i].option;
        /* Text starts at column 24, two spaces plus a 22-wide field, which the second line
           matches. The 25-character coverage-capture option would fill the field and touch its
           text, so it gets one space instead. */
        if (strlen(opt) >= 22)
            fprintf(stderr, "  %s %s\n", opt, k_usage_rows[i].line1);
        else
            fprintf(stderr, "  %-22s%s\n", opt, k_usage_rows[i].line1);
        if (k_usage_rows[i].line2)
            fprintf(stderr, "%24s%s\n", "", k_usage_rows[i].line2);
    }
    if (extra && extra[0])
        fputs(extra, stderr);
}

static const char *program_name(int argc, char **argv)
{
    return (argc >= 1 && argv && argv[0]) ? argv[0] : "<game>";
}

/* Makes *path absolute into buf when possible; else keeps the text. */
static void anchor_path(const char **path, char *buf)
{
    /* On success the option points into buf, so buf must live as long as the option is used. */
    if (*path && desktop_absolute_path(*path, buf, DESKTOP_PATH_MAX))
        *path = buf;
}

int desktop_parse_args(int *argc, char **argv, DesktopOptions *opts)
{
    memset(opts, 0, sizeof *opts);
    /* -1 means the option was not given, which 0 could not express because it stands for off. */
    opts->coverage_capture = -1;
    int n = argc ? *argc : 0;
    const char *program = program_name(n, argv);
    const char *positional = NULL;
    /* Counts the arguments kept so far, with the program name staying first. It never passes i, so
       moving entries down cannot overwrite one not yet read. */
    int kept = n >= 1 ? 1 : 0;

    for (int i = 1; i < n; i++) {
        const char *a = argv[i];
        if (!a) {
            continue;
        }
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            opts->help = 1;
            continue;
        }
        if (strcmp(a, "--no-launcher") == 0) {
            opts->no_launcher = 1;
            continue;
        }
        if (strcmp(a, "--launcher") == 0) {
            opts->launcher = 1;
            continue;
        }
        if (strcmp(a, "--paused") == 0) {
            opts->paused = 1;
            continue;
        }
        if (strcmp(a, "--expose-coverage-mod") == 0) {
            opts->expose_coverage_mod = 1;
            continue;
        }
        /* The 19 characters include the equals sign, so the bare option without a value does not
           match and stays in argv as unknown. */
        if (strncmp(a, "--coverage-capture=", 19) == 0) {
            const char *v = a + 19;
            if (strcmp(v, "on") == 0) {
                opts->coverage_capture = 1;
            } else if (strcmp(v, "off") == 0) {
                opts->coverage_capture = 0;
            } else {
                fputs("--coverage-capture requires on or off\n", stderr);
                return 0;
            }
            continue;
        }
        const char **target = NULL;
        if (strcmp(a, "--rom") == 0)
            target = &opts->rom_path;
        else if (strcmp(a, "--config") == 0)
            target = &opts->config_path;
        else if (strcmp(a, "--script") == 0)
            target = &opts->script_path;
        else if (strcmp(a, "--framedump") == 0)
            target = &opts->framedump_dir;
        else if (strcmp(a, "--resume-state") == 0)
            target = &opts->resume_state_path;
        if (target) {
            /* The next argument is taken whatever it looks like, so "--rom --paused" gives a path
               of "--paused". A repeated option keeps the last path. After a return of 0 here, argv
               may be partly compacted while *argc still has the old count, so the caller should
               not go on with them. */
            if (i + 1 >= n || !argv[i + 1]) {
                fprintf(stderr, "%s requires a path\n\n", a);
                desktop_print_usage(program, NULL);
                return 0;
            }
            *target = argv[++i];
            continue;
        }
        /* Unknown options, empty strings and any plain word after the first stay for the caller.
           From "prog game.sfc extra --foo", game.sfc becomes the ROM and argv is left as prog,
           extra, --foo with a count of 3. */
        if (a[0] == '-' || a[0] == '\0' || positional) {
            argv[kept++] = argv[i];
            continue;
        }
        positional = a;
    }
    /* At most this writes argv[n], so the array needs room for the usual terminating null. */
    if (argv && kept < n + 1)
        argv[kept] = NULL;
    if (argc)
        *argc = kept;
    /* Help skips the conflict check and the path work, so the caller must look at opts->help
       before using anything else. Errors found inside the loop still win over it. */
    if (opts->help)
        return 1;
    if (opts->launcher && opts->no_launcher) {
        fputs("--launcher and --no-launcher are mutually exclusive\n\n", stderr);
        desktop_print_usage(program, NULL);
        return 0;
    }
    if (opts->rom_path && positional) {
        /* The flag wins whatever the order, and the note appears only when the two texts differ as
           typed, before either is made absolute. */
        if (strcmp(opts->rom_path, positional) != 0)
            fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", opts->rom_path, positional);
    } else if (positional) {
        opts->rom_path = positional;
    }
    /* From here the path fields may point into buffers inside *opts, so a plain copy of the struct
       would still refer to the original. */
    anchor_path(&opts->rom_path, opts->rom_buf);
    anchor_path(&opts->config_path, opts->config_buf);
    anchor_path(&opts->script_path, opts->script_buf);
    anchor_path(&opts->framedump_dir, opts->framedump_buf);
    anchor_path(&opts->resume_state_path, opts->resume_buf);
    recomp_coverage_configure(opts->expose_coverage_mod, -1, opts->coverage_capture);
    return 1;
}

int desktop_check_args(int argc, char **argv, const char *program, const char *extra)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        /* Only a dash followed by something counts as an option; a lone "-", an empty string and
           leftover plain words pass. */
        if (a && a[0] == '-' && a[1] != '\0') {
            fprintf(stderr, "unknown option: %s\n\n", a);
            desktop_print_usage(program ? program : program_name(argc, argv), extra);
            return 0;
        }
    }
    return 1;
}
