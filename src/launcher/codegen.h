/* Code generation for the setup build: the project tree, the hooks the
 * launcher's setup offers, the outside generator run with its progress lines
 * and rebuild log, the deferred rebuild script and the relaunch after it.
 * Diagnostic lines go to standard error, each beginning "orvane-codegen: ". */
#ifndef ORVANE_LAUNCHER_CODEGEN_H
#define ORVANE_LAUNCHER_CODEGEN_H

#include <stdbool.h>
#include <stdint.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct GameDescriptor;

/* What the title tells code generation. Every text is optional: null or
 * empty takes the default, except the functions header, where an empty
 * text leaves the option out. Build target and executable name are
 * required. */
typedef struct CodegenProject {
    const char *display_name;       /* "Game" */
    const char *root_variable;      /* "ORVANE_PROJECT_ROOT" */
    const char *build_dir_variable; /* "ORVANE_BUILD_DIR" */
    const char *force_setup_variable; /* "ORVANE_FORCE_SETUP" */
    const char *generator_script;   /* "orvane/orvane_cli.py", below the root */
    const char *project_marker;     /* "recomp/bank00.cfg", below the root */
    const char *cfg_dir;            /* "recomp" */
    const char *out_dir;            /* "src/gen" */
    const char *funcs_header;       /* "recomp/funcs.h" */
    const char *generated_marker;   /* "src/gen/dispatch_v2.c" */
    const char *build_dir;          /* "build", below the root */
    const char *build_target;
    const char *exe_name;           /* the rebuilt executable is build folder + this */
    const char *expected_crc32;
    const char *expected_sha256;
    int32_t cfg_roots;              /* adds --cfg-roots */
    const char *rebuild_help;
    const char *generate_only_help;
} CodegenProject;

/* Fills the descriptor for the running title and installs the hooks; does
 * nothing without a host configuration or the executable's name. */
void codegen_setup(LauncherHostConfig *host_config, const struct GameDescriptor *title);
void codegen_install_hooks(LauncherHostConfig *host_config, const CodegenProject *project);

bool codegen_find_project_root(char *out, int size);
bool codegen_is_project_root(const char *folder);

/* The generate callback of the setup's prepare step (job thread). */
int codegen_generate(const char *rom_path, char *out, int out_size, char *message, int message_size,
                     LauncherProgressFn progress, void *job);
/* Runs the generator; lock_fd (or -1) is the generation lock's descriptor,
 * handed to the generator so that the lock lives as long as it does. */
bool codegen_run_generator(const char *rom_path, int lock_fd, LauncherProgressFn progress, void *job,
                           char *message, int message_size);
void codegen_progress_line(const char *line, LauncherProgressFn progress, void *job);
void codegen_log_line(const char *line);
void codegen_failure_text(char *buffer, int size, const char *what, int exit_code);

/* Starts the rebuilt game instead of this setup build when it is the newer
 * one; may end the process. */
void codegen_setup_handoff(void);

/* The rebuild callback: writes the deferred rebuild script (job thread). */
int codegen_rebuild(const char *input, char *out, int out_size, char *message, int message_size,
                    LauncherProgressFn progress, void *job);
bool codegen_write_rebuild_script(char *message, int size);

/* Paths the installed hooks use; empty when no project was found. */
const char *codegen_project_root(void);
const char *codegen_build_folder(void);
const char *codegen_rebuilt_exe(void);
const char *codegen_log_path(void);
/* True while the rebuild job's script waits to be started. */
bool codegen_deferred_rebuild(void);
void codegen_set_deferred_rebuild(bool on);

#ifdef __cplusplus
}
#endif
#endif
