// The output folder's copy beside it while the generator runs, under the
// lock of the output: made under a name of its own, renamed once whole, put
// back when the run fails (only the very folder this run made), removed
// when it succeeds.
#include "launcher/codegen_backup.h"

#include "platform/posix/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace codegen {

namespace fs = std::filesystem;

namespace {

std::string failed(const fs::path &shown, const std::error_code &ec)
{
    return shown.string() + ": " + ec.message();
}

// What a file that is neither a regular file, a folder nor a link is.
const char *kind_of(fs::file_type type)
{
    switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block: return "a block device";
    case fs::file_type::character: return "a character device";
    default: return "of a kind that cannot be copied";
    }
}

bool exists_here(const fs::path &p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool folder_here(const fs::path &p)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

std::string errno_text(const fs::path &at)
{
    return failed(at, std::error_code(errno, std::generic_category()));
}

// Copies what is left of in to out; false, errno set, when a read or a
// write fails.
bool copy_bytes(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w == 0)
                errno = EIO; // nothing written, and no reason given
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// The outcome of giving a copied entry its original's group: a group this
// user is no member of is not theirs to give (the copy keeps the user's
// own, as any copy they make would), and is no failure. Given before the
// permission bits, which keep the set-group-ID bit only on a group the user
// is in.
bool keep_group(int chown_result)
{
    return chown_result == 0 || errno == EPERM;
}

// Copies one regular file into the new file to, with its exact permission
// bits (whatever the umask) and modification time. Read and written here
// rather than by the library, whose copy names a disk that fills part way
// through a file an I/O error. Opened without waiting: a FIFO put in the
// file's place meanwhile fails the copy instead of holding it.
std::string copy_file_keeping_time(const fs::path &from, const fs::path &to, const fs::path &shown)
{
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno_text(shown);
    struct stat st {};
    int out = fstat(in, &st) == 0 ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    std::string why;
    if (out < 0 || !copy_bytes(in, out) || !keep_group(fchown(out, uid_t(-1), st.st_gid)) ||
        fchmod(out, st.st_mode & 07777) != 0 || futimens(out, times) != 0)
        why = errno_text(shown);
    close(in);
    if (out >= 0 && close(out) != 0 && why.empty())
        why = errno_text(shown);
    return why;
}

// Copies the link from as a link, with its own modification time (set on
// the link itself, never on what it leads to).
std::string copy_link(const fs::path &from, const fs::path &to, const fs::path &shown)
{
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0)
        return errno_text(shown);
    std::error_code ec;
    fs::copy_symlink(from, to, ec);
    if (ec)
        return failed(shown, ec);
    if (!keep_group(lchown(to.c_str(), uid_t(-1), st.st_gid)))
        return errno_text(shown);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? std::string() : errno_text(shown);
}

std::string copy_tree(const fs::path &from, const fs::path &to, const fs::path &shown);

// One entry of a folder being copied; an empty text when it was copied,
// else why not.
std::string copy_entry(const fs::directory_entry &entry, const fs::path &to, const fs::path &shown)
{
    std::error_code ec;
    const fs::file_status st = entry.symlink_status(ec);
    if (ec)
        return failed(shown, ec);
    switch (st.type()) {
    case fs::file_type::directory: return copy_tree(entry.path(), to, shown);
    case fs::file_type::symlink: return copy_link(entry.path(), to, shown);
    case fs::file_type::regular: return copy_file_keeping_time(entry.path(), to, shown);
    default: return shown.string() + " is " + kind_of(st.type());
    }
}

// Copies the folder from into the new folder to, links as links, every
// file and folder with the permission bits and modification time of its
// original: a folder put back from the copy looks unchanged to the build.
// An empty text when all of it was copied, else why not (a folder or file
// that cannot be read stops it: the copy then stands unfinished).
std::string copy_tree(const fs::path &from, const fs::path &to, const fs::path &shown)
{
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0)
        return errno_text(shown);
    if (mkdir(to.c_str(), 0700) != 0)
        return errno_text(to);
    std::error_code ec;
    fs::directory_iterator it(from, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        std::string why = copy_entry(*it, to / name, shown / name);
        if (!why.empty())
            return why;
    }
    if (ec)
        return failed(shown, ec);
    // Only now: filling the copy changed its time, and a folder the owner
    // may not write to is filled first.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!keep_group(lchown(to.c_str(), uid_t(-1), st.st_gid)) || chmod(to.c_str(), st.st_mode & 07777) != 0 ||
        utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return errno_text(shown);
    return std::string();
}

// Writes everything of the file system that holds folder to disk.
std::string sync_file_system(const fs::path &folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno_text(folder);
    std::string why = syncfs(fd) == 0 ? std::string() : errno_text(folder);
    close(fd);
    return why;
}

// Renames from to the name to, only when nothing is there; false with errno
// set otherwise.
bool rename_new(const fs::path &from, const fs::path &to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    if (exists_here(to)) {
        errno = EEXIST;
        return false;
    }
    // A file system without the flag: checked just before instead.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Gives the owner every permission on folder and on each folder in it,
// links not followed, so that all of it can be removed.
void make_writable(const fs::path &folder)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        make_writable(it->path());
}

// Moves folder to the name of a folder on its way out; the name it is
// under now, empty (errno set) when it could not be moved.
fs::path move_out_of_the_way(const fs::path &folder, const fs::path &discarded, const fs::path &spare)
{
    if (rename_new(folder, discarded))
        return discarded;
    if (errno != EEXIST && errno != ENOTEMPTY)
        return fs::path();
    return !spare.empty() && rename_new(folder, spare) ? spare : fs::path();
}


// The mark a run writes last inside its copy, once everything else in it
// is on disk: only a folder with this run's mark, naming that very folder
// (its device and inode, which a copy of it made by hand, with cp -a or
// otherwise, never has), is a copy a Generate made whole.
constexpr char kMarkName[] = ".orvane-whole-copy";

std::string mark_text(const fs::path &out, const struct stat &folder)
{
    return "whole copy of " + out.string() + " made by Generate; folder " + std::to_string(folder.st_dev) + ":" +
           std::to_string(folder.st_ino) + "\n";
}

// Runs change() on folder with write and search permission for its owner
// (given for the while when missing), then puts back its permission bits
// and times as they were: the mark comes and goes without a trace on the
// folder itself. False, errno set, when folder cannot be read.
template <typename Change> bool on_folder_as_it_was(const fs::path &folder, Change change)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return false;
    const bool opened = (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR);
    if (opened)
        chmod(folder.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
    const bool ok = change();
    const int err = errno;
    if (opened)
        chmod(folder.c_str(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
    errno = err;
    return ok;
}

// Writes the mark into the copy of out at folder, on disk before it
// returns. Empty when it is there, else why not.
std::string write_mark(const fs::path &folder, const fs::path &out)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return errno_text(folder);
    const fs::path mark = folder / kMarkName;
    const std::string text = mark_text(out, st);
    const bool ok = on_folder_as_it_was(folder, [&] {
        // One copied along from an output it was left in goes first.
        if (unlink(mark.c_str()) != 0 && errno != ENOENT)
            return false;
        int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
        if (fd < 0)
            return false;
        bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
        return (close(fd) == 0) && written;
    });
    if (!ok)
        return errno_text(mark);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return std::string();
}

// Whether folder holds the mark of a whole copy of out that names it.
bool marked_whole(const fs::path &folder, const fs::path &out)
{
    struct stat st {}, mark_st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // O_NONBLOCK: a FIFO at the name opens at once and is then refused as
    // no regular file.
    int fd = open((folder / kMarkName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    ssize_t n = fstat(fd, &mark_st) == 0 && S_ISREG(mark_st.st_mode) && mark_st.st_nlink == 1
                    ? read(fd, text, sizeof text)
                    : -1;
    close(fd);
    return n > 0 && std::string(text, size_t(n)) == mark_text(out, st);
}

// Takes the mark out of a copy put back as the output.
void remove_mark(const fs::path &folder)
{
    const fs::path mark = folder / kMarkName;
    if (exists_here(mark))
        on_folder_as_it_was(folder, [&] { return unlink(mark.c_str()) == 0; });
}

bool same_entry(const fs::path &a, const fs::path &b);

// Whether two folders hold the same entries (the mark aside), each the same
// by same_entry. Anything that cannot be read counts as a difference.
bool same_folder(const fs::path &a, const fs::path &b)
{
    std::map<std::string, fs::path> left, right;
    for (auto *side : {&left, &right}) {
        std::error_code ec;
        const fs::path &folder = side == &left ? a : b;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() != kMarkName)
                (*side)[it->path().filename().string()] = it->path();
        if (ec)
            return false;
    }
    if (left.size() != right.size())
        return false;
    for (const auto &[name, path] : left) {
        auto other = right.find(name);
        if (other == right.end() || !same_entry(path, other->second))
            return false;
    }
    return true;
}

// Same kind; a file with the same bytes, a link with the same target, a
// folder with the same entries.
bool same_entry(const fs::path &a, const fs::path &b)
{
    std::error_code ea, eb;
    const fs::file_status sa = fs::symlink_status(a, ea), sb = fs::symlink_status(b, eb);
    if (ea || eb || sa.type() != sb.type())
        return false;
    switch (sa.type()) {
    case fs::file_type::directory: return same_folder(a, b);
    case fs::file_type::symlink: return fs::read_symlink(a, ea) == fs::read_symlink(b, eb) && !ea && !eb;
    case fs::file_type::regular: {
        if (fs::file_size(a, ea) != fs::file_size(b, eb) || ea || eb)
            return false;
        std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
        std::istreambuf_iterator<char> ia(fa), ib(fb), end;
        return fa && fb && std::equal(ia, end, ib, end);
    }
    default: return false;
    }
}

} // namespace

OutputBackup::OutputBackup(const std::string &root, const std::string &out_dir) : shown_(out_dir)
{
    if (resolve(root) && lock() && clear_leftovers())
        make_copy();
    if (!armed_)
        finish();
}

OutputBackup::~OutputBackup()
{
    if (armed_)
        undo();
    finish();
}

bool OutputBackup::refuse(const std::string &why)
{
    refusal_ = "Generation did not start, nothing was changed: " + shown_ + " could not be backed up first (" + why +
               ").";
    return false;
}

// Only a folder strictly inside the project is the output: one that
// resolves elsewhere (a link to another disk, "..") is the user's, and the
// generator never works on it unguarded.
bool OutputBackup::resolve(const std::string &root)
{
    std::error_code ec_root, ec_out;
    const fs::path root_c = fs::weakly_canonical(root, ec_root);
    const fs::path out = fs::weakly_canonical(fs::path(root) / shown_, ec_out);
    if (ec_root || ec_out)
        return refuse(failed(shown_, ec_root ? ec_root : ec_out));
    const fs::path rel = out.lexically_relative(root_c);
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return refuse(shown_ + " resolves to " + out.string() + ", outside the project");
    out_ = out;
    whole_ = out.string() + ".before-generate";
    incomplete_ = whole_.string() + ".incomplete";
    discarded_ = whole_.string() + ".discarded";
    return true;
}

// One generation at a time: the lock beside the output, in the folder the
// output goes in (made now when missing, as the generator would make it,
// and removed again unless the run's output stays).
bool OutputBackup::lock()
{
    for (fs::path p = out_.parent_path(); p != p.parent_path() && !exists_here(p); p = p.parent_path())
        parents_made_.push_back(p);
    std::error_code ec;
    fs::create_directories(out_.parent_path(), ec);
    if (ec)
        return refuse(failed(out_.parent_path(), ec));
    lock_ = std::make_unique<GenerateLock>(out_);
    switch (lock_->outcome()) {
    case GenerateLock::Outcome::Held: return true;
    case GenerateLock::Outcome::Busy: {
        // The generator holds the lock with its launcher: a launcher that
        // is gone (killed) left its generator running.
        const long pid = lock_->holder_pid();
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            refusal_ = "Generation did not start, nothing was changed: the generator started by launcher pid " +
                       std::to_string(pid) + ", which has ended, is still working on " + shown_ + ".";
        else
            refusal_ = "Generation did not start, nothing was changed: another launcher" +
                       (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()) + " is generating " +
                       shown_ + " right now.";
        return false;
    }
    case GenerateLock::Outcome::Failed: break;
    }
    return refuse(lock_->failure());
}

// What a run that never ended left: a copy it marked whole goes back over
// the output first; an unfinished copy or a folder on its way out goes.
// Anything else at the copy's name is not ours to put back: it is left as
// it is, and the run does not start.
bool OutputBackup::clear_leftovers()
{
    for (const fs::path &left : {discarded_, incomplete_}) {
        if (!exists_here(left))
            continue;
        std::string why;
        const Cleared cleared = clear_away(left, why);
        if (cleared == Cleared::Stuck)
            return refuse(why);
        if (cleared == Cleared::Removed)
            std::fprintf(stderr, "orvane-codegen: removed %s, left unfinished by a run that was stopped\n",
                         left.c_str());
    }
    if (!exists_here(whole_))
        return true;
    if (!folder_here(whole_))
        return refuse(whole_.string() + " is in the way and is not a folder");
    if (!marked_whole(whole_, out_)) {
        std::fprintf(stderr, "orvane-codegen: %s is not a copy that a Generate made whole; it is left as it is\n",
                     whole_.c_str());
        refusal_ = "Generation did not start, nothing was changed: " + shown_of(whole_) +
                   " is not a copy that a Generate made whole (it has no mark of one), so it is not put back over " +
                   shown_ + " and is left as it is. Move it away or remove it, then generate again.";
        return false;
    }
    if (!put_back(false).empty())
        return refuse("the copy " + whole_.string() + " kept by an earlier run could not be put back");
    std::fprintf(stderr, "orvane-codegen: put %s back from %s, kept whole by a run that never ended\n",
                 out_.c_str(), whole_.c_str());
    return true;
}

bool OutputBackup::make_copy()
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(out_, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return refuse(failed(shown_, ec));
    if (fs::exists(st) && !fs::is_directory(st))
        return refuse(shown_ + " is not a folder");
    if (fs::exists(st)) {
        std::string why = copy_tree(out_, incomplete_, shown_);
        if (why.empty())
            why = sync_file_system(incomplete_);
        // Last: only a copy wholly on disk bears the mark.
        if (why.empty())
            why = write_mark(incomplete_, out_);
        if (why.empty()) {
            // Held open: only this very folder ever goes back over the output.
            copy_fd_ = open(incomplete_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (copy_fd_ < 0)
                why = errno_text(incomplete_);
        }
        if (why.empty() && !rename_new(incomplete_, whole_))
            why = errno_text(whole_);
        if (!why.empty()) {
            std::string stuck;
            if (exists_here(incomplete_))
                clear_away(incomplete_, stuck);
            return refuse(why);
        }
        plat_sync_parent(whole_.c_str());
    }
    // Without an output folder there is nothing to keep: a failed run's
    // output is removed.
    armed_ = true;
    return true;
}

bool OutputBackup::copy_is_ours() const
{
    struct stat held {}, named {};
    return copy_fd_ >= 0 && fstat(copy_fd_, &held) == 0 && lstat(whole_.c_str(), &named) == 0 &&
           S_ISDIR(named.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes folder, whose contents are this program's own (a copy, or an
// output being replaced by its copy); one that resists is made writable
// for its owner first. One that still cannot be removed is moved out of
// the way under a name of its own (when it is not under one already), so
// that no later run is blocked by it; each step that fails is named on
// standard error. Stuck, with why, when even that fails.
OutputBackup::Cleared OutputBackup::clear_away(const fs::path &folder, std::string &why)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) {
        make_writable(folder);
        ec.clear();
        fs::remove_all(folder, ec);
    }
    if (!ec)
        return Cleared::Removed;
    std::fprintf(stderr, "orvane-codegen: cannot remove %s: %s\n", folder.c_str(), ec.message().c_str());
    if (folder != discarded_ && folder != incomplete_) {
        std::fprintf(stderr, "orvane-codegen: left %s as it is; remove it by hand\n", folder.c_str());
        return Cleared::SetAside;
    }
    const fs::path aside = free_aside_name();
    if (aside.empty() || !rename_new(folder, aside)) {
        why = aside.empty() ? folder.string() + " cannot be removed, and no name is free to move it to"
                            : errno_text(folder);
        std::fprintf(stderr, "orvane-codegen: cannot move %s out of the way either: %s\n", folder.c_str(),
                     why.c_str());
        return Cleared::Stuck;
    }
    std::fprintf(stderr, "orvane-codegen: moved %s aside to %s; remove it by hand\n", folder.c_str(),
                 aside.c_str());
    notes_.push_back(shown_of(folder) + " could not be removed (" + ec.message() + ") and was moved to " +
                     shown_of(aside) + "; remove it by hand.");
    return Cleared::SetAside;
}

// "<out>.replaced-1", "-2" and on: the first name nothing holds yet; empty
// when every one is taken.
fs::path OutputBackup::free_replaced_name() const
{
    for (int n = 1; n <= 1000; n++) {
        fs::path name = out_.string() + ".replaced-" + std::to_string(n);
        if (!exists_here(name))
            return name;
    }
    return fs::path();
}

// A name beside the output as the project names it (for the page).
std::string OutputBackup::shown_of(const fs::path &beside) const
{
    return (fs::path(shown_).parent_path() / beside.filename()).string();
}

std::string OutputBackup::notes() const
{
    std::string text;
    for (const std::string &note : notes_)
        text += (text.empty() ? "" : "\n") + note;
    return text;
}

// "<out>.before-generate.discarded-2", "-3" and on: the first name nothing
// holds yet; empty when every one is taken.
fs::path OutputBackup::free_aside_name() const
{
    for (int n = 2; n <= 1000; n++) {
        fs::path name = discarded_.string() + "-" + std::to_string(n);
        if (!exists_here(name))
            return name;
    }
    return fs::path();
}

// Puts the copy back over the output: only the copy this run made when own
// is set, otherwise a copy an earlier run marked whole (the lock is held, so
// whatever run made it has ended; see clear_leftovers). Empty when it went back; else what the
// user must learn, the output left as the generator left it.
std::string OutputBackup::put_back(bool own)
{
    const std::string copy_shown = shown_ + ".before-generate";
    if (own && !copy_is_ours()) {
        const bool gone = !exists_here(whole_);
        std::fprintf(stderr, "orvane-codegen: %s stays as the generator left it: %s\n", out_.c_str(),
                     gone ? ("its copy " + whole_.string() + " was removed while the generator ran").c_str()
                          : (whole_.string() + " is no longer the copy this run made; it is left as it is").c_str());
        return shown_ + " is not as it was before: " +
               (gone ? "its copy " + copy_shown + " was removed while the generator ran"
                     : copy_shown + " is no longer the copy this run made") +
               ", so " + shown_ + " stays as the generator left it.";
    }
    // The output goes out of the way first and comes back when the copy
    // cannot take its place. The output a run that never ended left may
    // since hold work of somebody's (edits, a generation from the command
    // line): unless it is the same as the copy, it is kept under a name of
    // its own rather than removed.
    fs::path aside;
    bool keep_aside = false;
    if (exists_here(out_)) {
        keep_aside = !own && !same_entry(out_, whole_);
        aside = keep_aside ? free_replaced_name() : move_out_of_the_way(out_, discarded_, free_aside_name());
        if (keep_aside && !aside.empty() && !rename_new(out_, aside))
            aside.clear();
        if (aside.empty()) {
            const std::string why = std::error_code(errno, std::generic_category()).message();
            std::fprintf(stderr, "orvane-codegen: cannot move %s out of the way: %s\n", out_.c_str(), why.c_str());
            return shown_ + " could not be put back as it was (" + why + "): it stays as the generator left it, and " +
                   copy_shown + " goes back at the next Generate.";
        }
    }
    if (std::rename(whole_.c_str(), out_.c_str()) != 0) {
        const std::string why = std::error_code(errno, std::generic_category()).message();
        if (!aside.empty())
            std::rename(aside.c_str(), out_.c_str());
        std::fprintf(stderr, "orvane-codegen: cannot put %s back from %s: %s\n", out_.c_str(), whole_.c_str(),
                     why.c_str());
        return shown_ + " could not be put back as it was (" + why + "): it stays as the generator left it, and " +
               copy_shown + " goes back at the next Generate.";
    }
    plat_sync_parent(out_.c_str());
    remove_mark(out_);
    if (!own)
        notes_.push_back(shown_ + " was put back from " + shown_of(whole_) + ", kept whole by a Generate that never ended" +
                         (keep_aside ? "; what " + shown_ + " held instead is kept as " + shown_of(aside) + "."
                                     : "."));
    std::string stuck;
    if (!aside.empty() && !keep_aside)
        clear_away(aside, stuck);
    return std::string();
}

// The output a failed run made where there was none goes.
std::string OutputBackup::remove_output()
{
    if (!exists_here(out_))
        return std::string();
    const fs::path aside = move_out_of_the_way(out_, discarded_, free_aside_name());
    if (aside.empty()) {
        const std::string why = std::error_code(errno, std::generic_category()).message();
        std::fprintf(stderr, "orvane-codegen: cannot remove %s: %s\n", out_.c_str(), why.c_str());
        return shown_ + ", written by the failed run where there was none, could not be removed (" + why + ").";
    }
    std::string stuck;
    clear_away(aside, stuck);
    return std::string();
}

std::string OutputBackup::undo()
{
    if (!armed_)
        return std::string();
    armed_ = false;
    const std::string note = copy_fd_ >= 0 ? put_back(true) : remove_output();
    finish();
    return note;
}

void OutputBackup::keep()
{
    if (!armed_)
        return;
    armed_ = false;
    kept_ = true;
    if (copy_is_ours()) {
        // Renamed first: a kill while it is being removed leaves a folder
        // that is plainly on its way out, never a copy that looks whole.
        const fs::path aside = move_out_of_the_way(whole_, discarded_, free_aside_name());
        std::string stuck;
        if (aside.empty())
            std::fprintf(stderr,
                         "orvane-codegen: cannot remove %s: %s; remove it by hand, or the next generation puts it back\n",
                         whole_.c_str(), std::error_code(errno, std::generic_category()).message().c_str());
        else
            clear_away(aside, stuck);
    } else if (copy_fd_ >= 0 && exists_here(whole_)) {
        std::fprintf(stderr, "orvane-codegen: left %s as it is: it is no longer the copy this run made\n",
                     whole_.c_str());
    }
    finish();
}

// The lock goes; so do the folders made for it when nothing of the run
// stays in them (a folder somebody else filled meanwhile stays).
void OutputBackup::finish()
{
    if (copy_fd_ >= 0)
        close(copy_fd_);
    copy_fd_ = -1;
    if (lock_)
        lock_->release();
    std::error_code ec;
    if (!kept_)
        for (const fs::path &p : parents_made_)
            fs::remove(p, ec);
    parents_made_.clear();
}

} // namespace codegen
