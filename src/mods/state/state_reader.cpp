// Reading "state.toml" leniently: known lines set the user's choices,
// everything else (unknown keys and sections, values of another form,
// entries missing what they hang on) is skipped, so a "state.toml" of any
// version of the writer is read.
//
// Before it is read, what a stop of the writer can leave is settled (the
// writer writes "state.toml.tmp" whole, ending with its closing line, then
// renames it over "state.toml"; see state_writer.cpp):
// - a whole "state.toml.tmp" holds the last commit, whose rename failed or
//   never came: it is put in place of "state.toml" and read, unless
//   "state.toml" changed after it was written (then it is kept aside); when
//   their times tie, what is in "state.toml" decides (see later_of), and
//   whichever loses is kept aside;
// - a "state.toml.tmp" that is not whole is kept aside under a name of its
//   own, never read;
// - a "state.toml" without the closing line (cut short, edited by hand or
//   written by an older version) is read as far as it goes, and a copy of
//   it is kept aside before the next commit rewrites it.
// Each is named on standard error. A link at "state.toml.tmp", or a file
// with other names there, is not the writer's and is never read; one that
// another copy of this program is writing right now (it holds its lock, see
// plat_replace_claim) is left to it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <sstream>
#include <system_error>

#include "mods/manifest/toml_text.h"
#include "mods/mods.h"
#include "platform/posix/file_read.h"
#include "platform/posix/file_replace.h"

namespace {

enum class StateSection { None, Package, Feature, Values, Resource, Shared };

class StateReader {
public:
    explicit StateReader(ModsManager &m) : m_(m) {}

    void line(const std::string &raw)
    {
        std::string text = toml_trim(toml_strip_comment(raw));
        if (text.empty())
            return;
        if (open_section(text))
            return;
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            return;
        apply(toml_trim(text.substr(0, eq)), toml_trim(text.substr(eq + 1)));
    }

private:
    ModsManager &m_;
    StateSection section_ = StateSection::None;
    std::string package_, feature_, item_;

    bool open_section(const std::string &text)
    {
        StateSection next;
        if (text == "[[package]]")
            next = StateSection::Package;
        else if (text == "[[feature]]")
            next = StateSection::Feature;
        else if (text == "[[resource]]")
            next = StateSection::Resource;
        else if (text == "[[shared_resource]]")
            next = StateSection::Shared;
        else if (text == "[feature.values]") {
            section_ = StateSection::Values;
            return true;
        } else
            return false;
        section_ = next;
        package_.clear();
        feature_.clear();
        item_.clear();
        return true;
    }

    FeatureSelection &feature_selection() { return m_.selections[package_].features[feature_]; }

    void set_package(const std::string &id)
    {
        package_ = id;
        if (!package_.empty())
            m_.selections[package_];
    }

    void set_feature(const std::string &id)
    {
        feature_ = id;
        if (!package_.empty())
            feature_selection();
    }

    // The first feature of the package's manifest in use that declares the
    // resource id (entries of older files name no feature).
    void find_resource_feature()
    {
        const PackageManifest *manifest = mods_selected_manifest(package_);
        if (!manifest)
            return;
        for (const ManifestFeature &f : manifest->features)
            if (manifest_find_resource(*manifest, f.id, item_)) {
                set_feature(f.id);
                return;
            }
    }

    void apply(const std::string &key, const std::string &value)
    {
        std::string text;
        bool flag;
        bool is_string = toml_parse_string(value, text);
        switch (section_) {
        case StateSection::None: return;
        case StateSection::Package:
            if (key == "id" && is_string)
                set_package(text);
            else if (key == "version" && is_string && !package_.empty())
                mods_select_version(m_.selections[package_], text);
            return;
        case StateSection::Feature:
            if (key == "package_id" && is_string)
                set_package(text);
            else if (key == "id" && is_string)
                set_feature(text);
            else if (key == "enabled" && toml_parse_bool(value, flag) && !package_.empty() && !feature_.empty()) {
                FeatureSelection &sel = feature_selection();
                sel.enabled = flag;
                sel.explicitly_set = true;
            }
            return;
        case StateSection::Values:
            if (is_string && !package_.empty() && !feature_.empty())
                feature_selection().option_values[key] = text;
            return;
        case StateSection::Resource:
            if (key == "package_id" && is_string)
                set_package(text);
            else if (key == "feature_id" && is_string)
                set_feature(text);
            else if (key == "id" && is_string) {
                item_ = text;
                if (!package_.empty() && feature_.empty())
                    find_resource_feature();
                if (!package_.empty() && !feature_.empty())
                    feature_selection().resource_paths.try_emplace(item_);
            } else if (key == "path" && is_string && !package_.empty() && !feature_.empty() && !item_.empty())
                feature_selection().resource_paths[item_] = text;
            return;
        case StateSection::Shared:
            if (key == "id" && is_string)
                item_ = text;
            else if (key == "path" && is_string && !item_.empty())
                m_.shared_resource_paths[item_] = text;
            return;
        }
    }
};

// Whether a text is whole as the writer leaves it: "format_version = 1"
// first, then only blank lines, the writer's section headers and key = value
// lines whose values read, every section with the keys the writer always
// gives it, and last the closing line (kStateEndLine) with a line feed. A
// file cut short anywhere, between two lines as much as inside one, has no
// closing line. A file of an older writer has none either: whole or cut,
// nothing in it tells, so it is not taken (see take_temporary).
class WholeCheck {
public:
    bool whole(const std::string &text)
    {
        if (text.empty() || text.back() != '\n')
            return false;
        std::istringstream lines(text);
        std::string line;
        if (!std::getline(lines, line) || line != "format_version = 1")
            return false;
        while (std::getline(lines, line))
            if (ended_ || !take(line))
                return false; // nothing follows the closing line
        return ended_;
    }

private:
    std::string section_;
    std::set<std::string> keys_;

    bool ended_ = false;

    bool take(const std::string &line)
    {
        if (line.empty())
            return true;
        if (line == kStateEndLine) {
            ended_ = true;
            return close();
        }
        if (line == "[[package]]" || line == "[[feature]]" || line == "[[resource]]" || line == "[[shared_resource]]" ||
            line == "[feature.values]") {
            if (!close())
                return false;
            section_ = line;
            keys_.clear();
            return true;
        }
        size_t eq = line.find(" = ");
        if (section_.empty() || eq == std::string::npos || eq == 0)
            return false;
        std::string key = line.substr(0, eq), value = line.substr(eq + 3), text;
        bool flag;
        bool reads = (section_ == "[[feature]]" && key == "enabled") ? toml_parse_bool(value, flag)
                                                                      : toml_parse_string(value, text);
        return reads && keys_.insert(key).second;
    }

    // The section that ends has what the writer always writes in it.
    bool close() const
    {
        static const std::map<std::string, std::set<std::string>> kRequired = {
            {"[[package]]", {"id", "version"}},
            {"[[feature]]", {"package_id", "id"}},
            {"[[resource]]", {"package_id", "feature_id", "id", "path"}},
            {"[[shared_resource]]", {"id", "path"}},
        };
        if (section_.empty())
            return true;
        if (section_ == "[feature.values]")
            return !keys_.empty();
        std::set<std::string> optional = keys_;
        for (const std::string &key : kRequired.at(section_))
            if (!optional.erase(key))
                return false;
        return optional.empty() || (section_ == "[[feature]]" && optional == std::set<std::string>{"enabled"});
    }
};

// Far above what the writer writes for the largest store.
constexpr uintmax_t kMaxStateBytes = 64u << 20;

// A name beside file for a copy kept aside: file's name with the suffix,
// then with "-2", "-3" and on, the first that no file holds yet; or, given
// the bytes to keep, a name that holds exactly them already (*same set).
// Empty when every name is taken.
std::filesystem::path kept_name(const std::filesystem::path &file, const std::string &suffix,
                                const std::string *bytes = nullptr, bool *same = nullptr)
{
    std::error_code ec;
    for (int n = 1; n <= 1000; n++) {
        std::filesystem::path name = file;
        name += suffix + (n > 1 ? "-" + std::to_string(n) : std::string());
        const auto status = std::filesystem::symlink_status(name, ec);
        if (!std::filesystem::exists(status))
            return name;
        if (bytes && std::filesystem::is_regular_file(status) && mods_read_state_bytes(name) == *bytes) {
            *same = true;
            return name;
        }
    }
    return {};
}

// Keeps the bytes file holds now aside under a name of the suffix's (a link
// to them, else a copy), unless a name there holds them already. Returns the
// name, empty when they could not be kept. bytes are file's as read (empty
// when it cannot be read; the copy is then made without comparing).
std::filesystem::path keep_copy_aside(const std::filesystem::path &file, const std::string &suffix,
                                      const std::string &bytes)
{
    bool same = false;
    const std::filesystem::path name = kept_name(file, suffix, bytes.empty() ? nullptr : &bytes, &same);
    if (name.empty() || !(same || plat_keep_copy(file.c_str(), name.c_str())))
        return {};
    return name;
}

// Moves a temporary file the reader does not take to a name of its own,
// which the next commit (writing the temporary file anew) leaves alone.
// Returns the name it is kept under for messages.
std::string move_aside(const std::filesystem::path &folder, const std::filesystem::path &tmp,
                       const std::filesystem::path &file, const char *suffix)
{
    const std::filesystem::path kept = kept_name(file, suffix);
    const bool moved = !kept.empty() && std::rename(tmp.c_str(), kept.c_str()) == 0;
    return mods_state_shown(folder, moved ? kept : tmp);
}

// A file at the temporary name that the writer made: a plain file with no
// other name (the writer never makes links there).
bool writers_file(const std::filesystem::path &folder, const std::filesystem::path &tmp)
{
    struct stat st;
    if (lstat(tmp.c_str(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode) && st.st_nlink == 1)
        return true;
    std::fprintf(stderr,
                 "mods: %s is not a file this program wrote (a link, a folder, or a file with other names); it is "
                 "not read, and what it leads to is never written\n",
                 mods_state_shown(folder, tmp).c_str());
    return false;
}

// Which of the state file and a whole temporary file beside it holds the
// later mod choices.
enum class Later { temporary, state_file };

// By their modification times (times that cannot be read count as a failed
// publish leaves them: the temporary file later). When the times tie (a
// coarse clock, as on FAT and exFAT, puts two writes within one tick), what
// is in them decides, and *tied is set. This program writes the state file
// only by renaming its temporary file over it, and every commit makes the
// temporary file anew at that name, so no state file of this program's is
// ever written after a temporary file still there: a whole state file (the
// writer's form, closing line included) is the earlier of the two, and so is
// an empty one, which holds no choices. A state file with anything else in
// it was written by someone else (edited by hand, another program) at a time
// nothing tells; that is the user's own doing, and it is taken.
Later later_of(const std::filesystem::path &file, const std::filesystem::path &tmp, bool *tied)
{
    std::error_code a, b;
    const auto file_time = std::filesystem::last_write_time(file, a);
    const auto tmp_time = std::filesystem::last_write_time(tmp, b);
    *tied = !a && !b && file_time == tmp_time;
    if (!*tied)
        return !a && !b && file_time > tmp_time ? Later::state_file : Later::temporary;
    const std::string bytes = mods_read_state_bytes(file);
    return bytes.empty() || WholeCheck().whole(bytes) ? Later::temporary : Later::state_file;
}

// The state file holds the later choices: the temporary file is kept aside,
// named, and the state file is read.
void keep_temporary_aside(const std::filesystem::path &folder, const std::filesystem::path &file,
                          const std::filesystem::path &tmp, bool tied)
{
    const std::string shown_tmp = mods_state_shown(folder, tmp), shown = mods_state_shown(folder, file);
    const std::string kept = move_aside(folder, tmp, file, ".superseded");
    if (tied)
        std::fprintf(stderr,
                     "mods: %s and %s bear the same time, and %s was not written by this program (it does not end "
                     "with the closing line), so it is taken as the later; the mod choices come from %s and those "
                     "of %s are kept as %s\n",
                     shown_tmp.c_str(), shown.c_str(), shown.c_str(), shown.c_str(), shown_tmp.c_str(), kept.c_str());
    else
        std::fprintf(stderr,
                     "mods: %s holds mod choices that %s, changed after them, replaces; the mod choices come from "
                     "%s and the older ones are kept as %s\n",
                     shown_tmp.c_str(), shown.c_str(), shown.c_str(), kept.c_str());
}

// The temporary file holds the later choices but the state file bears the
// same time: the state file's bytes are kept aside first (a link to them,
// else a copy), unless it is empty or holds the same bytes, since which was
// written last is only the content's judgement. Names what was kept. False
// when they could not be kept: the state file must then stay where it is.
bool keep_tied_state(const std::filesystem::path &folder, const std::filesystem::path &file,
                     const std::filesystem::path &tmp)
{
    const std::string shown_tmp = mods_state_shown(folder, tmp), shown = mods_state_shown(folder, file);
    std::error_code ec;
    const bool empty = std::filesystem::file_size(file, ec) == 0 && !ec;
    const std::string bytes = mods_read_state_bytes(file); // empty also when it cannot be read
    std::string kept;
    bool ok = true;
    if (empty) {
        kept = shown + " is empty, so nothing of it needs keeping";
    } else if (!bytes.empty() && bytes == mods_read_state_bytes(tmp)) {
        kept = shown + " holds the same, so nothing of it needs keeping";
    } else {
        const std::filesystem::path name = keep_copy_aside(file, ".superseded", bytes);
        ok = !name.empty();
        kept = ok ? "the earlier ones of " + shown + " are kept as " + mods_state_shown(folder, name)
                  : shown + " could not be kept aside, so both files stay as they are";
    }
    std::fprintf(stderr,
                 "mods: %s and %s bear the same time; %s holds the last mod choices (this program never writes %s "
                 "after it), so the mod choices come from %s, and %s\n",
                 shown_tmp.c_str(), shown.c_str(), shown_tmp.c_str(), shown.c_str(), shown_tmp.c_str(), kept.c_str());
    return ok;
}

// Settles a "state.toml.tmp" beside the state file (present or not): a
// whole one that holds the later choices (see later_of) becomes the state
// file (or is read where it is when the rename fails). Returns the file to
// read from it, empty for none.
std::filesystem::path take_temporary(const std::filesystem::path &folder, const std::filesystem::path &file,
                                     bool present)
{
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    if (!writers_file(folder, tmp))
        return {};
    // Held while it is settled, so that no writer makes way for a commit
    // of its own meanwhile.
    const int held = plat_replace_claim(tmp.c_str(), 0);
    if (held < 0) {
        if (errno == EWOULDBLOCK)
            std::fprintf(stderr, "mods: %s is being written by another copy of this program; it is left to it\n",
                         mods_state_shown(folder, tmp).c_str());
        return {};
    }
    struct Release {
        int fd;
        ~Release() { ::close(fd); }
    } release{held};
    const std::string shown_tmp = mods_state_shown(folder, tmp), shown = mods_state_shown(folder, file);
    if (!WholeCheck().whole(mods_read_state_bytes(tmp))) {
        const std::string kept = move_aside(folder, tmp, file, ".incomplete");
        std::fprintf(stderr,
                     "mods: %s is not a whole state file (cut short, or written by an older version without the "
                     "closing line); %s and the file is kept as %s\n",
                     shown_tmp.c_str(),
                     present ? ("the mod choices come from " + shown).c_str() : "the mod choices start afresh",
                     kept.c_str());
        return {};
    }
    bool tied = false;
    if (present && later_of(file, tmp, &tied) == Later::state_file) {
        keep_temporary_aside(folder, file, tmp, tied);
        return {};
    }
    if (tied) {
        if (!keep_tied_state(folder, file, tmp))
            return tmp;
    } else if (present) {
        std::fprintf(stderr,
                     "mods: %s holds the last mod choices, which never took the place of %s; the mod choices come "
                     "from %s\n",
                     shown_tmp.c_str(), shown.c_str(), shown_tmp.c_str());
    } else {
        std::fprintf(stderr, "mods: %s was missing; the mod choices come from %s\n", shown.c_str(),
                     shown_tmp.c_str());
    }
    if (std::rename(tmp.c_str(), file.c_str()) == 0)
        return file;
    return tmp;
}

// A value from the file as printed: bytes other than printable ASCII as
// \xNN.
std::string toml_shown(const std::string &value)
{
    std::string out;
    for (unsigned char c : value) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// A state file without the writer's closing line is read as far as it
// goes; its bytes are kept aside first (a link to them, else a copy), so
// that the commit that rewrites it from what was read loses none of them.
void keep_unclosed_state(const std::filesystem::path &folder, const std::filesystem::path &file)
{
    const std::string bytes = mods_read_state_bytes(file);
    if (bytes.empty() || WholeCheck().whole(bytes))
        return;
    const std::filesystem::path kept = keep_copy_aside(file, ".incomplete", bytes);
    const bool ok = !kept.empty();
    const std::string shown = mods_state_shown(folder, file);
    // The first line names a format this version does not write: that, not
    // a missing closing line, is what the user needs to hear.
    const std::string first = bytes.substr(0, bytes.find('\n'));
    const std::string format = first.compare(0, 17, "format_version = ") == 0 ? first.substr(17, 40) : std::string();
    const std::string cause = !format.empty() && format != "1"
                                  ? "is of format_version " + toml_shown(format) +
                                        ", which this version does not know (a newer version's file?)"
                                  : "does not end with the closing line (cut short, edited by hand, or written by an "
                                    "older version)";
    std::fprintf(stderr, "mods: %s %s; its mod choices are read as far as they go, and %s\n", shown.c_str(),
                 cause.c_str(),
                 ok ? ("a copy is kept as " + mods_state_shown(folder, kept)).c_str() : "no copy of it could be kept");
}

// A state file past the reading bound is not read: it is renamed aside
// whole (no copy of that size is made) so that the next commit, which writes
// the choices afresh, loses none of it. False when it stays where it is, too
// large to read and not to be written over.
bool keep_oversized_state(const std::filesystem::path &folder, const std::filesystem::path &file, bool *kept_aside)
{
    *kept_aside = false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size <= kMaxStateBytes)
        return true;
    const std::filesystem::path kept = kept_name(file, ".incomplete");
    const bool moved = !kept.empty() && std::rename(file.c_str(), kept.c_str()) == 0;
    const std::string shown = mods_state_shown(folder, file);
    std::fprintf(stderr, "mods: %s is %ju bytes, more than a state file holds (at most %ju); it is not read, %s\n",
                 shown.c_str(), size, kMaxStateBytes,
                 moved ? ("the mod choices start afresh, and the file is kept whole as " +
                          mods_state_shown(folder, kept)).c_str()
                       : "and it could not be renamed aside, so the mod choices are not written over it");
    *kept_aside = moved;
    return moved;
}

// The whole text of a state file of at most kMaxStateBytes; false when it
// is not a regular file, is larger or cannot be read, with why in words.
bool read_bounded(const std::filesystem::path &file, std::string &text, std::string &why)
{
    PlatOpenRefusal refusal = kPlatOpen_Ok;
    uint64_t size = 0;
    if (plat_read_regular_string(file.c_str(), kMaxStateBytes, text, &refusal, &size))
        return true;
    why = plat_refusal_sized_string(refusal, errno, size, kMaxStateBytes, "a state file holds");
    return false;
}

} // namespace

std::string mods_read_state_bytes(const std::filesystem::path &file)
{
    std::string text;
    return plat_read_regular_string(file.c_str(), kMaxStateBytes, text, nullptr) ? text : std::string();
}

bool mods_read_state(ModsManager &manager, std::string *error)
{
    manager.selections.clear();
    manager.shared_resource_paths.clear();
    mods_lists_changed();
    const std::filesystem::path file = mods_state_path(manager.mods_folder);
    bool present = std::filesystem::exists(file); // other status errors throw to the entry point
    bool kept_aside = false;
    if (present && !keep_oversized_state(manager.mods_folder, file, &kept_aside)) {
        if (error)
            *error = "mod state file too large to read, and it could not be kept aside";
        return false;
    }
    present = present && !kept_aside;
    if (present)
        keep_unclosed_state(manager.mods_folder, file);
    std::filesystem::path path = take_temporary(manager.mods_folder, file, present);
    if (path.empty() && present)
        path = file;
    if (path.empty())
        return true;
    std::string text, why;
    if (!read_bounded(path, text, why)) {
        if (error)
            *error = "cannot read mod state " + path.string() + ": " + why;
        return false;
    }
    StateReader reader(manager);
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw))
        reader.line(raw);
    return true;
}
