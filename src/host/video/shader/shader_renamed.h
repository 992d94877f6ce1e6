// The shader files this build ships in assets/shaders, and those that
// earlier builds shipped there and this one does not. Each single-pass
// shader used to come twice, as its ".glsl" file and as a one-pass ".glslp"
// preset naming it, and the launcher listed both under one name; only the
// ".glsl" files are shipped now. config.ini files written by an earlier
// launcher may still name the ".glslp": the game and the launcher take it to
// mean the file that replaced it, in the same folder, while it is gone.
// CMakeLists.txt removes these files from a build folder that still has
// them; an install a new build was copied over may still have them.
#pragma once

#include <cstring>

// Whether `file_name` (a file name alone, no folder) is one of the files
// this build ships in assets/shaders (the source tree's assets/shaders; a
// test keeps the two lists alike). Where a folder holds another file of the
// same display name, the launcher lists the shipped one.
inline bool shader_shipped_file(const char *file_name)
{
    static const char *const kShipped[] = {"history_blend.glsl", "invert.glsl", "passthrough.glsl",
                                           "scale2x_linear.glslp"};
    if (!file_name)
        return false;
    for (const char *shipped : kShipped)
        if (std::strcmp(file_name, shipped) == 0)
            return true;
    return false;
}

// The file name that replaced `file_name` (a file name alone, no folder),
// or null when `file_name` is not a retired shipped file.
inline const char *shader_renamed_file(const char *file_name)
{
    static const char *const kRenamed[][2] = {
        {"history_blend.glslp", "history_blend.glsl"},
        {"invert.glslp", "invert.glsl"},
        {"passthrough.glslp", "passthrough.glsl"},
    };
    if (!file_name)
        return nullptr;
    for (const auto &r : kRenamed)
        if (std::strcmp(file_name, r[0]) == 0)
            return r[1];
    return nullptr;
}
