// The switch table (src/platform/posix/env_switches.c): its order and texts,
// that every switch name the sources use has a row and every row is used,
// that README.md's switch table is this table, and the reading call.
//
// When a check fails it says what to add or remove. A switch added in
// another branch shows here at merge: give it a row in the table (and the
// same row in README.md) and read it with plat_env_switch.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/env_switches.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

// Checks the switch table against the source text under src/, the table in README.md and the
// lookup functions. The source checks work on plain text: a small scanner pulls the string
// literals out of each file, scan_sources turns those that name a switch into uses, and two tests
// compare uses and rows, one in each direction. The README check renders the table as Markdown
// and, when the texts differ, reports the change row by row. The last test works on the
// process-wide list of unlisted names, so it clears that list before and after.
const char kTableFile[] = "src/platform/posix/env_switches.c";
// Has to stay an array: the README test takes its length with sizeof, which for a pointer would
// give the pointer's size.
const char kReadmeBegin[] = "<!-- switch table begin: generated from src/platform/posix/env_switches.c -->";
const char kReadmeEnd[] = "<!-- switch table end -->";

std::vector<EnvSwitch> table()
{
    size_t n = 0;
    const EnvSwitch *rows = plat_env_switch_table(&n);
    return std::vector<EnvSwitch>(rows, rows + n);
}

// A row X with values 0/1, default 0 and effect "text" becomes | `X` | 0/1 | 0 | text |. The
// README test finds rows by the leading bar, blank and backtick, so that start must stay the same
// there.
std::string readme_row(const EnvSwitch &s)
{
    return std::string("| `") + s.name + "` | " + s.values + " | " + s.dflt + " | " + s.effect + " |";
}

std::string readme_table()
{
    std::string out = "| switch | values | default | effect |\n|---|---|---|---|\n";
    for (const EnvSwitch &s : table())
        out += readme_row(s) + "\n";
    return out;
}

// The row to add for a name, for the failure messages.
std::string what_to_add(const std::string &name)
{
    return "add a row in name order to " + std::string(kTableFile) + ": {\"" + name +
           "\", \"<values>\", \"<default>\", \"<effect>\"}, and the line | `" + name +
           "` | <values> | <default> | <effect> | in the same place of README.md's switch table";
}

// One string literal of a source file.
struct Literal {
    // Escapes are not decoded: \n in the source stays two characters here.
    std::string text;   // as written between the quotes
    std::string callee; // the function whose first argument it is, or ""
    int line = 0;
};

// The colon counts as part of a name so that std::getenv comes back whole and can be found in
// kRawReaders.
bool ident_char(char c) { return std::isalnum((unsigned char)c) || c == '_' || c == ':'; }

// The identifier right before "(" when the literal is a call's first argument.
std::string callee_before(const std::string &src, size_t quote)
{
    // Walks back from the quote over blanks, one "(" and blanks again, then over the name. In
    // f("A", "B") the second literal has a comma before it and gives "".
    size_t i = quote;
    while (i > 0 && std::isspace((unsigned char)src[i - 1]))
        i--;
    if (i == 0 || src[i - 1] != '(')
        return "";
    i--;
    while (i > 0 && std::isspace((unsigned char)src[i - 1]))
        i--;
    size_t end = i;
    while (i > 0 && ident_char(src[i - 1]))
        i--;
    return src.substr(i, end - i);
}

// The string literals of C or C++ source, outside comments and character
// literals; raw strings are skipped whole.
std::vector<Literal> literals(const std::string &src)
{
    std::vector<Literal> out;
    int line = 1;
    // Each branch that skips text leaves i on the last character it used up, because the loop's
    // own i++ then steps past it. Stopping one further would lose a character.
    for (size_t i = 0; i < src.size(); i++) {
        char c = src[i];
        if (c == '\n') {
            line++;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            // Stops on the line break, which the loop then steps over, so the branch for '\n'
            // never sees it and the line is counted here.
            while (i < src.size() && src[i] != '\n')
                i++;
            line++;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            size_t end = src.find("*/", i + 2);
            end = end == std::string::npos ? src.size() : end + 1;
            for (; i < end; i++)
                line += src[i] == '\n';
        } else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' && (i == 0 || !ident_char(src[i - 1]))) {
            // The end of a raw string depends on its delimiter: for R"x(a)x" the text between the
            // quote and "(" is x, so the search is for )x". Quotes and backslashes inside it have
            // no meaning.
            size_t open = src.find('(', i + 2);
            std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            size_t end = src.find(close, open);
            end = end == std::string::npos ? src.size() : end + close.size() - 1;
            for (; i < end; i++)
                line += src[i] == '\n';
        } else if (c == '\'' || c == '"') {
            size_t start = i;
            std::string text;
            // Also stops at the end of the line, so a lone apostrophe, such as the digit separator
            // in 1'000, cannot swallow the rest of the file.
            for (i++; i < src.size() && src[i] != c && src[i] != '\n'; i++) {
                // Takes the backslash and the character after it together, so an escaped quote
                // does not end the literal.
                if (src[i] == '\\' && i + 1 < src.size())
                    text += src[i++];
                text += src[i];
            }
            // Character literals go through the same loop so that '"' does not open a string, but
            // they are not recorded.
            if (c == '"')
                out.push_back({text, callee_before(src, start), line});
        }
    }
    return out;
}

// The first character must be a letter: P1_UP passes, while 1UP, _UP and the empty text do not.
bool all_upper(const std::string &s)
{
    if (s.empty() || !std::isupper((unsigned char)s[0]))
        return false;
    for (char c : s)
        if (!std::isupper((unsigned char)c) && !std::isdigit((unsigned char)c) && c != '_')
            return false;
    return true;
}

// Upper-case texts of three characters or more in the files that call
// desktop_getenv that are not short switch names (desktop_getenv("NAME")
// reads ORVANE_NAME).
const std::set<std::string> kNotSwitches = {"FAIL", "FAILED", "HLE", "ORVANE", "DISPLAY", "WAYLAND_DISPLAY"};

// Compared with the whole callee text, so each qualified spelling needs an entry of its own.
const std::set<std::string> kRawReaders = {"getenv", "std::getenv", "::getenv", "secure_getenv", "SDL_getenv"};

struct Use {
    std::string name; // full switch name
    std::string where;
};

// Every switch name the sources under src/ use, and the raw reads of one.
void scan_sources(std::vector<Use> &uses, std::vector<std::string> &raw_reads)
{
    const fs::path src = fs::path(ORVANE_SOURCE_DIR) / "src";
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(src)) {
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".c" || ext == ".cpp" || ext == ".h"))
            files.push_back(e.path());
    }
    for (const fs::path &f : files) {
        std::string rel = fs::relative(f, ORVANE_SOURCE_DIR).string();
        // The table names every switch itself; scanning it would make every row count as used.
        if (rel == kTableFile)
            continue;
        std::string text = testutil::read_text(f);
        // Decided for the whole file: one mention anywhere, even in a comment, puts all its
        // upper-case literals under the short-name rule.
        bool short_names = text.find("desktop_getenv") != std::string::npos;
        for (const Literal &l : literals(text)) {
            std::string where = rel + ":" + std::to_string(l.line);
            if (!all_upper(l.text))
                continue;
            // Asked before the short-name rule, so a full name is not given the prefix a second
            // time. A raw read is still recorded as a use.
            if (plat_env_switch_family(l.text.c_str())) {
                uses.push_back({l.text, where});
                if (kRawReaders.count(l.callee))
                    raw_reads.push_back(where + " reads " + l.text + " with " + l.callee +
                                        ": read it with plat_env_switch (platform/posix/env_switches.h)");
            } else if (short_names && l.text.size() >= 3 && !kNotSwitches.count(l.text) &&
                       l.text.rfind("SDL_", 0) != 0) {
                // The literal need not be an argument of desktop_getenv: "RUN_FRAMES" anywhere in
                // such a file counts as ORVANE_RUN_FRAMES. Other upper-case words there therefore
                // have to be listed in kNotSwitches.
                uses.push_back({"ORVANE_" + l.text, where + " (desktop_getenv(\"" + l.text + "\"))"});
            }
        }
    }
}

} // namespace

TEST(EnvSwitches, TheTableIsSortedAndEveryRowIsFilled)
{
    std::vector<EnvSwitch> rows = table();
    // An empty table would pass the loop below without a single check.
    ASSERT_GT(rows.size(), 100u);
    for (size_t i = 0; i < rows.size(); i++) {
        const EnvSwitch &s = rows[i];
        for (const char *field : {s.name, s.values, s.dflt, s.effect}) {
            ASSERT_NE(field, nullptr) << "row " << i;
            EXPECT_NE(field[0], '\0') << s.name;
            EXPECT_EQ(std::string(field).find_first_of("|<\n"), std::string::npos)
                << s.name << ": a README table cell holds no '|', no '<' (Markdown reads a tag) and no line break";
        }
        EXPECT_TRUE(plat_env_switch_family(s.name)) << s.name << " is not a name of the program's switch families";
        if (i > 0) {
            // Bytes decide, not dictionary order: '_' is 0x5F and 'B' is 0x42, so AB comes before
            // A_B.
            EXPECT_LT(std::string(rows[i - 1].name), std::string(s.name))
                << "rows out of byte order (or twice): " << rows[i - 1].name << ", " << s.name;
        }
        // Compares addresses, so the lookup must return the table's own row. The copy in rows
        // would not do, as its elements lie elsewhere.
        EXPECT_EQ(plat_env_switch_row(s.name), &plat_env_switch_table(nullptr)[i]) << s.name;
    }
    EXPECT_EQ(plat_env_switch_row("ORVANE_NOT_A_SWITCH"), nullptr);
    EXPECT_EQ(plat_env_switch_row(nullptr), nullptr);
}

TEST(EnvSwitches, EverySwitchTheSourcesUseHasARowAndIsReadThroughTheTable)
{
    std::vector<Use> uses;
    std::vector<std::string> raw;
    scan_sources(uses, raw);
    // Guards the scanner: if it stopped finding literals, the loop would have nothing to complain
    // about.
    ASSERT_GT(uses.size(), 100u);
    for (const Use &u : uses) {
        EXPECT_NE(plat_env_switch_row(u.name.c_str()), nullptr)
            << u.where << " uses the switch " << u.name << ", which the switch table does not list: "
            << what_to_add(u.name);
    }
    for (const std::string &r : raw)
        ADD_FAILURE() << r;
}

TEST(EnvSwitches, EveryRowIsASwitchTheSourcesUse)
{
    // Filled by the scan but not looked at here; the test above reports the raw reads.
    std::vector<Use> uses;
    std::vector<std::string> raw;
    scan_sources(uses, raw);
    std::set<std::string> used;
    for (const Use &u : uses)
        used.insert(u.name);
    for (const EnvSwitch &s : table()) {
        EXPECT_TRUE(used.count(s.name)) << "the switch table lists " << s.name
                                        << ", which no source under src/ uses: remove its row from " << kTableFile
                                        << " and from README.md";
    }
}

TEST(EnvSwitches, TheReadmeTableIsTheProgramsTable)
{
    std::string readme = testutil::read_text(fs::path(ORVANE_SOURCE_DIR) / "README.md");
    size_t begin = readme.find(kReadmeBegin);
    size_t end = readme.find(kReadmeEnd);
    ASSERT_NE(begin, std::string::npos) << "README.md has no line " << kReadmeBegin;
    ASSERT_NE(end, std::string::npos) << "README.md has no line " << kReadmeEnd;
    // The length end - begin is unsigned and would wrap if the markers stood the wrong way round.
    ASSERT_LT(begin, end);
    // sizeof counts the closing zero byte, hence the - 1. The line break after the marker is
    // dropped next, as the rendered table does not start with one.
    begin += sizeof kReadmeBegin - 1;
    if (readme[begin] == '\n')
        begin++;
    std::string have = readme.substr(begin, end - begin);
    std::string want = readme_table();
    if (have == want)
        return;
    // Row by row, by switch name, then the whole table to paste.
    std::map<std::string, std::string> have_rows;
    size_t pos = 0;
    while (pos < have.size()) {
        size_t nl = have.find('\n', pos);
        std::string line = have.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? have.size() : nl + 1;
        // The name stands between the first two backticks. In a line without any, a is npos and a
        // + 1 wraps to 0; the test below then drops the line, as it does the header and the
        // separator.
        size_t a = line.find('`'), b = line.find('`', a + 1);
        if (line.rfind("| `", 0) == 0 && b != std::string::npos)
            have_rows[line.substr(a + 1, b - a - 1)] = line;
    }
    std::string report;
    for (const EnvSwitch &s : table()) {
        auto it = have_rows.find(s.name);
        if (it == have_rows.end())
            report += "\n  add:     " + readme_row(s);
        else if (it->second != readme_row(s))
            report += "\n  replace: " + it->second + "\n  with:    " + readme_row(s);
        // Rows found in both are taken out, so what remains in have_rows is only in README.md and
        // is reported as "remove".
        if (it != have_rows.end())
            have_rows.erase(it);
    }
    for (const auto &[name, line] : have_rows)
        report += "\n  remove:  " + line;
    if (report.empty())
        report = "\n  (the rows match; the header, order or blank lines differ)";
    ADD_FAILURE() << "README.md's switch table differs from " << kTableFile << ":" << report
                  << "\nThe whole table, to put between the marker lines:\n"
                  << want;
}

TEST(EnvSwitches, ReadsTheEnvironmentAndNotesUnlistedNamesOfTheProgramsFamilies)
{
    plat_env_unlisted_clear();
    testutil::ScopedEnv listed("ORVANE_RUN_FRAMES", "12");
    // Set but empty is not the same as unset: the read below has to give "" and not null.
    testutil::ScopedEnv empty("ORVANE_FPS", "");
    testutil::ScopedEnv unlisted("ORVANE_NOT_A_SWITCH_EITHER", "1");
    EXPECT_STREQ(plat_env_switch("ORVANE_RUN_FRAMES"), "12");
    EXPECT_STREQ(plat_env_switch("ORVANE_FPS"), "");
    // Compares pointers, which holds both when the variable is unset (null on both sides) and when
    // it is set.
    EXPECT_EQ(plat_env_switch("ORVANE_REWIND_DUMP"), std::getenv("ORVANE_REWIND_DUMP"));
    EXPECT_EQ(plat_env_unlisted_read(0), nullptr) << "listed switches are not noted";
    EXPECT_NE(plat_env_switch("PATH"), nullptr);
    EXPECT_EQ(plat_env_unlisted_read(0), nullptr) << "the system's variables are not switches of the program";
    EXPECT_STREQ(plat_env_switch("ORVANE_NOT_A_SWITCH_EITHER"), "1");
    // A second read of the same name, so that the check of entry 1 below can show a duplicate.
    plat_env_switch("ORVANE_NOT_A_SWITCH_EITHER");
    ASSERT_NE(plat_env_unlisted_read(0), nullptr);
    EXPECT_STREQ(plat_env_unlisted_read(0), "ORVANE_NOT_A_SWITCH_EITHER");
    EXPECT_EQ(plat_env_unlisted_read(1), nullptr) << "each name is noted once";
    plat_env_unlisted_clear();
    EXPECT_EQ(plat_env_unlisted_read(0), nullptr);
}
