// The generator's output folder kept whole beside it while the generator
// runs: a run that fails or is cancelled leaves the folder as it found it,
// never half written, with every file, link and folder as it was (bytes,
// link targets, permission bits and modification times, so the next build
// compiles nothing that did not change).
//
// Names beside the output folder <out>:
//   <out>.generate.lock               one generation at a time
//                                     (codegen_lock.h): held from before
//                                     anything below is looked at until the
//                                     output is kept or put back, then
//                                     removed; a second launcher that finds
//                                     it held changes nothing and names the
//                                     holder;
//   <out>.before-generate.incomplete  the copy while it is being made;
//   <out>.before-generate             the copy once it is whole: every file,
//                                     link and folder in it with its time
//                                     and group, on disk, then marked whole
//                                     (a file ".orvane-whole-copy" in it
//                                     naming that very folder, written
//                                     last), and only then renamed here;
//   <out>.replaced-1, -2, ...         what the output held when an earlier
//                                     run's copy was put back over it and
//                                     it differed from the copy; nothing
//                                     removes them;
//   <out>.before-generate.discarded   a folder on its way out (a copy no
//                                     longer needed, or a half-written
//                                     output being replaced by the copy);
//   <out>.before-generate.discarded-2, -3, ...
//                                     such a folder that could not be
//                                     removed (something in it that this
//                                     user may not delete), moved out of the
//                                     way and named on standard error;
//                                     nothing removes them.
// A run puts back only the copy it made itself: the folder it renamed to
// the second name, held open from before it took that name (so no folder
// made after it was removed can pass for it). When that copy is gone (a
// git clean, another window) or another folder stands at its name, the
// output stays as the generator left it, and the run says so on standard
// error and in the job's failure text. A run that never ended (killed, a
// power cut) leaves one of them behind: the next run puts a copy marked
// whole back first, and removes the other two, which hold nothing the
// output lacks; each is named on standard error, and the put-back on the
// page too (notes()). A folder at the copy's name without the mark (made by
// hand, or put there while a run worked) is never put back: the run
// refuses to start and says why. The folders of a copy are this
// program's own: one it cannot remove is made writable for its owner and
// removed again before it is moved out of the way.
//
// No copy, no run: when the lock is held by another launcher or the copy
// cannot be made (a file in the output that is neither a regular file, a
// folder nor a link, a sub-folder or file that cannot be read, an output
// folder that resolves outside the project, a full disk), the backup is not
// ready, the output is left exactly as it was and refusal() says why.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/codegen_lock.h"

namespace codegen {

class OutputBackup {
public:
    // Takes the lock and makes the copy of root/out_dir (out_dir as the
    // project names it, used in messages). Runs on the job thread before
    // the generator starts.
    OutputBackup(const std::string &root, const std::string &out_dir);
    // Puts the output back as undo() does unless keep() or undo() ran.
    ~OutputBackup();
    OutputBackup(const OutputBackup &) = delete;
    OutputBackup &operator=(const OutputBackup &) = delete;

    // True when the generator may run: the lock is held and the copy was
    // made (nothing refused).
    bool ready() const { return refusal_.empty(); }
    // Why it may not: one sentence for the job's failure text.
    const std::string &refusal() const { return refusal_; }
    // The lock's descriptor while it is held (else -1): the generator is
    // handed it, so that the lock lasts as long as the generator does.
    int lock_fd() const { return lock_ ? lock_->fd() : -1; }
    // The run succeeded: its output stays and the copy goes.
    void keep();
    // The run failed: the output goes back to what it was before the run.
    // Empty when it did; else one sentence for the job's failure text
    // saying that it did not and why (the output then stays as the
    // generator left it, or the copy stays for the next run).
    std::string undo();
    // What the page should learn besides the outcome, one sentence a line
    // (empty for nothing): an earlier run's copy put back (and where what it
    // replaced is kept), a folder that could not be removed moved aside.
    std::string notes() const;

private:
    enum class Cleared { Removed, SetAside, Stuck };

    bool refuse(const std::string &why);
    bool resolve(const std::string &root);
    bool lock();
    bool clear_leftovers();
    bool make_copy();
    bool copy_is_ours() const;
    std::string put_back(bool own);
    std::string remove_output();
    Cleared clear_away(const std::filesystem::path &folder, std::string &why);
    std::filesystem::path free_aside_name() const;
    std::filesystem::path free_replaced_name() const;
    std::string shown_of(const std::filesystem::path &beside) const;
    void finish();

    std::string shown_;         // the output folder as the project names it
    std::filesystem::path out_; // the output folder, resolved
    std::filesystem::path whole_, incomplete_, discarded_;
    std::vector<std::filesystem::path> parents_made_; // deepest first
    std::unique_ptr<GenerateLock> lock_;
    bool armed_ = false; // the output is put back unless kept
    bool kept_ = false;
    // The copy, held open from before it took its name until the run ends
    // (-1 when there was no output to copy): the folder at the copy's name
    // is this run's copy only while it is this very folder (held, its inode
    // cannot go to a folder made after it was removed).
    int copy_fd_ = -1;
    std::string refusal_; // set by every refusal, empty once the copy stands
    std::vector<std::string> notes_;
};

} // namespace codegen
