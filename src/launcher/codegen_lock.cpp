// The lock file beside the output folder: taken with flock() without
// waiting, checked to be the file at the name once held, named with the
// holder's process id, removed while still held.
#include "launcher/codegen_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace codegen {

namespace {

// Attempts when the file taken turns out to have been removed by its last
// holder meanwhile: each one means another run ended just then.
constexpr int kAttempts = 100;

std::string errno_text(const std::filesystem::path &at)
{
    return at.string() + ": " + std::error_code(errno, std::generic_category()).message();
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process id the holder wrote into its file; 0 when none is there.
long pid_in(int fd)
{
    char text[128] = "";
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    const char *at = std::strstr(text, " pid ");
    return at ? std::strtol(at + 5, nullptr, 10) : 0;
}

} // namespace

GenerateLock::GenerateLock(const std::filesystem::path &out) : path_(out.string() + ".generate.lock")
{
    for (int attempt = 0; attempt < kAttempts; attempt++)
        if (take())
            return;
    failure_ = path_.string() + " keeps being replaced";
}

GenerateLock::~GenerateLock()
{
    release();
}

// One attempt. False only when the file taken was no longer the one at the
// name (its last holder removed it meanwhile): then try again. Otherwise
// true with the outcome set.
bool GenerateLock::take()
{
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // One left by a killed run of another user is taken read-only, then
    // replaced by one of this run's own (below).
    const bool writable = fd >= 0;
    if (fd < 0 && errno == EACCES) {
        fd = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            errno = EACCES;
    }
    if (fd < 0)
        return fail(errno == ELOOP ? path_.string() + " is a link" : errno_text(path_), -1);
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0)
        return fail(errno_text(path_), fd);
    if (!S_ISREG(held.st_mode))
        return fail(path_.string() + " is in the way and is not a lock file", fd);
    int r;
    while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0 && errno == EWOULDBLOCK) {
        outcome_ = Outcome::Busy;
        holder_pid_ = pid_in(fd);
        close(fd);
        return true;
    }
    if (r != 0)
        return fail(errno_text(path_), fd);
    // The last holder removes the file while it still holds it: a file
    // taken just after is no longer the one at the name.
    if (lstat(path_.c_str(), &named) != 0 || !same_file(held, named)) {
        close(fd);
        return false;
    }
    if (fstat(fd, &held) != 0 || held.st_nlink != 1)
        return fail(path_.string() + " is in the way and is not a lock file", fd);
    if (!writable) {
        // Removed while held, as its holder would have: the next attempt
        // makes a new one.
        if (unlink(path_.c_str()) != 0)
            return fail(errno_text(path_), fd);
        close(fd);
        return false;
    }
    const std::string text = "orvane launcher pid " + std::to_string(long(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size()))
        return fail(errno_text(path_), fd);
    fd_ = fd;
    outcome_ = Outcome::Held;
    return true;
}

bool GenerateLock::fail(const std::string &why, int fd)
{
    if (fd >= 0)
        close(fd);
    outcome_ = Outcome::Failed;
    failure_ = why;
    return true;
}

void GenerateLock::release()
{
    if (fd_ < 0)
        return;
    struct stat held {}, named {};
    if (fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 && same_file(held, named))
        unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
}

} // namespace codegen
