// Settings and binding files as lines, read the same way by every reader and
// every writer of one format: the host's config.ini and keybinds.ini readers,
// the launcher's config.ini setters and the binding files of every console.
//
// How to use it: pick the file's Format (one constant per format, shared by
// its reader and its writer), read() the file, then either walk its entries
// (for_each_entry, entry_line) or change it (set) and write() it back.
//
// What holds for every format:
// - A line is cut at its line feed over the whole size of the file (one
//   carriage return before the line feed is dropped), so a NUL byte costs
//   nothing but its own line.
// - A line a reader cannot take (a NUL byte, a carriage return inside it,
//   more bytes than the format allows) is unreadable: readers skip it and
//   warn about it, writers keep it byte for byte and never replace it.
// - Names of sections and keys compare exactly or ignoring ASCII case, as
//   the format says; a reader and its writer therefore agree on which header
//   opens a section and which line sets a key.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ini_lines {

// What is cut from both ends of a line before it is looked at.
enum class Trim {
    Blanks,   // leading blanks and tabs; trailing blanks, tabs, CR and LF
    Space,    // white space (blank, tab, CR, LF, VT, FF) at both ends
    LineEnd,  // trailing CR and LF only
};

// The line rules of one file format.
struct Format {
    size_t max_length;       // longest line readers take (bytes before its LF); 0: any length
    Trim trim;
    bool hash_anywhere;      // "#" opens a comment anywhere in a line; else only at the line's start
    bool semicolon_comment;  // a line starting with ";" is a comment
    bool closed_header;      // a header is "[name]" and nothing after it; else the name runs to the first "]"
    bool nocase_sections;    // section names compare ignoring ASCII case
    bool nocase_keys;        // keys compare ignoring ASCII case
    // What a "[" line without its "]" does. Set: it changes nothing: readers
    // stay in the section before it, and writers never take it for the
    // section they look for (it still ends the body of the section above
    // it, so a key written there comes before anything a reader would read
    // after it). Clear: it opens a section like any header; with
    // closed_header (config.ini) that is no section at all, so readers skip
    // the lines under it up to the next header and writers never write
    // there; without, its name runs to the end of the line.
    bool unclosed_keeps_section;
    // Inside a line, a ";" that follows a blank or tab starts a comment,
    // except as the first character of a value ("Pause = ;" binds ";").
    bool semicolon_inline = false;
    // Blanks and tabs around a header's name are not part of it ("[ Sound ]"
    // is [Sound]).
    bool spaced_header = false;
    // A rewrite keeps each line's end as it was (CRLF stays CRLF, a last line
    // without a line feed stays without), gives a new line the file's line
    // end. (A UTF-8 byte-order mark at the start of a file is never part of
    // its first line, in every format, and join(File) writes it back.)
    bool keep_line_ends = false;
    // The last entry of a key counts, over every copy of its section, and a
    // writer changes that line; else the first one does.
    bool last_wins = false;
};

// config.ini and config.local.ini, for every program that reads or edits
// them: "#" starts a comment anywhere in a line, ";" at the start of a line
// or after a blank or tab (but not as a value's first character), header
// names ignore the blanks around them, names compare ignoring ASCII case,
// the last entry of a key counts, and a rewrite keeps line ends and a BOM.
extern const Format kConfigIni;
// The SNES keybinds.ini (host and launcher): lines of at most 255 bytes,
// "#" and ";" comment lines, exact section names, keys in any case.
extern const Format kKeybindsIni;

struct Line {
    std::string text;               // without its LF and one CR before it
    const char *refusal = nullptr;  // why readers skip the line; null when they take it
    bool cr = false;                // a CR stood before its LF
    bool lf = true;                 // it ended with an LF (only a file's last line may not)
};

enum class Kind { Unreadable, Blank, Comment, Header, Entry, Other };

struct Parsed {
    Kind kind = Kind::Blank;
    bool closed = false;  // Header: it has its "]"
    bool named = false;   // Header: it names a section (else it selects none)
    std::string name;     // Header: the section name; Entry: the key
    std::string value;    // Entry: the value
    std::string written;  // Entry: the value as written, no comment cut (config.ini)
};

struct File {
    std::vector<Line> lines;
    bool exists = false;   // the file could be opened
    bool complete = true;  // it was read whole; a file read only in part must not be rewritten
    bool bom = false;      // it began with a UTF-8 byte-order mark (taken off its first line)
    // Why a file that is there was not read at all, said after "the file":
    // "cannot be read (Permission denied)", "is a folder, ...", "is a FIFO,
    // ...", "holds N bytes, far more than a settings file holds ...". It then
    // has no lines, is not complete and is never rewritten.
    std::string refusal;
};

// The largest file read(): settings and binding files are a few kilobytes,
// so a file past this is not one, and reading it whole would take minutes.
constexpr size_t kMaxFileBytes = size_t(1) << 20;

// Reads path whole and cuts it into lines; a missing file gives no lines
// (and is complete), a file that cannot be opened or is no regular file, or
// one larger than kMaxFileBytes (its size is all that is looked at), is not
// read and says why in refusal.
File read(const char *path, const Format &format);
// The refusal of a path plat_open_regular refused (why, errno).
std::string open_refusal(int why, int err);
// The lines of text (already in memory) under the format's rules.
std::vector<Line> split(const std::string &text, const Format &format);
// A whole file's text (already in memory) as read() cuts it: a BOM taken
// off (and noted in bom), then split.
File from_text(std::string text, const Format &format);
// Why readers of the format skip a line of len bytes; null when they take it.
const char *refusal(const char *text, size_t len, const Format &format);
// What a reader makes of one line.
Parsed parse(const Line &line, const Format &format);
// The line's text as readers see it: comment cut and ends trimmed by the
// format's rules (empty for an unreadable line).
std::string content(const std::string &text, const Format &format);
bool same_section(const std::string &a, const std::string &b, const Format &format);
bool same_key(const std::string &a, const std::string &b, const Format &format);
// ASCII case folded, other bytes as they are.
std::string lower(std::string s);
// At most max bytes of s, cut before a UTF-8 character that would not fit
// whole (a line or name cut to its limit stays valid text).
std::string cut(std::string s, size_t max);
// Both ends cut as the trim rule says.
std::string trimmed(const std::string &s, Trim trim);

// Prints "<path>:<n>: Line holds <why>; ignored and kept as it is" on
// standard error for each unreadable line (and the refusal of a file too
// large to read). With once set, a line already
// reported (same file, number and bytes) is not reported again, so readers
// that run on every change do not repeat themselves.
void warn_unreadable(const char *path, const File &file, bool once);
// What a user is told about one unreadable line (1-based number n), or
// about a file not read (n = 0): "line <n>: <why>; ...".
std::string unreadable_note(const File &file, size_t n);

// Calls fn for every entry line in file order with the section it is under:
// "" before the first header, null under a header that names no section.
// fn returns false to stop.
void for_each_entry(const File &file, const Format &format,
                    const std::function<bool(const std::string *section, const Parsed &entry)> &fn);
// The index in lines of the entry of key in the section that readers take
// (every copy of the section, in file order): the last one for formats
// where the last wins, else the first. Its writer changes that same line.
// False when there is none.
bool entry_line(const std::vector<Line> &lines, const Format &format, const std::string &section,
                const std::string &key, size_t &at);

// How set() treats a key it does not find as an entry.
enum class Missing {
    AfterBody,        // insert after the section body's last non-blank line
    AfterComment,     // first replace a commented-out "# key = ..." of the body, else AfterBody
    AtEnd,            // append at the end of the file
};

// Sets text as the line of key in section (null: the file has no sections,
// the whole file is the body). The line readers take is replaced: for
// formats where the last wins, the one entry_line() finds; for the others, the
// key's first line in the body of the section's first copy, as their
// writers always did. Any other copy of the key is never changed. Without
// one, the first header naming the section holds the body, up to the next
// header, and the line goes where missing says. A missing section is appended,
// after an empty line when the file does not end with one. Unreadable
// lines are never replaced and never taken for headers. A replaced line
// keeps its line end; a new one gets the file's (keep_line_ends).
void set(std::vector<Line> &lines, const Format &format, const char *section, const std::string &key,
         const std::string &text, Missing missing);
// Adds text as a line of key in section, as set() does when no line sets
// key (without looking for one: a line readers refuse stays as it is).
void add(std::vector<Line> &lines, const Format &format, const char *section, const std::string &key,
         const std::string &text, Missing missing);
// The line in place of an entry line, with value in place of its value: the
// key as written, the blanks around "=", the blanks before an inline comment
// and the comment itself, and the line end are kept. With whole, the value
// runs to the end of the line, comment characters and all (a value read as
// written, such as a controller's name that may hold a "#"), and value is
// written as it is (one line).
Line with_value(const Line &line, const Format &format, const std::string &value, bool whole = false);
// A value as readers of the format will read it back: one line (anything
// from a CR or LF on is dropped), nothing from where a comment would start,
// no blanks around it.
std::string writable(const std::string &value, const Format &format);
// Whether value, blanks around it aside, reads back as itself: one line,
// nothing a reader takes for a comment ("#" anywhere, or a ";" after a blank
// in config.ini). Writers refuse a value that does not, rather than write
// it cut (a shader file "night ;mode #2.glsl" would come back as "night").
bool reads_back(const std::string &value, const Format &format);
// What a user is told about such a value.
extern const char kUnreadableValue[];
// Inserts a new line of text at index at (a line before it without its LF
// gets one); the line end is the file's (keep_line_ends).
void insert(std::vector<Line> &lines, const Format &format, size_t at, const std::string &text);

// Removes every entry line of key from every copy of section (readers then
// find no value for it); unreadable lines are never removed.
void erase(std::vector<Line> &lines, const Format &format, const char *section, const std::string &key);

// The lines, each followed by LF.
std::string join(const std::vector<Line> &lines);
// The file as the format writes it: the BOM it had, then with
// keep_line_ends each line's own end; else as join().
std::string join(const File &file, const Format &format);
// Writes the lines through a temporary file renamed over path, or over the
// file a link at path leads to (the file keeps its permissions). A file the
// user made read-only is left as it is, with a warning on standard error.
// False when nothing was written.
bool write(const char *path, const std::vector<Line> &lines);
bool write(const char *path, const File &file, const Format &format);
bool write_text(const char *path, const std::string &text);

} // namespace ini_lines
