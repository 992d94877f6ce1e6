// One generation per output folder at a time, across processes: the lock
// file "<out>.generate.lock" beside the output folder <out>, held with
// flock() while a generation works on the folder. The generator is handed
// the locked descriptor, so the lock lasts while either the launcher or its
// generator runs: a generator that outlives a killed launcher still keeps
// others out. The kernel drops the lock when both have ended in any way, so
// a kill never leaves a stale lock; the file itself stays then (a few bytes)
// and is taken over by the next run.
//
// The holder writes "orvane launcher pid <n>" into the file once it holds
// it, so that a second launcher can name it, and removes the file while it
// still holds it when it is done. One left behind that this user may not
// write (a killed run of another user) is taken, removed and made anew.
// The file is opened without following a link and is never truncated
// before it is held: a link at the name, a
// folder, or a file that has other names (a hard link to something of the
// user's) is in the way and is left as it is.
#pragma once

#include <filesystem>
#include <string>

namespace codegen {

class GenerateLock {
public:
    enum class Outcome { Held, Busy, Failed };

    // Tries once, without waiting, to take the lock of the output folder
    // out (resolved; its parent folder must exist).
    explicit GenerateLock(const std::filesystem::path &out);
    // Releases the lock when it is held.
    ~GenerateLock();
    GenerateLock(const GenerateLock &) = delete;
    GenerateLock &operator=(const GenerateLock &) = delete;

    Outcome outcome() const { return outcome_; }
    // Busy: the holder's process id as its file names it; 0 when it names
    // none (the holder has not written it yet).
    long holder_pid() const { return holder_pid_; }
    // Failed: why, naming the lock file.
    const std::string &failure() const { return failure_; }
    // Held: the locked descriptor. A child that is handed it (the
    // generator) holds the lock for as long as it keeps it open, so a
    // generator that outlives a killed launcher still keeps others out.
    int fd() const { return fd_; }
    // Removes the file and drops the lock; nothing when it is not held.
    void release();

private:
    bool take();
    bool fail(const std::string &why, int fd);

    std::filesystem::path path_;
    int fd_ = -1;
    Outcome outcome_ = Outcome::Failed;
    long holder_pid_ = 0;
    std::string failure_;
};

} // namespace codegen
