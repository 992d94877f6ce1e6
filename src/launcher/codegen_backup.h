// The generator's output folder kept whole beside it while the generator
// runs: a run that fails or is cancelled leaves the folder as it found it,
// never half written, with every file's modification time (so the next
// build compiles nothing that did not change).
//
// Names beside the output folder <out>:
//   <out>.before-generate.incomplete  the copy while it is being made;
//   <out>.before-generate             the copy once it is whole: every file,
//                                     link and folder in it with its time,
//                                     on disk, and only then renamed here;
//   <out>.before-generate.discarded   a folder on its way out (a copy no
//                                     longer needed, or a half-written
//                                     output being replaced by the copy).
// Only a folder under the second name is ever put back over the output. A
// run that never ended (killed, a power cut) leaves one of them behind: the
// next run puts a whole copy back first, and removes the other two, which
// hold nothing the output lacks; each is named on standard error.
//
// No copy, no run: when the copy cannot be made (a file in the output that
// is neither a regular file, a folder nor a link, an output folder that
// resolves outside the project, a full disk), the backup is not ready, the
// output is left exactly as it was and refusal() says why.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace codegen {

class OutputBackup {
public:
    // Makes the copy of root/out_dir (out_dir as the project names it, used
    // in messages). Runs on the job thread before the generator starts.
    OutputBackup(const std::string &root, const std::string &out_dir);
    // Puts the output back as it was unless keep() was called.
    ~OutputBackup();
    OutputBackup(const OutputBackup &) = delete;
    OutputBackup &operator=(const OutputBackup &) = delete;

    // True when the generator may run: the copy was made (nothing refused).
    bool ready() const { return refusal_.empty(); }
    // Why it may not: one sentence for the job's failure text.
    const std::string &refusal() const { return refusal_; }
    // The run succeeded: its output stays and the copy goes.
    void keep();

private:
    bool refuse(const std::string &why);
    bool resolve(const std::string &root);
    bool clear_leftovers();
    bool make_copy();
    bool put_back();
    bool discard(const std::filesystem::path &folder);

    std::string shown_;         // the output folder as the project names it
    std::filesystem::path out_; // the output folder, resolved
    std::filesystem::path whole_, incomplete_, discarded_;
    std::vector<std::filesystem::path> parents_made_; // deepest first
    bool armed_ = false;  // the destructor puts the output back
    std::string refusal_; // set by every refusal, empty once the copy stands
};

} // namespace codegen
