// Shared pieces of the updater tests: release answers, update.ini texts, a
// server on 127.0.0.1 that takes connections and never answers, zips made
// with Python's zipfile and SHA-256 texts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sha256_hex.h"
#include "test_util.h"

namespace updatertest {

// A latest-release answer as the release service gives it: a checksum file
// first (its name ends in ".zip.sha256"), then the archive with its digest
// (none when digest is empty).
inline std::string release_json(const std::string &tag, const std::string &archive, const std::string &digest)
{
    std::string sums = "{\"name\":\"sums\",\"browser_download_url\":\"" + archive +
                       ".sha256\",\"digest\":\"sha256:" + std::string(64, '0') + "\"}";
    std::string asset = "{\"name\":\"archive\",\"uploader\":{\"login\":\"someone\"},\"browser_download_url\":\"" +
                        archive + "\"" + (digest.empty() ? "" : ",\"digest\":\"sha256:" + digest + "\"") + "}";
    return "{\"url\":\"x\",\"tag_name\":\"" + tag + "\",\"name\":\"Release\",\"assets\":[" + sums + "," + asset +
           "]}";
}

// update.ini with the switch on and the addresses of a server at base
// ("http://127.0.0.1:PORT/").
inline std::string update_ini(const std::string &base, int timeout_ms, const std::string &check = "1")
{
    return "[Update]\nCheckOnStart=" + check + "\nServiceAddress=" + base +
           "\nRepository=owner/game\nDownloadAddress=" + base +
           "owner/game/releases/download/\nQueryTimeoutMs=" + std::to_string(timeout_ms) + "\n";
}

// Listens on 127.0.0.1 and never accepts: a connection completes in the
// backlog and its request is never answered.
class SilentServer {
public:
    SilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, (sockaddr *)&addr, sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, (sockaddr *)&addr, &len) != 0)
            ADD_FAILURE() << "silent server could not listen";
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

using testutil::sha256_hex;

// Writes a zip of (name, content) entries, executable bits set, through
// Python's zipfile; returns its bytes.
inline std::string make_zip(const std::filesystem::path &where,
                            const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                         "args = sys.argv[2:]\n"
                         "for i in range(0, len(args), 2):\n"
                         "    info = zipfile.ZipInfo(args[i])\n"
                         "    info.external_attr = 0o755 << 16\n"
                         "    z.writestr(info, args[i + 1])\n"
                         "z.close()\n";
    std::vector<std::string> argv = {"python3", "-c", script, where.string()};
    for (const auto &e : entries) {
        argv.push_back(e.first);
        argv.push_back(e.second);
    }
    testutil::ProcResult r = testutil::run_process(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return testutil::read_text(where);
}

} // namespace updatertest
