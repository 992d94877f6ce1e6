// Small path and file helpers shared by the launcher's tool and build code.
#pragma once

#include <cstddef>
#include <string>

namespace pvs_path {

// folder + "/" + name, without doubling a separator the folder ends with;
// name alone when the folder is empty.
std::string join(const std::string &folder, const std::string &name);
// True for an existing regular file (links followed); false for "".
bool is_file(const std::string &path);
// The first `limit` bytes of a file (fewer when it is shorter; "" when it
// cannot be read).
std::string read_head(const std::string &path, size_t limit);

} // namespace pvs_path
