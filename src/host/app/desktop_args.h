/* Command line of the desktop host. */
#ifndef ORVANE_HOST_APP_DESKTOP_ARGS_H
#define ORVANE_HOST_APP_DESKTOP_ARGS_H

#ifdef __cplusplus
extern "C" {
#endif

#define DESKTOP_PATH_MAX 1024

typedef struct DesktopOptions {
    const char *rom_path;
    const char *config_path;
    const char *script_path;
    const char *framedump_dir;
    const char *resume_state_path;
    int paused;
    int launcher;
    int no_launcher;
    int expose_coverage_mod;
    int coverage_capture; /* -1 not given, 0 off, 1 on */
    int help;
    char rom_buf[DESKTOP_PATH_MAX];
    char config_buf[DESKTOP_PATH_MAX];
    char script_buf[DESKTOP_PATH_MAX];
    char framedump_buf[DESKTOP_PATH_MAX];
    char resume_buf[DESKTOP_PATH_MAX];
} DesktopOptions;

/* Fills opts from the arguments; kept arguments are compacted in place and
 * argc updated. False after printing why. */
int desktop_parse_args(int *argc, char **argv, DesktopOptions *opts);
/* False (after the usage text) when an unknown option remains. */
int desktop_check_args(int argc, char **argv, const char *program, const char *extra);
void desktop_print_usage(const char *program, const char *extra);

#ifdef __cplusplus
}
#endif
#endif
