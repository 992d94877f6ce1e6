/* Paths around the executable's own location, shared by the host and the
 * launcher core, and the working-directory anchor. */
#ifndef ORVANE_PLATFORM_EXE_PATHS_H
#define ORVANE_PLATFORM_EXE_PATHS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Full path of the running executable; true when it fit (length > 0 and < size). */
int desktop_module_path(char *buf, size_t size);
/* The executable's folder with its trailing separator, "./" when unknown.
 * Returns the formatted length. */
int desktop_exe_dir(char *buf, size_t size);
/* Absolute form of a path relative to the current directory. */
int desktop_absolute_path(const char *path, char *out, size_t size);
/* Executable file name without folder and without a final ".exe". */
int desktop_exe_base_name(char *buf, size_t size);
/* Executable folder immediately followed by name; false when the folder is
 * relative ("." or "./...") or the text does not fit. */
int desktop_exe_relative_path(const char *name, char *out, size_t size);
/* Makes the executable's folder the working directory when it is writable. */
int desktop_anchor_to_exe_dir(void);

/* Test seam: when set, used instead of the real executable path. */
void desktop_set_module_path_override(const char *path);

#ifdef __cplusplus
}
#endif
#endif
