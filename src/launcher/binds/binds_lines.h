// Text helpers shared by the binding-file readers and writers (C++ only).
// The files themselves are read and changed through host/config/ini_lines.h.
#ifndef ORVANE_LAUNCHER_BINDS_LINES_H
#define ORVANE_LAUNCHER_BINDS_LINES_H

#include "host/config/ini_lines.h"

#include <cstddef>
#include <string>

namespace pvsbinds {

using ini_lines::cut;
using ini_lines::lower;

// Leading and trailing white space (blanks, tabs, CR, LF, VT, FF) cut.
std::string trim_space(const std::string &s);
// Text without line ends: the bytes of a value read from a file, written
// back as they were.
std::string one_line(const std::string &s);
// Text without control characters, so a name never breaks a line.
std::string printable(const std::string &s);
// SDL's scancode name, or "None" for 0 and codes SDL has no name for.
std::string scancode_name(int code);

} // namespace pvsbinds

#endif
