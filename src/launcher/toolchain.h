/* The portable build toolchain ("cmake-clang-v1" pack): finding it beside the
 * program, the project or in the per-user cache, putting it into the
 * environment, resolving cmake, Python and a C compiler, downloading,
 * checking and unpacking it, and the update check. The three host callbacks
 * are codegen_toolchain_present, codegen_toolchain_install and
 * codegen_toolchain_update_check. */
#ifndef ORVANE_LAUNCHER_TOOLCHAIN_H
#define ORVANE_LAUNCHER_TOOLCHAIN_H

#include <stdbool.h>

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CODEGEN_PATH_MAX 1400
#define CODEGEN_CACHE_MAX 6

/* Where packs are published: the release service's API address (ending in
 * "/"), the pack repository ("owner/name") and the asset name of this
 * system's archive. */
typedef struct CodegenToolchainSource {
    const char *api_address;
    const char *repository;
    const char *asset_name;
} CodegenToolchainSource;

/* The release source in force (the build's values unless replaced). */
const CodegenToolchainSource *codegen_toolchain_source(void);
/* Replaces the release source; null restores the build's values. The texts
 * must outlive their use. */
void codegen_toolchain_set_source(const CodegenToolchainSource *source);

bool codegen_toolchain_find(char *out, int size);
bool codegen_pack_search(const char *folder, char *out, int size);
bool codegen_pack_valid(const char *folder);
bool codegen_pack_tool(const char *folder, const char *tool, char *out, int size);
int codegen_toolchain_cache_dir(char (*list)[CODEGEN_PATH_MAX], int maximum);
bool codegen_cache_dir_ensure(char *out, int size);
void codegen_toolchain_activate(void);
void codegen_path_prepend(const char *folder);
bool codegen_tools_resolve(char *message, int size);
int codegen_toolchain_present(void);
/* The download and the unpacking take the job record they run for (null:
 * none): when that job is cancelled, the tool is stopped, what it wrote is
 * removed and the message is "Cancelled.". The pack is unpacked into
 * ".<name>.partial" beside dest and replaces dest only when whole and
 * checked. */
bool codegen_download(const char *url, const char *dest, char *message, int size, void *job);
bool codegen_unzip_pack(const char *zip, const char *dest, char *message, int size, void *job);
/* Runs argv (argv[0] a path) in the current folder, in a process group of
 * its own, and waits; false only when it could not start. The exit code is
 * 1 when it cannot be read, CODEGEN_RUN_CANCELLED when job (may be null) was
 * cancelled and the group stopped. */
#define CODEGEN_RUN_CANCELLED (-3)
bool codegen_run_wait(const char *const *argv, int *exit_code, void *job);
int codegen_toolchain_install(int mode, const char *zip_path, char *message, int message_size,
                              LauncherProgressFn progress, void *job);
int codegen_toolchain_update_check(char *installed, int installed_size, char *latest, int latest_size);
bool codegen_json_string(const char *json, const char *key, char *out, int size);
bool codegen_path_join(char *out, int size, const char *folder, const char *name);
void codegen_mkdirs(const char *path);

/* The tool paths of the last successful resolve (empty before). */
const char *codegen_cmake_path(void);
const char *codegen_python_path(void);
/* True when installed is older than latest (one leading "v" skipped). */
bool codegen_version_newer(const char *installed, const char *latest);

#ifdef __cplusplus
}
#endif
#endif
