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

// A file one of the two includes ("!include name", named relative to the
// including file) that is neither of them, read once however often it is
// included.
struct Included {
    std::string path;  // as the game joins it
    std::string key;   // its canonical path (the path itself when it has none)
    ini_lines::File file;
    bool changed = false;
};

// Each file is here once, however it is reached (by its name, through an
// include, a link or another spelling of its path): a change and the write
// of it go to that one copy.
struct Files {
    std::string paths[2];       // the config file, then config.local.ini
    std::string keys[2];        // their canonical paths
    ini_lines::File files[2];
    bool changed[2] = {false, false};
    // config.local.ini is the config file itself (--config names it): the
    // game reads that file twice, and file 1 stands for file 0 (files[1]
    // holds no lines and is never written).
    bool local_is_config = false;
    // Every other file the two include, followed as the game follows
    // includes: at most 10 deep, at most 100 per file read, a file being
    // read never again inside itself. A file number (Place::file) 2 + k is
    // included[k]; an include of the config file or config.local.ini is
    // file 0 or 1.
    std::vector<Included> included;
    // The file write() could not write, when it failed.
    std::string failed;
};

// The path, lines and changed flag of file number i (0 the config file, 1
// config.local.ini, 2 + k included[k]).
const std::string &path_of(const Files &files, int i);
ini_lines::File &file_of(Files &files, int i);
const ini_lines::File &file_of(const Files &files, int i);
int file_count(const Files &files);
// Whether a change waits to be written in any of the files.
bool any_changed(const Files &files);

// Reads the config file (null or empty: "config.ini") and config.local.ini.
// Nothing is said about lines that cannot be read: the game said so when it
// read them. A file that is there but cannot be read (unreadable(): no
// permission, a folder or FIFO at its name, far too large) keeps both files
// from being written: without its lines the line in effect of a key is not
// known.
Files read(const char *config_path);
// The first file (by number, included files too) that is there but was not
// read whole, -1 when every one was; the reason is its refusal (empty when a
// read failed part way).
int unreadable(const Files &files);
// "<path> <reason>; ..." for that file, as writers tell the user why
// nothing was written ("" when both were read).
std::string unreadable_text(const Files &files);

// The line in effect of a setting: the last entry, over both files, of any
// of its names whose value the game takes (a line the game refuses with
// "Can't parse" changes nothing, so it is not the one in effect).
struct Place {
    int file = -1;  // 0 the config file, 1 config.local.ini, 2 + k an included file, -1 no line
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
// file that was not read whole is never changed. A value the game would
// not read back as itself (a line feed, a "#" or a " ;" in it:
// ini_lines::reads_back) is refused: nothing changes and set() returns
// false. With whole, a value read as written (ini_lines::Parsed::written)
// replaces the line's whole value (only a line feed is refused then).
bool set(Files &files, const std::vector<Name> &names, const std::string &value,
         ini_lines::Missing missing = ini_lines::Missing::AfterBody, bool whole = false);
// Removes every entry line of the names from both files.
void erase(Files &files, const std::vector<Name> &names);
// Writes each changed file (through ini_lines::write: a temporary file
// renamed over it, links kept). When a changed file is one the user made
// read-only, nothing at all is written (a warning names it). False, with
// the file in failed, when a changed file was not written.
bool write(Files &files);

// The whole setting of one name.
inline std::vector<Name> named(const std::string &section, const std::string &key) { return {{section, key}}; }
// Every name the game reads the setting of section/key under, that one
// first: [Graphics] LinearFiltering, FrameBlend, VSync and Renderer and
// [General] RunAhead are also read in [Video] and [Emulation] (as
// LinearFilter, FrameBlend, Vsync, Renderer, RunAhead). Every writer of
// config.ini looks a setting up by these, so the line it changes is the
// line in effect whichever spelling the user wrote.
std::vector<Name> setting_names(const std::string &section, const std::string &key);

} // namespace config_files
