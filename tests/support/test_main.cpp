// The main of every test program: GoogleTest with a workspace for each test
// and two guards after it.
//
// Workspace: a test owns its files. Each test starts in a fresh temporary
// working folder ("<tmp>/work"), and the program's own location as the
// launcher and the host see it (desktop_module_path, the folder they keep
// rom.cfg, disc.cfg, keybinds.ini and the other remembered files in) is
// "<tmp>/exe/<program>", an empty folder; the folder is removed afterwards.
// A test that needs the real location sets desktop_set_module_path_override
// back to nullptr itself. A test program that a test starts as a helper in
// a folder of that test's own keeps that working folder.
//
// Folder guard: no test writes beside the test program (the build folder,
// where the game keeps rom.cfg, config.ini, keybinds.ini, saves/ and mods/
// when it runs from there) or in the working folder the program started in.
// Before each test the guard notes the entries of both folders and of their
// subfolders one level down; a test after which one was added, removed or
// rewritten fails with the entry's name. A file counts as rewritten when its
// size, modification time or inode changed (a file replaced by a rename gets
// a new inode even when size and time match); for a link to a file, the
// file it points to counts too, since the program writes through links.
//
// Switch guard: a switch the program reads through plat_env_switch must have
// a row in the switch table (src/platform/posix/env_switches.c).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/env_switches.h"
#include "platform/posix/exe_paths.h"

namespace {

namespace fs = std::filesystem;

// What a file or folder looks like from outside without reading it.
struct Stamp {
    bool present = false;
    uintmax_t size = 0;
    int64_t mtime_ns = 0;
    ino_t inode = 0;
    dev_t device = 0;
    bool operator==(const Stamp &o) const
    {
        return present == o.present && size == o.size && mtime_ns == o.mtime_ns && inode == o.inode &&
               device == o.device;
    }
};

struct Entry {
    bool folder = false;
    Stamp own;
    Stamp linked;  // the file a link points to
    // A folder's own time is compared only for the watched folders (their
    // "/." entries); a subfolder's files are listed instead.
    bool same(const Entry &o, bool own_time) const
    {
        if (folder || o.folder)
            return folder == o.folder && (!own_time || own == o.own);
        return own == o.own && linked == o.linked;
    }
};

using Snapshot = std::map<std::string, Entry>;

Stamp stamp_of(const struct stat &st)
{
    Stamp s;
    s.present = true;
    s.size = S_ISDIR(st.st_mode) ? 0 : (uintmax_t)st.st_size;
    s.mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

bool read_entry(const fs::path &p, Entry &e)
{
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0)
        return false;
    e.folder = S_ISDIR(st.st_mode);
    e.own = stamp_of(st);
    // Only a link to a file is followed: a link to a folder elsewhere (a
    // temporary folder, say) changes with whatever happens there.
    struct stat target {};
    if (S_ISLNK(st.st_mode) && stat(p.c_str(), &target) == 0 && S_ISREG(target.st_mode))
        e.linked = stamp_of(target);
    return true;
}

// The folder itself (its time changes when an entry is made or removed, even
// one made and removed again), its entries and those of its subfolders.
void note_folder(const fs::path &root, Snapshot &out)
{
    Entry self;
    if (!read_entry(root, self))
        return;
    out[root.string() + "/."] = self;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        Entry e;
        if (!read_entry(it->path(), e))
            continue;
        out[it->path().string()] = e;
        if (!e.folder)
            continue;
        std::error_code sub_ec;
        for (fs::directory_iterator sub(it->path(), sub_ec), sub_end; !sub_ec && sub != sub_end;
             sub.increment(sub_ec)) {
            Entry s;
            if (read_entry(sub->path(), s) && !s.folder)
                out[sub->path().string()] = s;
        }
    }
}

class FolderGuard : public ::testing::EmptyTestEventListener {
public:
    FolderGuard()
    {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec)
            folders_.insert(exe.parent_path());
        fs::path cwd = fs::current_path(ec);
        if (!ec)
            folders_.insert(cwd);
    }

    void OnTestStart(const ::testing::TestInfo &) override { before_ = take(); }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        Snapshot after = take();
        std::vector<std::string> changes;
        for (const auto &[name, entry] : after) {
            auto it = before_.find(name);
            if (it == before_.end())
                changes.push_back("added " + name);
            else if (ends_with_dot(name) && !it->second.same(entry, true))
                changes.push_back("an entry was made or removed in " + folder_of(name));
            else if (!it->second.same(entry, false))
                changes.push_back(it->second.own == entry.own ? "rewrote the file " + name + " links to"
                                                              : "rewrote " + name);
        }
        for (const auto &[name, entry] : before_)
            if (!after.count(name))
                changes.push_back("removed " + name);
        if (changes.empty())
            return;
        std::string text;
        for (const std::string &c : changes)
            text += "\n  " + c;
        ADD_FAILURE() << "this test (or a test program running at the same time) changed the build or working "
                         "folder; a test must keep its files in a temporary folder of its own:"
                      << text;
    }

private:
    static bool ends_with_dot(const std::string &s) { return s.size() >= 2 && s.compare(s.size() - 2, 2, "/.") == 0; }
    static std::string folder_of(const std::string &s) { return s.substr(0, s.size() - 2); }

    Snapshot take() const
    {
        Snapshot s;
        for (const fs::path &f : folders_)
            note_folder(f, s);
        return s;
    }

    std::set<fs::path> folders_;
    Snapshot before_;
};

class Workspace : public ::testing::EmptyTestEventListener {
public:
    Workspace()
    {
        std::error_code ec;
        start_ = fs::current_path(ec);
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        program_ = exe.filename();
        if (program_.empty())
            program_ = "test_program";
        // Started in the build folder or below it (ctest): each test gets a
        // working folder of its own.
        fs::path rel = fs::relative(start_, exe.parent_path(), ec);
        own_cwd_ = !ec && !rel.empty() && *rel.begin() != "..";
    }

    void OnTestStart(const ::testing::TestInfo &) override
    {
        std::string tmpl = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            ADD_FAILURE() << "no temporary folder for the test";
            return;
        }
        root_ = tmpl;
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "exe");
        if (own_cwd_)
            fs::current_path(root_ / "work");
        module_ = (root_ / "exe" / program_).string();
        desktop_set_module_path_override(module_.c_str());
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        desktop_set_module_path_override(nullptr);
        std::error_code ec;
        if (own_cwd_)
            fs::current_path(start_, ec);
        if (!root_.empty())
            fs::remove_all(root_, ec);
        root_.clear();
    }

private:
    fs::path start_, program_, root_;
    std::string module_;
    bool own_cwd_ = true;
};

class SwitchGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        for (size_t i = 0; const char *name = plat_env_unlisted_read(i); i++)
            if (reported_.insert(name).second)
                ADD_FAILURE() << "the program read the environment switch " << name
                              << ", which src/platform/posix/env_switches.c does not list: add its row there "
                                 "(name, values, default, effect) and the same row to the switch table in README.md";
    }

private:
    std::set<std::string> reported_;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    // Start events go in this order, end events in the reverse one: the
    // folder guard looks before the workspace is made and after it is gone.
    listeners.Append(new FolderGuard);
    listeners.Append(new SwitchGuard);
    listeners.Append(new Workspace);
    return RUN_ALL_TESTS();
}
