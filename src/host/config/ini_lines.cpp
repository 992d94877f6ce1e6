// Settings and binding files as lines: one reader and one setter for every
// format, so a file's reader and its writer cannot disagree.
#include "host/config/ini_lines.h"

#include "host/config/config_text.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>

namespace ini_lines {

// The values are given by position, so they must follow the order of Format's members. Members the
// shorter list leaves out take their defaults.
const Format kConfigIni = {0, Trim::Blanks, true, true, true, true, true, false, true, true, true, true};
const Format kKeybindsIni = {255, Trim::Space, false, true, false, false, true, false};

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
bool space(char c) { return std::isspace((unsigned char)c) != 0; }

// Only ASCII letters fold, whatever the locale, so the bytes of UTF-8 names must match exactly.
char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equal(const std::string &a, const std::string &b, bool nocase)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (nocase ? fold(a[i]) != fold(b[i]) : a[i] != b[i])
            return false;
    return true;
}

// Whether the format trims c from the start or the end of a line (and of a
// key or value inside it).
bool trims_leading(char c, Trim t)
{
    switch (t) {
    case Trim::Blanks: return blank(c);
    case Trim::Space: return space(c);
    case Trim::LineEnd: return false;
    }
    return false;
}

bool trims_trailing(char c, Trim t)
{
    switch (t) {
    case Trim::Blanks: return blank(c) || c == '\r' || c == '\n';
    case Trim::Space: return space(c);
    case Trim::LineEnd: return c == '\r' || c == '\n';
    }
    return false;
}

// Key and value of an entry: the key without trailing and the value without
// leading blanks (white space for the formats that trim it); formats that
// keep the blanks of a line keep them here too.
std::string key_part(const std::string &s, Trim t)
{
    size_t b = s.size();
    if (t == Trim::LineEnd)
        return s;
    while (b > 0 && (blank(s[b - 1]) || (t == Trim::Space && space(s[b - 1]))))
        b--;
    return s.substr(0, b);
}

std::string value_part(const std::string &s, Trim t)
{
    size_t a = 0;
    if (t == Trim::LineEnd)
        return s;
    while (a < s.size() && (blank(s[a]) || (t == Trim::Space && space(s[a]))))
        a++;
    return s.substr(a);
}

const char *too_long(size_t max)
{
    // Line::refusal keeps only the pointer, so the text has to outlive the call. Map entries do
    // not move when others are added, which keeps earlier pointers valid.
    static std::map<size_t, std::string> texts;
    std::string &t = texts[max];
    if (t.empty())
        t = "more than " + std::to_string(max) + " bytes";
    return t.c_str();
}

size_t skip_blanks(const std::string &s, size_t at)
{
    while (at < s.size() && blank(s[at]))
        at++;
    return at;
}

bool blank_line(const std::string &s) { return skip_blanks(s, 0) == s.size(); }

// Where a ";" comment starts in s (s.size() when none): at a ";" that
// follows a blank or tab, unless it is the first character of the value
// (the first one after "=" and the blanks behind it).
size_t semicolon_comment_at(const std::string &s)
{
    // In "Key = ;x ;y" the value starts at 6, so the ";" there belongs to it and the comment
    // starts at 9. Without a "=" no position is exempt. A ";" at position 0 is not found here;
    // parse() deals with it.
    size_t eq = s.find('=');
    size_t value = eq == std::string::npos ? std::string::npos : skip_blanks(s, eq + 1);
    for (size_t i = 1; i < s.size(); i++)
        if (s[i] == ';' && blank(s[i - 1]) && i != value)
            return i;
    return s.size();
}

bool is_header(const Line &line, const Format &f) { return parse(line, f).kind == Kind::Header; }

bool names(const Line &line, const Format &f, const char *section)
{
    Parsed p = parse(line, f);
    return p.kind == Kind::Header && p.named && same_section(p.name, section, f);
}

// A commented-out entry of key: "#", blanks, the key, blanks, "=".
bool comments_key(const Line &line, const Format &f, const std::string &key)
{
    // A refused line is never taken for a commented-out entry, so add() cannot replace it and lose
    // its bytes.
    if (line.refusal)
        return false;
    const std::string &t = line.text;
    size_t at = skip_blanks(t, 0);
    if (at >= t.size() || t[at] != '#')
        return false;
    at = skip_blanks(t, at + 1);
    if (t.size() - at < key.size() || !equal(t.substr(at, key.size()), key, f.nocase_keys))
        return false;
    // The "=" must follow the key directly or after blanks, so "#VSyncMode = 1" does not count as
    // a comment of VSync.
    at = skip_blanks(t, at + key.size());
    return at < t.size() && t[at] == '=';
}

} // namespace

std::string trimmed(const std::string &s, Trim t)
{
    size_t a = 0, b = s.size();
    while (a < b && trims_leading(s[a], t))
        a++;
    while (b > a && trims_trailing(s[b - 1], t))
        b--;
    return s.substr(a, b - a);
}

std::string cut(std::string s, size_t max)
{
    if (s.size() <= max)
        return s;
    // s[end] is the first byte to be dropped. If it continues a character, that character began
    // earlier and has to go whole: "aé" is 3 bytes, and cut to 2 it becomes "a".
    size_t end = max;
    // Step back over continuation bytes (10xxxxxx) to the character's start.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        end--;
    s.resize(end);
    return s;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = fold(c);
    return s;
}

bool same_section(const std::string &a, const std::string &b, const Format &format)
{
    return equal(a, b, format.nocase_sections);
}

bool same_key(const std::string &a, const std::string &b, const Format &format)
{
    return equal(a, b, format.nocase_keys);
}

const char *refusal(const char *text, size_t len, const Format &format)
{
    if (std::memchr(text, 0, len))
        return "a NUL byte";
    if (format.max_length && len > format.max_length)
        return too_long(format.max_length);
    // content() has already removed inline comments and trimmed the ends, so a carriage return
    // there is accepted. One left within the remaining text refuses the line.
    if (content(std::string(text, len), format).find('\r') != std::string::npos)
        return "a carriage return inside it";
    return nullptr;
}

std::vector<Line> split(const std::string &text, const Format &format)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        Line line;
        line.text = text.substr(pos, end - pos);
        // A carriage return belongs to the line end only when a line feed follows; on a last line
        // without one it stays in the text. Taking it off before refusal() also keeps it out of
        // the length.
        line.cr = nl != std::string::npos && !line.text.empty() && line.text.back() == '\r';
        line.lf = nl != std::string::npos;
        if (line.cr)
            line.text.pop_back();
        line.refusal = refusal(line.text.data(), line.text.size(), format);
        lines.push_back(std::move(line));
        // Text that ends in a line feed gives no extra empty line: "a\nb\n" is two lines, and
        // "a\nb" is two with lf false on the second.
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

std::string open_refusal(int why, int err)
{
    switch (why) {
    case kPlatOpen_Folder: return "is a folder, not a settings file";
    case kPlatOpen_Special: return "is a FIFO, socket or device, not a settings file";
    default: break;
    }
    // An err of 0 is reported as EIO, so the message never gives the text for success as the
    // reason.
    return std::string("cannot be read (") + std::strerror(err ? err : EIO) + ")";
}

File read(const char *path, const Format &format)
{
    File file;
    // A FIFO, a device or a folder is not a settings file: it is refused
    // without waiting on it (and never rewritten).
    PlatOpenRefusal why = kPlatOpen_Missing;
    uint64_t size = 0;
    std::string text;
    if (!path || !plat_read_regular_string(path, kMaxFileBytes, text, &why, &size)) {
        // errno is saved before the strings below are built, since allocating may change it.
        const int err = errno;
        file.exists = why == kPlatOpen_TooLarge;
        // A null path or a file that does not exist counts as complete with no lines, so a caller
        // can tell a file still to be created from one whose lines are unknown. Any other failure
        // leaves complete false and gives a refusal.
        file.complete = !path || (why == kPlatOpen_Missing && err == ENOENT);
        if (why == kPlatOpen_TooLarge)
            file.refusal = "holds " + std::to_string(size) + " bytes, far more than a settings file holds (at most " +
                           std::to_string(kMaxFileBytes) + ")";
        else if (!file.complete)
            file.refusal = open_refusal(why, err);
        return file;
    }
    // This assignment replaces the whole File, so the two flags must be set after it.
    file = from_text(std::move(text), format);
    file.exists = true;
    file.complete = true;
    return file;
}

File from_text(std::string text, const Format &format)
{
    File file;
    static const char kBom[] = "\xEF\xBB\xBF";
    // With the mark left in, the first line would start with its bytes, and a "[" or a key there
    // would not be recognised. The flag lets join() put it back.
    if (text.compare(0, 3, kBom) == 0) {
        file.bom = true;
        text.erase(0, 3);
    }
    file.lines = split(text, format);
    return file;
}

std::string content(const std::string &text, const Format &format)
{
    std::string s = text;
    // The "#" cut comes first, so a ";" behind it is already gone, and trimming comes last to drop
    // the blanks that stood before the comment: "VSync = 1 # on" becomes "VSync = 1".
    if (format.hash_anywhere) {
        size_t hash = s.find('#');
        if (hash != std::string::npos)
            s.resize(hash);
    }
    if (format.semicolon_inline)
        s.resize(semicolon_comment_at(s));
    return trimmed(s, format.trim);
}

Parsed parse(const Line &line, const Format &format)
{
    Parsed p;
    if (line.refusal) {
        p.kind = Kind::Unreadable;
        return p;
    }
    std::string c = content(line.text, format);
    if (c.empty()) {
        // Nothing is left either because the line was blank or because a comment was all it held;
        // the uncut text tells which.
        p.kind = line.text.empty() || blank_line(line.text) ? Kind::Blank : Kind::Comment;
        return p;
    }
    if ((!format.hash_anywhere && c[0] == '#') || (format.semicolon_comment && c[0] == ';')) {
        p.kind = Kind::Comment;
        return p;
    }
    if (c[0] == '[') {
        p.kind = Kind::Header;
        size_t close = c.find(']');
        p.closed = close != std::string::npos;
        // Here the first "]" must be the last character. "[A] x" is then a header without a name,
        // and the entries below it belong to no section.
        if (format.closed_header) {
            p.named = p.closed && close == c.size() - 1;
            if (p.named)
                p.name = c.substr(1, close - 1);
        } else {
            // Other formats ignore what follows the "]", so "[A] x" names A. An unclosed "[A" also
            // names A, unless the format keeps the section before it; then it stays unnamed and
            // the readers skip it.
            p.named = p.closed || !format.unclosed_keeps_section;
            if (p.named)
                p.name = c.substr(1, p.closed ? close - 1 : std::string::npos);
        }
        if (format.spaced_header)
            p.name = trimmed(p.name, Trim::Blanks);
        return p;
    }
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
    size_t eq = c.find('=');
    if (eq == std::string::npos) {
        p.kind = Kind::Other;
        return p;
    }
    p.kind = Kind::Entry;
    p.name = key_part(c.substr(0, eq), format.trim);
    p.value = value_part(c.substr(eq + 1), format.trim);
    p.written = p.value;
    // written is the value as if nothing in it began a comment: "Shader = a ;b.glsl" has the value
    // "a" and is written "a ;b.glsl". The "=" is certain to be found, since the cut text had one.
    if (format.hash_anywhere || format.semicolon_inline) {
        std::string whole = trimmed(line.text, format.trim);
        p.written = value_part(whole.substr(whole.find('=') + 1), format.trim);
    }
    return p;
}

std::string unreadable_note(const File &file, size_t n)
{
    // n is 0 for the file itself and otherwise a line number counted from 1. A line that was not
    // refused gives an empty note.
    if (n == 0)
        return "the file " + file.refusal + "; it is not read and is left as it is";
    if (n > file.lines.size() || !file.lines[n - 1].refusal)
        return "";
    return "line " + std::to_string(n) + " holds " + file.lines[n - 1].refusal +
           "; its setting is not read and the line is kept as it is";
}

void warn_unreadable(const char *path, const File &file, bool once)
{
    static std::set<std::string> reported;
    std::string where;
    // The resolved path goes into the key, so a file reached under two spellings is reported once.
    // A path that does not resolve is used as given.
    if (once) {
        char *real = path ? realpath(path, nullptr) : nullptr;
        where = real ? real : (path ? path : "");
        std::free(real);
    }
    if (!file.refusal.empty()) {
        std::string key = where + "\n" + file.refusal;
        // The cap bounds the memory the set can take; once it is full, calls with once print
        // nothing more.
        if (!once || (reported.size() < 4096 && reported.insert(key).second))
            std::fprintf(stderr, "%s: %s\n", path ? path : "", unreadable_note(file, 0).c_str());
    }
    for (size_t i = 0; i < file.lines.size(); i++) {
        const Line &l = file.lines[i];
        if (!l.refusal)
            continue;
        if (once) {
            // The line's index and text are part of the key, so a line that was moved or edited
            // since is reported again.
            std::string key = where + '\n' + std::to_string(i) + '\n' + l.text;
            if (reported.size() >= 4096 || !reported.insert(key).second)
                continue;
        }
        std::fprintf(stderr, "%s:%zu: Line holds %s; ignored and kept as it is\n", path ? path : "", i + 1,
                     l.refusal);
    }
}

// Entries before the first header get an empty section name, and those under a header without a
// name get null. The pointer refers to a local string that changes with the next header, so fn
// must copy what it keeps. A false from fn ends the walk.
void for_each_entry(const File &file, const Format &format,
                    const std::function<bool(const std::string *section, const Parsed &entry)> &fn)
{
    std::string section;
    bool named = true;
    for (const Line &l : file.lines) {
        Parsed p = parse(l, format);
        // Skipping the header leaves the section before it current. Taken as a header, its empty
        // name would cut the entries below off from that section.
        if (p.kind == Kind::Header && !p.closed && format.unclosed_keeps_section)
            continue;
        if (p.kind == Kind::Header) {
            named = p.named;
            section = p.name;
        } else if (p.kind == Kind::Entry && !fn(named ? &section : nullptr, p)) {
            return;
        }
    }
}

bool entry_line(const std::vector<Line> &lines, const Format &format, const std::string &section,
                const std::string &key, size_t &at)
{
    std::string current;
    bool named = true, found = false;
    for (size_t i = 0; i < lines.size(); i++) {
        Parsed p = parse(lines[i], format);
        if (p.kind == Kind::Header && !p.closed && format.unclosed_keeps_section)
            continue;
        if (p.kind == Kind::Header) {
            named = p.named;
            current = p.name;
        } else if (p.kind == Kind::Entry && named && same_section(current, section, format) &&
                   same_key(p.name, key, format)) {
            at = i;
            found = true;
            if (!format.last_wins)
                return true;
        }
    }
    return found;
}

namespace {

// The line end new lines get: CRLF when most lines of the file end so
// (keep_line_ends formats; others always write LF).
bool file_uses_crlf(const std::vector<Line> &lines, const Format &format)
{
    if (!format.keep_line_ends)
        return false;
    size_t crlf = 0, lf = 0;
    // A last line without a line feed is not counted, and a tie or an empty file gives LF.
    for (const Line &l : lines)
        if (l.lf)
            (l.cr ? crlf : lf)++;
    return crlf > lf;
}

Line new_line(const std::vector<Line> &lines, const Format &format, const std::string &text)
{
    Line l;
    l.text = text;
    // The refusal is worked out anew, so a later parse() judges the new line as it would one read
    // from disk.
    l.refusal = refusal(text.data(), text.size(), format);
    l.cr = file_uses_crlf(lines, format);
    return l;
}

// text in place of lines[at], keeping that line's end.
void replace_line(std::vector<Line> &lines, const Format &format, size_t at, const std::string &text)
{
    // Both end flags come from the old line, so a last line without a line feed stays that way.
    Line l = new_line(lines, format, text);
    l.cr = lines[at].cr;
    l.lf = lines[at].lf;
    lines[at] = l;
}

// The body of the first copy of section, [head, end); false when no header
// names it. A null section is the whole file.
bool first_body(const std::vector<Line> &lines, const Format &format, const char *section, size_t &head, size_t &end)
{
    // head ends up just below the header, or at 0 for a null section. Any header closes the body,
    // even an unclosed or unnamed one.
    head = 0;
    end = lines.size();
    if (!section)
        return true;
    while (head < lines.size() && !names(lines[head], format, section))
        head++;
    if (head == lines.size())
        return false;
    head++;
    end = head;
    while (end < lines.size() && !is_header(lines[end], format))
        end++;
    return true;
}

// The line readers take for key (see entry_line()); inside the first copy's body
// only for formats where the first one wins, as their writers always did.
bool line_of_key(const std::vector<Line> &lines, const Format &format, const char *section, const std::string &key,
                 size_t &at)
{
    // The test for a null section is needed because entry_line() takes a std::string, which cannot
    // be built from null.
    if (section && format.last_wins)
        return entry_line(lines, format, section, key, at);
    size_t head, end;
    if (!first_body(lines, format, section, head, end))
        return false;
    bool found = false;
    for (size_t i = head; i < end; i++) {
        Parsed p = parse(lines[i], format);
        if (p.kind == Kind::Entry && same_key(p.name, key, format)) {
            at = i;
            found = true;
            if (!format.last_wins)
                break;
        }
    }
    return found;
}

} // namespace

void add(std::vector<Line> &lines, const Format &format, const char *section, const std::string &key,
         const std::string &text, Missing missing)
{
    size_t head, end;
    if (!first_body(lines, format, section, head, end)) {
        // One empty line separates the new section from what precedes it, unless the file is empty
        // or already ends in an empty line. A null section never gets here, as first_body()
        // accepts it.
        if (!lines.empty() && !lines.back().text.empty())
            insert(lines, format, lines.size(), "");
        insert(lines, format, lines.size(), "[" + std::string(section) + "]");
        insert(lines, format, lines.size(), text);
        return;
    }
    // The new text takes the place of the first commented-out entry of the key. If there is none,
    // it goes after the body as below.
    if (missing == Missing::AfterComment)
        for (size_t i = head; i < end; i++)
            if (comments_key(lines[i], format, key)) {
                replace_line(lines, format, i, text);
                return;
            }
    if (missing == Missing::AtEnd) {
        insert(lines, format, lines.size(), text);
        return;
    }
    // Blank lines at the end of the body stay between the new line and the next header. With the
    // header at 0, an entry at 1, a blank at 2 and the next header at 3, after is 2. In an empty
    // body the line goes right under the header.
    size_t after = head;
    for (size_t i = head; i < end; i++)
        if (!blank_line(lines[i].text))
            after = i + 1;
    insert(lines, format, after, text);
}

namespace {

// Where the comment of an entry line starts (text.size() when none).
size_t comment_at(const std::string &text, const Format &format)
{
    size_t at = text.size();
    // find() gives npos when there is no "#", the largest size_t, so the minimum keeps the text's
    // size.
    if (format.hash_anywhere)
        at = std::min(at, text.find('#'));
    if (format.semicolon_inline)
        at = std::min(at, semicolon_comment_at(text));
    return at;
}

} // namespace

void insert(std::vector<Line> &lines, const Format &format, size_t at, const std::string &text)
{
    Line l = new_line(lines, format, text);
    if (at > lines.size())
        at = lines.size();
    // A last line without a line feed must get one first, or the new text would be joined onto it
    // when the file is written.
    if (at > 0 && !lines[at - 1].lf) {
        lines[at - 1].lf = true;
        lines[at - 1].cr = l.cr;
    }
    lines.insert(lines.begin() + long(at), l);
}

std::string writable(const std::string &value, const Format &format)
{
    // The "=" put in front makes comment_at() apply the rule for a value's first character. For "a
    // ;b" the comment is found at 3 in "=a ;b", which leaves "a " and, trimmed, "a".
    std::string v = value.substr(0, value.find_first_of("\r\n"));
    // Read back as the value of "key = v": cut where a comment would start
    // (never at the "=", so at least 1).
    v.resize(comment_at("=" + v, format) - 1);
    return trimmed(v, Trim::Blanks);
}

bool reads_back(const std::string &value, const Format &format)
{
    // Blanks at the ends do not count, as the reader drops them anyway. "night ;mode" fails,
    // because only "night" would come back.
    return value.find_first_of("\r\n") == std::string::npos &&
           writable(value, format) == trimmed(value, Trim::Blanks);
}

const char kUnreadableValue[] = "it holds a \"#\" or a \";\" after a blank, where config.ini's lines end in a "
                                "comment: it would be read back cut there";

Line with_value(const Line &line, const Format &format, const std::string &value, bool whole)
{
    const std::string &t = line.text;
    size_t eq = t.find('=');
    // A refused line, or one without "=", comes back unchanged.
    if (line.refusal || eq == std::string::npos) {
        Line l = line;
        return l;
    }
    size_t start = skip_blanks(t, eq + 1);
    // In "VSync = 1  # on" start is 8, comment 11 and stop 9, so the value 0 gives "VSync = 0  #
    // on". The maximum keeps stop from falling before start when the comment sign stands further
    // left. With whole, the value runs to the end of the line and no tail is kept.
    size_t comment = whole ? t.size() : std::max(start, comment_at(t, format));
    size_t stop = comment;
    while (stop > start && blank(t[stop - 1]))
        stop--;
    std::string tail = whole ? std::string() : t.substr(stop);
    std::string v = whole ? trimmed(value.substr(0, value.find_first_of("\r\n")), Trim::Blanks)
                          : writable(value, format);
    // An empty value would make a ";" comment the value's first character.
    if (v.empty() && format.semicolon_inline && comment < t.size() && t[comment] == ';')
        tail.clear();
    // A ";" is a comment only after a blank, so a tail that starts at the sign itself gets one:
    // "K=1#c" set to 0 becomes "K=0 #c".
    if (!tail.empty() && !blank(tail[0]))
        tail.insert(tail.begin(), ' ');
    Line l;
    l.text = t.substr(0, start) + v + tail;
    l.refusal = refusal(l.text.data(), l.text.size(), format);
    l.cr = line.cr;
    l.lf = line.lf;
    return l;
}

// text is the complete new line, not just the value, so an inline comment on the old line is lost;
// with_value() builds a line that keeps it.
void set(std::vector<Line> &lines, const Format &format, const char *section, const std::string &key,
         const std::string &text, Missing missing)
{
    size_t at = 0;
    if (line_of_key(lines, format, section, key, at)) {
        replace_line(lines, format, at, text);
        return;
    }
    add(lines, format, section, key, text, missing);
}

// Goes through every copy of the section, so no earlier line of the key comes into effect once the
// last is gone. After a removal i stays put, because the next line has moved into its place.
void erase(std::vector<Line> &lines, const Format &format, const char *section, const std::string &key)
{
    bool inside = false;
    for (size_t i = 0; i < lines.size();) {
        if (is_header(lines[i], format)) {
            inside = names(lines[i], format, section);
            i++;
            continue;
        }
        Parsed p = parse(lines[i], format);
        if (inside && p.kind == Kind::Entry && same_key(p.name, key, format))
            lines.erase(lines.begin() + long(i));
        else
            i++;
    }
}

// Each line gets a line feed, the last one too, whatever its cr and lf flags say.
std::string join(const std::vector<Line> &lines)
{
    std::string out;
    for (const Line &l : lines) {
        out += l.text;
        out += '\n';
    }
    return out;
}

std::string join(const File &file, const Format &format)
{
    std::string out = file.bom ? "\xEF\xBB\xBF" : "";
    // Formats that keep line ends get each line's own end back, so a file with no edited line is
    // written byte for byte as it was read. The others get LF throughout.
    if (!format.keep_line_ends)
        return out + join(file.lines);
    for (const Line &l : file.lines) {
        out += l.text;
        if (l.cr)
            out += '\r';
        if (l.lf)
            out += '\n';
    }
    return out;
}

bool write_text(const char *path, const std::string &text)
{
    if (!path || !*path)
        return false;
    // Renaming over a file needs write permission on the folder, not on the file, so without this
    // check a read-only file would be replaced.
    if (plat_file_read_only(path)) {
        std::fprintf(stderr, "Warning: %s is read-only; it is left as it is and the settings are not written\n", path);
        // Set after the message, since fprintf may change errno.
        errno = EACCES;
        return false;
    }
    char tmp[4096];
    FILE *f = plat_replace_begin(path, tmp, sizeof tmp);
    if (!f)
        return false;
    // A short write does not return at once: the stream and the temporary file still have to be
    // handed to plat_replace_finish(), with ok false.
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return plat_replace_finish(f, tmp, path, ok) != 0;
}

// Bare lines carry no byte order mark and are written with LF ends; the File overload keeps what
// its format preserves.
bool write(const char *path, const std::vector<Line> &lines) { return write_text(path, join(lines)); }

bool write(const char *path, const File &file, const Format &format) { return write_text(path, join(file, format)); }

} // namespace ini_lines
