// The output folder's copy beside it while the generator runs: made under a
// name of its own, renamed once whole, put back when the run fails, removed
// when it succeeds.
#include "launcher/codegen_backup.h"

#include "platform/posix/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Copies one regular file into the new file to, with its permission bits
// and modification time. Read and written here rather than by the library,
// whose copy names a disk that fills part way through a file an I/O error.
std::string copy_file_keeping_time(const fs::path &from, const fs::path &to, const fs::path &shown)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno_text(shown);
    struct stat st {};
    int out = fstat(in, &st) == 0 ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777) : -1;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    std::string why;
    if (out < 0 || !copy_bytes(in, out) || futimens(out, times) != 0)
        why = errno_text(shown);
    close(in);
    if (out >= 0 && close(out) != 0 && why.empty())
        why = errno_text(shown);
    return why;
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
    case fs::file_type::directory:
        return copy_tree(entry.path(), to, shown);
    case fs::file_type::symlink:
        // As a link; its own time stays (setting it would reach its target).
        fs::copy_symlink(entry.path(), to, ec);
        return ec ? failed(shown, ec) : std::string();
    case fs::file_type::regular:
        return copy_file_keeping_time(entry.path(), to, shown);
    default:
        return shown.string() + " is " + kind_of(st.type());
    }
}

// Copies the folder from into the new folder to, links as links, every
// file and folder with the modification time of its original: a folder put
// back from the copy looks unchanged to the build. An empty text when all
// of it was copied, else why not (the copy then stands unfinished).
std::string copy_tree(const fs::path &from, const fs::path &to, const fs::path &shown)
{
    std::error_code ec;
    fs::create_directory(to, ec);
    if (ec)
        return failed(to, ec);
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
    const fs::perms perms = fs::status(from, ec).permissions();
    if (!ec)
        fs::permissions(to, perms, ec);
    const fs::file_time_type when = ec ? fs::file_time_type() : fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, when, ec);
    return ec ? failed(shown, ec) : std::string();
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

} // namespace

OutputBackup::OutputBackup(const std::string &root, const std::string &out_dir) : shown_(out_dir)
{
    if (!resolve(root) || !clear_leftovers())
        return;
    // Folders above the output that the generator would create with it.
    for (fs::path p = out_.parent_path(); p != p.parent_path() && !exists_here(p); p = p.parent_path())
        parents_made_.push_back(p);
    make_copy();
}

OutputBackup::~OutputBackup()
{
    if (armed_)
        put_back();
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

// What a run that never ended left: a whole copy goes back over the output
// first; an unfinished copy or a folder on its way out goes.
bool OutputBackup::clear_leftovers()
{
    for (const fs::path &left : {discarded_, incomplete_}) {
        if (!exists_here(left))
            continue;
        std::error_code ec;
        fs::remove_all(left, ec);
        if (ec)
            return refuse(failed(left, ec));
        std::fprintf(stderr, "orvane-codegen: removed %s, left unfinished by a run that was stopped\n",
                     left.c_str());
    }
    if (!exists_here(whole_))
        return true;
    if (!folder_here(whole_))
        return refuse(whole_.string() + " is in the way and is not a folder");
    if (!put_back())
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
        if (why.empty()) {
            fs::rename(incomplete_, whole_, ec);
            if (ec)
                why = failed(whole_, ec);
        }
        if (!why.empty()) {
            fs::remove_all(incomplete_, ec);
            return refuse(why);
        }
        plat_sync_parent(whole_.c_str());
    }
    // Without an output folder there is nothing to keep: a failed run's
    // output is removed.
    armed_ = true;
    return true;
}

// Moves folder out of the way and removes it; false, with it left where it
// was, when it cannot be moved.
bool OutputBackup::discard(const fs::path &folder)
{
    std::error_code ec;
    fs::rename(folder, discarded_, ec);
    if (ec)
        return false;
    // What is left of it now goes at the next run.
    fs::remove_all(discarded_, ec);
    return true;
}

bool OutputBackup::put_back()
{
    std::error_code ec;
    const bool have_copy = folder_here(whole_);
    if (exists_here(out_) && !discard(out_)) {
        fs::remove_all(out_, ec);
        if (ec) {
            std::fprintf(stderr, "orvane-codegen: cannot remove %s: %s\n", out_.c_str(), ec.message().c_str());
            return false;
        }
    }
    if (have_copy) {
        fs::rename(whole_, out_, ec);
        if (ec) {
            std::fprintf(stderr, "orvane-codegen: cannot put %s back from %s: %s\n", out_.c_str(), whole_.c_str(),
                         ec.message().c_str());
            return false;
        }
        plat_sync_parent(out_.c_str());
    }
    // Deepest first; a folder that holds anything else stays.
    for (const fs::path &p : parents_made_)
        fs::remove(p, ec);
    return true;
}

void OutputBackup::keep()
{
    armed_ = false;
    if (folder_here(whole_) && !discard(whole_))
        std::fprintf(stderr, "orvane-codegen: cannot remove %s; remove it by hand, or the next generation puts it back\n",
                     whole_.c_str());
}

} // namespace codegen
