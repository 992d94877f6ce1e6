// Line helpers shared by the binding-file readers and writers (C++ only).
#ifndef ORVANE_LAUNCHER_BINDS_LINES_H
#define ORVANE_LAUNCHER_BINDS_LINES_H

#include <cstddef>
#include <string>
#include <vector>

namespace pvsbinds {

// The file cut as a reader with a fixed line buffer sees it: each piece is
// at most `piece` bytes and ends after its line feed, so the rest of a longer
// line comes as a piece of its own. opened tells whether the file was read.
std::vector<std::string> read_pieces(const char *path, size_t piece, bool *opened);
// The file split at line feeds, one CR before each LF cut; a last segment
// that is empty after the final LF is no line. Empty when missing.
std::vector<std::string> read_lines(const char *path, bool *opened = nullptr);
// Writes every line followed by LF, replacing the file safely. true on
// success; on failure the file is left as it was.
bool write_lines(const char *path, const std::vector<std::string> &lines);
bool write_text(const char *path, const std::string &text);

bool is_blank(char c);
bool is_space(char c);
// Leading blanks and tabs skipped.
std::string skip_blanks(const std::string &s);
// Leading and trailing white space (blanks, tabs, CR, LF, VT, FF) cut.
std::string trim_space(const std::string &s);
std::string trim_right_space(const std::string &s);
std::string lower(std::string s);
std::string cut(std::string s, size_t max);
// Text without control characters, so a name never breaks a line.
std::string printable(const std::string &s);
// The line, after leading blanks and tabs, is key, optional blanks or tabs
// and "=" (key compared exactly).
bool line_sets_key(const std::string &line, const std::string &key);
// SDL's scancode name, or "None" for 0 and codes SDL has no name for.
std::string scancode_name(int code);

} // namespace pvsbinds

#endif
