/*
 * Gives tests throwaway folders, whole-file reads and writes, folder snapshots and child processes
 * whose exit they can check. A child started with run_process is fed and drained through pipes
 * until it is finished and reaped before the call returns. One started with start_process writes
 * to a file instead; its pid is then watched with running and must be collected with
 * end_of_process, which polls through wait_until. Both ways fork and then hand over to exec_child,
 * so a failure on the child's side shows up as exit status 126 or 127, not as an exception.
 */
#include "test_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testutil {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable,
    // null-terminated copy; path_ is read back from that same buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> read_file(const std::filesystem::path &p)
{
    std::vector<uint8_t> data;
    FILE *f = std::fopen(p.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot open " + p.string());
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

std::string read_text(const std::filesystem::path &p)
{
    std::vector<uint8_t> v = read_file(p);
    return std::string(v.begin(), v.end());
}

size_t count_of(const std::string &s, const std::string &part)
{
    size_t n = 0;
    // The search resumes behind the whole match, so "aa" is found twice in "aaaa" (at 0 and 2).
    // part must not be empty, since its length is the step forward.
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size()))
        n++;
    return n;
}

void write_file(const std::filesystem::path &p, const void *data, size_t len)
{
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + p.string());
    // With len 0 nothing is written and data is not touched, which leaves an empty file.
    if (len && std::fwrite(data, 1, len, f) != len) {
        std::fclose(f);
        throw std::runtime_error("short write " + p.string());
    }
    std::fclose(f);
}

void write_text(const std::filesystem::path &p, const std::string &text)
{
    write_file(p, text.data(), text.size());
}

std::map<std::string, std::string> tree_snapshot(const std::filesystem::path &folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        // The link test has to come first: is_directory and the file read both follow links, so a
        // link would otherwise be recorded as its target.
        if (it->is_symlink())
            out[rel] = "link -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "folder";
        else
            out[rel] = "file: " + read_text(it->path());
    }
    return out;
}

void set_tree_time(const std::filesystem::path &folder, std::filesystem::file_time_type time)
{
    namespace fs = std::filesystem;
    // last_write_time follows links, so a link is skipped to keep its target's time unchanged. The
    // iterator does not yield the top folder itself, hence the separate call after the loop.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_symlink())
            fs::last_write_time(it->path(), time);
    fs::last_write_time(folder, time);
}

OtherFileSystemDir::OtherFileSystemDir()
{
    struct stat temp, shm;
    const std::filesystem::path temp_dir = std::filesystem::temp_directory_path();
    if (stat(temp_dir.c_str(), &temp) != 0 || stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode)) {
        why_ = "no /dev/shm folder to hold another file system";
        return;
    }
    // Equal device numbers mean one file system, where a rename between the two folders would not
    // have to cross a boundary.
    if (temp.st_dev == shm.st_dev) {
        why_ = "/dev/shm is on the same file system as " + temp_dir.string();
        return;
    }
    char tmpl[] = "/dev/shm/orvane-test-XXXXXX";
    if (!mkdtemp(tmpl)) {
        why_ = std::string("cannot make a folder in /dev/shm: ") + std::strerror(errno);
        return;
    }
    path_ = tmpl;
}

OtherFileSystemDir::~OtherFileSystemDir()
{
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

namespace {

// In a forked child: the environment changes, the folder, then argv.
[[noreturn]] void exec_child(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                             const std::filesystem::path &cwd)
{
    // A test program run as a few parts (the sanitizer tree's sharding)
    // starts itself for one named test: that child runs the test its
    // filter names, not the parent's part of the program.
    for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        unsetenv(name);
    // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without '=' is ignored. A PATH
    // given here already governs the execvp search below.
    for (const std::string &e : env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = e.substr(0, eq), value = e.substr(eq + 1);
        if (value.empty() && e.back() == '=')
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        _exit(126);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers that the
    // fork copied from the test program.
    _exit(127);
}

} // namespace

long start_process(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                   const std::filesystem::path &cwd, const std::filesystem::path &output)
{
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before exec_child changes folder, so a relative output path is resolved against
        // the parent's working folder, not against cwd.
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null_in = open("/dev/null", O_RDONLY);
        if (fd < 0 || null_in < 0)
            _exit(126);
        dup2(null_in, 0);
        // Both streams share one open file and so one offset: neither overwrites what the other
        // wrote.
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        close(null_in);
        exec_child(argv, env, cwd);
    }
    return long(pid);
}

int end_of_process(long pid, double seconds)
{
    int status = 0;
    // WNOHANG gives 0 while the child runs, and the pid once, when it is reaped. After a -1 result
    // from a child still running the caller can ask again; after a status the pid is spent.
    bool ended = wait_until([&] { return waitpid(pid_t(pid), &status, WNOHANG) == pid_t(pid); }, seconds);
    if (!ended)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProcResult run_process(const std::vector<std::string> &argv, const std::string &stdin_text,
                       const std::vector<std::string> &env, const std::filesystem::path &cwd)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop its own copy of the write end of its input, or it would never see
        // end of file there.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        exec_child(argv, env, cwd);
    }
    // Without closing these copies the parent would itself count as a writer, and the reads below
    // would never report end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A child that ends without reading its input then makes write fail instead of killing the
    // test program. The setting is process-wide and is not put back.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    if (stdin_text.empty())
        close(in_pipe[1]), in_pipe[1] = -1;
    ProcResult r;
    struct pollfd fds[3];
    bool out_open = true, err_open = true;
    // Runs until both outputs reach end of file, not until the child exits: a grandchild that
    // inherited a pipe keeps the loop going. One poll serves both outputs, so a child filling one
    // while the other is silent is still drained.
    while (out_open || err_open || in_pipe[1] >= 0) {
        int n = 0;
        // Closed pipes are left out of the array, so positions shift: with output closed, error
        // sits at 0 and input at 1. -1 marks a pipe not polled this round.
        int idx_out = -1, idx_err = -1, idx_in = -1;
        if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; idx_out = n++; }
        if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; idx_err = n++; }
        if (in_pipe[1] >= 0) { fds[n] = {in_pipe[1], POLLOUT, 0}; idx_in = n++; }
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buf[65536];
        // Tests for any event, not just POLLIN: a hang-up with no data left must still reach read,
        // whose 0 closes the stream; otherwise poll would return at once forever.
        if (idx_out >= 0 && fds[idx_out].revents) {
            ssize_t k = read(out_pipe[0], buf, sizeof buf);
            if (k > 0) r.out.append(buf, k); else out_open = false;
        }
        if (idx_err >= 0 && fds[idx_err].revents) {
            ssize_t k = read(err_pipe[0], buf, sizeof buf);
            if (k > 0) r.err.append(buf, k); else err_open = false;
        }
        if (idx_in >= 0 && fds[idx_in].revents) {
            ssize_t k = write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
            if (k > 0) written += k;
            // Closing after the last byte gives the child its end of file; a failed write also
            // closes, dropping the rest of the text.
            if (k <= 0 || written == stdin_text.size()) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.exit_code = 128 + WTERMSIG(status);
    return r;
}

std::filesystem::path rom_path(const std::string &name)
{
    return std::filesystem::path(ORVANE_ROM_DIR) / (name + ".sfc");
}

bool running(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The state letter follows the program name in parentheses, and that name may itself hold
    // spaces or ')'. Hence the last ')': in "42 (a) b) S 1" it leads to 'S'. A process that is
    // gone leaves the line empty, which gives false.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool wait_until(const std::function<bool()> &done, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // Asks once more, since the condition may have come true between the last check and the
        // clock reading. Once done() has answered true it is not called again, which
        // end_of_process needs because its waitpid succeeds only once.
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testutil
