// Getting a toolchain pack: the release query (asset address and published
// SHA-256), the curl download, the digest check, the safe unpacking with
// unzip, the install modes and the update check.
#include "launcher/path_util.h"
#include "launcher/toolchain.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/hash/hash.h"
#include "launcher/job.h"
#include "launcher/json_scan.h"
#include "platform/posix/file_read.h"
#include "platform/posix/process.h"
#include "platform/posix/process_run.h"

namespace fs = std::filesystem;

namespace {

// Installs a pack by running curl and unzip as child processes, checking each step before the
// next. codegen_toolchain_install chooses the source: a zip the user picked, or the latest
// release, whose answer gives the address and the SHA-256 that the downloaded archive has to
// match. Both ways end in codegen_unzip_pack, which unpacks into a staging folder and then moves
// that into place. Apart from the archive listing, child processes go through run_tool, so
// cancelling the job stops them. The update check uses the same release query but only compares
// versions and installs nothing.
constexpr int kQueryTimeoutMs = 20000;
constexpr int kListTimeoutMs = 60000;
const char kCancelled[] = "Cancelled.";

void set_message(char *message, int size, const std::string &text)
{
    if (!message || size <= 0)
        return;
    size_t n = std::min(text.size(), (size_t)size - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

using pvs_path::join;

using pvs_path::is_file;

void remove_file(const std::string &path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

bool tool_path(const char *name, std::string &out)
{
    char buf[CODEGEN_PATH_MAX];
    if (!plat_find_in_path(name, buf, sizeof buf))
        return false;
    out = buf;
    return true;
}

using pvs_path::read_head;

int job_stopped(void *job)
{
    return pvs_job_cancel_requested(job) ? 1 : 0;
}

// Runs a tool in its own process group and waits (timeout_ms < 0: without
// limit); a cancelled job stops it with everything it started. The wait's
// result (PLAT_WAIT_STOPPED when cancelled), -1 when it could not start.
int run_tool(const char *const *argv, int timeout_ms, void *job)
{
    long pid = plat_spawn_in(argv, nullptr, PLAT_SPAWN_GROUP, nullptr);
    if (pid < 0)
        return -1;
    // Without a job no callback is passed, and only the tool's exit or the time limit ends the
    // wait.
    return plat_wait_or_stop(pid, timeout_ms, job ? job_stopped : nullptr, job);
}

void report(LauncherProgressFn progress, void *job, float fraction, const char *text)
{
    if (progress)
        progress(job, fraction, text);
}

// Lower-case hex SHA-256 of a file, streamed; empty when unreadable.
std::string file_sha256(const std::string &path)
{
    // A FIFO or a device is never waited on.
    FILE *f = plat_open_regular(path.c_str(), nullptr);
    if (!f)
        return "";
    uint32_t state[8];
    sha256_init(state);
    std::vector<uint8_t> buf(1 << 16);
    uint64_t total = 0;
    size_t pending = 0;
    // Hashes whole 64-byte blocks and hands the rest to sha256_finish. For 100,000 bytes the first
    // read fills the buffer (65,536 = 1,024 blocks); the second gets 34,464, of which 538 blocks
    // (34,432) are hashed in place and 32 bytes go to sha256_finish with the total of 100,000.
    for (;;) {
        const size_t asked = buf.size() - pending;
        const size_t got = std::fread(buf.data() + pending, 1, asked, f);
        total += got;
        pending += got;
        size_t whole = pending / 64 * 64;
        if (got < asked) { // the end of the file, or a read error
            const bool failed = std::ferror(f) != 0;
            std::fclose(f);
            // An empty result matches no published digest, so a half-read file fails the check in
            // download_latest.
            if (failed)
                return "";
            for (size_t i = 0; i < whole; i += 64)
                sha256_block(state, buf.data() + i);
            uint8_t digest[32];
            sha256_finish(state, buf.data() + whole, pending - whole, total, digest);
            char hex[65];
            // Each call writes two digits and a terminator that the next call overwrites; the last
            // one lands in hex[64].
            for (int i = 0; i < 32; i++)
                std::snprintf(hex + i * 2, 3, "%02x", digest[i]);
            return hex;
        }
        for (size_t i = 0; i < whole; i += 64)
            sha256_block(state, buf.data() + i);
        std::memmove(buf.data(), buf.data() + whole, pending - whole);
        pending -= whole;
    }
}

bool is_hex64(const std::string &s)
{
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (!std::isxdigit((unsigned char)c))
            return false;
    return true;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

std::string latest_release_query()
{
    const CodegenToolchainSource *src = codegen_toolchain_source();
    return std::string(src->api_address) + "repos/" + src->repository + "/releases/latest";
}

// Fetches the latest release answer into answer (at most limit bytes); the
// curl exit code, 1 when curl could not start, PLAT_WAIT_STOPPED when the
// job was cancelled.
int fetch_release(const std::string &dl_folder, size_t limit, std::string &answer, void *job)
{
    std::string curl;
    if (!tool_path("curl", curl))
        return 1;
    std::string dest = join(dl_folder, "latest.json");
    // Clears an answer left by an earlier run, so that it cannot be read as the new one.
    remove_file(dest);
    std::string query = latest_release_query();
    // -f turns an HTTP error status into a non-zero exit, so an error page is not taken for an
    // answer. curl's own limit of 15 seconds comes before kQueryTimeoutMs (20 seconds), so curl
    // normally ends by itself with a telling exit code.
    const char *argv[] = {curl.c_str(), "-fsSL", "--connect-timeout", "5", "--max-time", "15", "-o",
                          dest.c_str(), query.c_str(), nullptr};
    int rc = run_tool(argv, kQueryTimeoutMs, job);
    if (rc != 0) {
        remove_file(dest);
        // PLAT_WAIT_STOPPED passes through so that callers can tell a cancel from a failure; any
        // other negative result becomes 1, as if curl had failed.
        return rc == PLAT_WAIT_STOPPED ? rc : rc < 0 ? 1 : rc;
    }
    answer = read_head(dest, limit);
    remove_file(dest);
    return 0;
}

std::string download_failed_text(int code)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "Toolchain download failed (curl exit %d). Check your network, or pick a cmake-clang-v1 zip you "
                  "downloaded.",
                  code);
    return text;
}

// From the release answer: the download address and the published SHA-256 of
// the asset named asset.
bool release_asset(const std::string &answer, const char *asset, std::string &url, std::string &sha256,
                   std::string &error)
{
    // The closing quote is part of the needle, so a longer name that begins with asset does not
    // match. There must be no space after the colon.
    std::string needle = std::string("\"name\":\"") + asset + "\"";
    size_t at = answer.find(needle);
    if (at == std::string::npos) {
        error = std::string("The latest toolchain release has no ") + asset + ".";
        return false;
    }
    // codegen_json_string takes the first match of a key, and each asset in the answer has its own
    // address and digest. The lookups therefore run on this asset's object and not on the whole
    // answer.
    std::string object = pvs_json::enclosing_object(answer, at);
    char buf[2048];
    if (!codegen_json_string(object.c_str(), "browser_download_url", buf, (int)sizeof buf)) {
        error = "The latest toolchain release gives no download address.";
        return false;
    }
    url = buf;
    char digest[128];
    std::string value = codegen_json_string(object.c_str(), "digest", digest, (int)sizeof digest) ? digest : "";
    // The expected form is "sha256:" and 64 hex digits. A missing digest has become an empty
    // string and fails here, so an archive without a checksum is refused before it is downloaded.
    if (value.rfind("sha256:", 0) != 0 || !is_hex64(value.substr(7))) {
        error = "The latest toolchain release publishes no SHA-256 for its archive; nothing was installed.";
        return false;
    }
    // file_sha256 writes lower case and the two are compared as text.
    sha256 = lower(value.substr(7));
    return true;
}

// Entry names the archive holds, one per line of the listing.
void collect_line(void *ctx, const char *line)
{
    static_cast<std::vector<std::string> *>(ctx)->emplace_back(line);
}

bool list_entries(const std::string &unzip, const std::string &zip, std::vector<std::string> &names)
{
    const char *argv[] = {unzip.c_str(), "-Z1", zip.c_str(), nullptr};
    int fd = -1;
    long pid = plat_spawn_in(argv, nullptr, 0, &fd);
    if (pid < 0)
        return false;
    // Reads the listing before waiting: unzip would block on a full pipe and run into the time
    // limit if its output were left unread.
    plat_read_lines(fd, collect_line, &names);
    return plat_wait_timeout(pid, kListTimeoutMs) == 0;
}

// Absolute names, "..", backslashes and drive letters could place a file
// outside the destination.
bool entry_name_safe(const std::string &name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        (name.size() > 1 && name[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Whole parts are compared: "lib/..x" passes, while "lib/../x" is refused even though it
        // would stay inside.
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// Every symbolic link below root must point inside root.
bool links_stay_inside(const fs::path &root)
{
    std::error_code ec;
    // Both sides of the comparison below are made canonical; otherwise a link in the path to root
    // itself would make inner targets look foreign.
    fs::path base = fs::weakly_canonical(root, ec);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_symlink(ec))
            continue;
        fs::path target = fs::read_symlink(it->path(), ec);
        if (ec)
            return false;
        // A relative target counts from the link's own folder. In root, bin/cc -> clang resolves
        // to bin/clang and passes; bin/cc -> ../../x gives ../x relative to root and is refused.
        fs::path resolved = (target.is_absolute() ? target : it->path().parent_path() / target).lexically_normal();
        fs::path rel = fs::weakly_canonical(resolved, ec).lexically_relative(base);
        if (rel.empty() || *rel.begin() == "..")
            return false;
    }
    // An error ends the loop early, so a tree that was not walked to its end does not pass.
    return !ec;
}

// The cache folder that holds dest (dest's parent), the only place an old
// unpacked folder (or a half-unpacked one) may be removed from.
std::string parent_of(const std::string &path)
{
    // For example, /a/b gives /a, /a gives / and a bare name gives ".".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

extern "C" {

bool codegen_run_wait(const char *const *argv, int *exit_code, void *job)
{
    int rc = run_tool(argv, -1, job);
    // exit_code is not written here, so callers set it beforehand; both in this file start from 1.
    if (rc == -1)
        return false;
    if (exit_code)
        *exit_code = rc == PLAT_WAIT_STOPPED ? CODEGEN_RUN_CANCELLED : rc < 0 ? 1 : rc;
    return true;
}

bool codegen_download(const char *url, const char *dest, char *message, int size, void *job)
{
    std::string dst = dest ? dest : "";
    std::string folder = parent_of(dst);
    if (!url || dst.empty() || folder.size() >= CODEGEN_PATH_MAX) {
        set_message(message, size, "Bad download destination.");
        return false;
    }
    codegen_mkdirs(folder.c_str());
    // With the old file gone, the is_file test at the end shows that this run wrote the file.
    remove_file(dst);
    std::string curl;
    int code = 1;
    bool started = false;
    if (tool_path("curl", curl)) {
        const char *argv[] = {curl.c_str(), "-fsSL", "--retry", "3", "--retry-delay", "2", "-o", dst.c_str(),
                              url, nullptr};
        // No time limit is set, as the archive is large: the wait ends with curl or with a cancel.
        started = codegen_run_wait(argv, &code, job);
    }
    if (started && code == CODEGEN_RUN_CANCELLED) {
        set_message(message, size, kCancelled);
        remove_file(dst);
        return false;
    }
    if (!started || code != 0) {
        set_message(message, size, download_failed_text(started ? code : 1));
        remove_file(dst);
        return false;
    }
    if (!is_file(dst)) {
        set_message(message, size, "Toolchain download failed (no file written).");
        return false;
    }
    return true;
}

// Unpacks zip into staging and checks what came out; the message on failure.
static bool unpack_checked(const std::string &unzip, const std::string &zip, const std::string &staging,
                           void *job, std::string &error)
{
    codegen_mkdirs(staging.c_str());
    const char *argv[] = {unzip.c_str(), "-q", "-o", zip.c_str(), "-d", staging.c_str(), nullptr};
    int code = 1;
    if (!codegen_run_wait(argv, &code, job) || code != 0) {
        error = code == CODEGEN_RUN_CANCELLED ? kCancelled : "Failed to extract the toolchain zip (tar/unzip).";
        return false;
    }
    // The links are checked before the pack search, because its folder test follows a link to
    // wherever it points.
    if (!links_stay_inside(staging)) {
        error = "The toolchain zip holds a link that leaves its folder.";
        return false;
    }
    char found[CODEGEN_PATH_MAX];
    if (!codegen_pack_search(staging.c_str(), found, (int)sizeof found)) {
        error = "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).";
        return false;
    }
    return true;
}

bool codegen_unzip_pack(const char *zip, const char *dest, char *message, int size, void *job)
{
    std::string zip_path = zip ? zip : "";
    std::string dst = dest ? dest : "";
    if (!is_file(zip_path)) {
        set_message(message, size, "Toolchain zip not found: " + zip_path);
        return false;
    }
    std::string unzip;
    std::vector<std::string> names;
    // The listing is taken first, so that every listed name is checked before unzip writes
    // anything.
    if (dst.empty() || !tool_path("unzip", unzip) || !list_entries(unzip, zip_path, names)) {
        set_message(message, size, "Failed to extract the toolchain zip (tar/unzip).");
        return false;
    }
    for (const std::string &name : names) {
        if (!entry_name_safe(name)) {
            set_message(message, size, "The toolchain zip holds an unsafe entry: " + name);
            return false;
        }
    }
    // The pack is unpacked and checked beside its place; the installed one
    // is replaced only by a whole, good pack, so a failed or cancelled
    // install leaves the cache as it was.
    // Its name begins with "." so that the pack search never takes a
    // half-unpacked folder left by a killed run.
    std::string root = parent_of(dst);
    // Lies beside dst, so the rename at the end stays within one folder: "latest" is unpacked as
    // ".latest.partial".
    std::string staging = join(root, "." + fs::path(dst).filename().string() + ".partial");
    std::error_code ec;
    // symlink_status looks at the entry itself, so a dangling link counts as present. A folder
    // left by a killed run has to go, because unzip -o would mix its files with the new ones.
    if (fs::symlink_status(staging, ec).type() != fs::file_type::not_found &&
        !plat_remove_tree_within(staging.c_str(), root.c_str())) {
        set_message(message, size, "Could not remove the old toolchain folder: " + staging);
        return false;
    }
    std::string error;
    if (!unpack_checked(unzip, zip_path, staging, job, error)) {
        plat_remove_tree_within(staging.c_str(), root.c_str());
        set_message(message, size, error);
        return false;
    }
    // A rename cannot replace a folder that is not empty, so the installed pack is removed first,
    // and only after the new one has passed its checks.
    if (fs::symlink_status(dst, ec).type() != fs::file_type::not_found &&
        !plat_remove_tree_within(dst.c_str(), root.c_str())) {
        plat_remove_tree_within(staging.c_str(), root.c_str());
        set_message(message, size, "Could not remove the old toolchain folder: " + dst);
        return false;
    }
    fs::rename(staging, dst, ec);
    if (ec) {
        plat_remove_tree_within(staging.c_str(), root.c_str());
        set_message(message, size, "Could not put the toolchain in place: " + dst);
        return false;
    }
    return true;
}

static bool download_latest(const std::string &cache, int mode, char *message, int size,
                            LauncherProgressFn progress, void *job, std::string &zip)
{
    report(progress, job, 0.05f,
           mode == 2 ? "Downloading toolchain update…"
                     : "Downloading portable cmake/clang (this is large; one time per machine)…");
    std::string dl = join(cache, "dl");
    codegen_mkdirs(dl.c_str());
    std::string answer;
    // The limit of 1 MiB (1 << 20) leaves room for the asset list; an answer cut before the wanted
    // asset would look as if the release lacked it.
    int code = fetch_release(dl, 1 << 20, answer, job);
    if (code != 0) {
        set_message(message, size, code == PLAT_WAIT_STOPPED ? kCancelled : download_failed_text(code));
        return false;
    }
    const char *asset = codegen_toolchain_source()->asset_name;
    std::string url, sha256, error;
    if (!release_asset(answer, asset, url, sha256, error)) {
        set_message(message, size, error);
        return false;
    }
    zip = join(dl, asset);
    if (!codegen_download(url.c_str(), zip.c_str(), message, size, job))
        return false;
    // Catches a cancel that came after curl had already ended, before a large file is hashed.
    if (pvs_job_cancel_requested(job)) {
        remove_file(zip);
        set_message(message, size, kCancelled);
        return false;
    }
    if (file_sha256(zip) != sha256) {
        remove_file(zip);
        set_message(message, size,
                    "The downloaded toolchain does not match its published SHA-256; it was deleted.");
        return false;
    }
    return true;
}

int codegen_toolchain_install(int mode, const char *zip_path, char *message, int message_size,
                              LauncherProgressFn progress, void *job)
{
    char resolve_message[256];
    // Returns at once when usable tools are there, be they from a pack or the system, even if a
    // zip was given. Mode 2 skips this, since an update has to install over working tools.
    if (mode != 2 && codegen_tools_resolve(resolve_message, (int)sizeof resolve_message))
        return 1;
    char cache[CODEGEN_PATH_MAX];
    if (!codegen_cache_dir_ensure(cache, (int)sizeof cache)) {
        set_message(message, message_size, "No writable toolchain cache (set FALDER_TOOLCHAIN_CACHE).");
        return 0;
    }
    if (zip_path && zip_path[0]) {
        report(progress, job, 0.05f, "Installing toolchain from zip…");
        // A picked zip goes to "offline" and a download to "latest", both folders that the pack
        // search looks into, so neither install removes the other's pack. The user's zip itself is
        // left in place.
        if (!codegen_unzip_pack(zip_path, join(cache, "offline").c_str(), message, message_size, job))
            return 0;
    } else if (mode == 0) {
        // resolve_message is filled here: mode 0 went through the resolve above, and it failed.
        set_message(message, message_size,
                    std::string("No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
                                "FALDER_TOOLCHAIN_DIR. (") +
                        resolve_message + ")");
        return 0;
    } else {
        std::string zip;
        if (!download_latest(cache, mode, message, message_size, progress, job, zip))
            return 0;
        report(progress, job, 0.7f, "Unpacking toolchain…");
        bool ok = codegen_unzip_pack(zip.c_str(), join(cache, "latest").c_str(), message, message_size, job);
        remove_file(zip);
        if (!ok)
            return 0;
    }
    report(progress, job, 0.95f, "Checking toolchain…");
    char why[256];
    // Resolving again activates the pack now found and stores the tool paths. It fails when a tool
    // is missing from both the pack and the system.
    if (!codegen_tools_resolve(why, (int)sizeof why)) {
        set_message(message, message_size, std::string("Toolchain installed but unusable: ") + why);
        return 0;
    }
    report(progress, job, 1.0f, "Toolchain ready");
    return 1;
}

int codegen_toolchain_update_check(char *installed, int installed_size, char *latest, int latest_size)
{
    // Both texts start empty, so a caller getting 0 can tell the cases apart: latest filled means
    // no newer release, latest empty means the check did not get that far.
    if (installed && installed_size > 0)
        installed[0] = '\0';
    if (latest && latest_size > 0)
        latest[0] = '\0';
    codegen_toolchain_activate();
    char pack[CODEGEN_PATH_MAX];
    if (!codegen_toolchain_find(pack, (int)sizeof pack))
        return 0;
    std::string info = read_head(join(pack, "falder-toolchain.json"), 4095);
    if (info.empty() || !codegen_json_string(info.c_str(), "version", installed, installed_size))
        return 0;
    char cache[CODEGEN_PATH_MAX];
    if (!codegen_cache_dir_ensure(cache, (int)sizeof cache))
        return 0;
    std::string dl = join(cache, "dl");
    codegen_mkdirs(dl.c_str());
    std::string answer;
    // No job is passed, so this cannot be cancelled; kQueryTimeoutMs bounds the wait.
    if (fetch_release(dl, 8191, answer, nullptr) != 0)
        return 0;
    if (!codegen_json_string(answer.c_str(), "tag_name", latest, latest_size))
        return 0;
    return codegen_version_newer(installed, latest) ? 1 : 0;
}

} // extern "C"
