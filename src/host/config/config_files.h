// config.ini and config.local.ini as one set of settings, for every program
// that reads or edits them (the game's rewrite, the launcher's export and
// its binding pages).
//
// The game reads config.ini (or the --config file) and then
// config.local.ini from the working folder, under the line rules of
// ini_lines::kConfigIni; the last line of a key counts, over every copy of
// its section and over both files. That line is the key's "line in effect":
// it is what the launcher shows, and a change goes to that line, in the file
// that holds it. A key no line sets yet is added to config.ini; a key that
// only config.local.ini sets is never written into config.ini.
//
// How to use it: read() the pair, look a key up (in_effect, value), change
// it (set, erase), then write() what changed.
#pragma once

#include "host/config/ini_lines.h"

#include <string>
#include <vector>

namespace config_files {

// One name a setting may be written under: "[Graphics] VSync", or its
// older spelling "[Video] Vsync". Names compare ignoring ASCII case.
struct Name {
    std::string section;
    std::string key;
};

struct Files {
    std::string paths[2];       // the config file, then config.local.ini
    ini_lines::File files[2];
    bool changed[2] = {false, false};
};

// Reads the config file (null or empty: "config.ini") and config.local.ini
// (when it is a file, as the game reads it). Nothing is said about lines
// that cannot be read: the game said so when it read them.
Files read(const char *config_path);

// The line in effect of a setting: the last entry, over both files, of any
// of its names whose value the game takes (a line the game refuses with
// "Can't parse" changes nothing, so it is not the one in effect).
struct Place {
    int file = -1;  // 0 the config file, 1 config.local.ini, -1 no line
    size_t line = 0;
    ini_lines::Parsed entry;
};
Place in_effect(const Files &files, const std::vector<Name> &names);
// Its value; false (and value untouched) when no line sets it.
bool value(const Files &files, const std::vector<Name> &names, std::string &value);

// Sets the setting to value: the line in effect gets the new value (its
// key's spelling, the blanks around "=", an inline comment and the line end
// stay), in the file that holds it; without one, "key = value" of the first
// name is added to the config file's section as missing says (AfterBody:
// after the body of its first copy; a missing section goes at the end). A
// file that was not read whole is never changed. The value is made one line
// that reads back as itself (ini_lines::writable); with whole, a value read
// as written (ini_lines::Parsed::written) replaces the line's whole value.
void set(Files &files, const std::vector<Name> &names, const std::string &value,
         ini_lines::Missing missing = ini_lines::Missing::AfterBody, bool whole = false);
// Removes every entry line of the names from both files.
void erase(Files &files, const std::vector<Name> &names);
// Writes each changed file (through ini_lines::write: a temporary file
// renamed over it, links kept, read-only files left with a warning). False
// when a changed file was not written.
bool write(Files &files);

// The whole setting of one name.
inline std::vector<Name> named(const std::string &section, const std::string &key) { return {{section, key}}; }

} // namespace config_files
