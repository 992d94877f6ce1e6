// The launcher's small INI files edited in place (update.ini): the file as
// a list of lines, a setter that changes one key of one section and keeps
// every other line, and a safe write back (temporary file, then rename). A
// line no reader can take (host/config/ini_lines.h) is never replaced.
// config.ini is edited through host/config/config_files.h, under the rules
// the game reads it by.
#pragma once

#include <string>
#include <vector>

namespace pvs_ini {

// Reads the file byte for byte as lines: split at LF, one CR before the LF
// cut, the text after the last LF a line only when it is not empty. A
// missing file gives an empty list; false when the file exists but cannot
// be read whole (it must then not be rewritten).
bool read_lines(const std::string &path, std::vector<std::string> &lines);

// Sets "key = value" in [section]: replaces the key's first line in the body
// of the section's first copy, else a commented-out line of the key, else
// inserts the line after the body's last non-blank line; a missing section
// is appended.
void set(std::vector<std::string> &lines, const std::string &section, const std::string &key,
         const std::string &value);

// Removes every "key = ..." line of every copy of [section].
void erase(std::vector<std::string> &lines, const std::string &section, const std::string &key);

// Writes every line followed by LF as host/config/ini_lines.h's write does
// (links kept, read-only files left). False when nothing was written.
bool write_lines(const std::string &path, const std::vector<std::string> &lines);

} // namespace pvs_ini
