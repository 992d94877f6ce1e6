/*
 * Answers HTTP requests one at a time on a background thread that the constructor starts. The
 * thread waits on the listening socket and a wake pipe together; for each connection it reads the
 * request head, looks the path up in maps filled under the mutex, and sends the response. Stopping
 * writes one byte to the pipe that is never read, so it ends both the accept loop and a held
 * download. A held download keeps later clients waiting.
 */
#include "loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testutil {

LoopbackHttp::LoopbackHttp()
{
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || pipe(wake_fd_) != 0)
        throw std::runtime_error("loopback server: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(listen_fd_, 16) != 0)
        throw std::runtime_error("loopback server: bind");
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, so that run() finds the socket listening and the port already known.
    thread_ = std::thread([this] { run(); });
}

LoopbackHttp::~LoopbackHttp()
{
    // The thread polls the pipe until it ends, so it has to be joined before the pipe is closed.
    stop();
    if (wake_fd_[0] >= 0)
        close(wake_fd_[0]);
    if (wake_fd_[1] >= 0)
        close(wake_fd_[1]);
}

void LoopbackHttp::hold(const std::string &path, std::function<void()> on_hold)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Has an effect only if the path is served too; otherwise answer() sends the 404.
    holds_[path] = std::move(on_hold);
}

void LoopbackHttp::serve(const std::string &path, const std::string &body)
{
    std::lock_guard<std::mutex> lock(mu_);
    bodies_[path] = body;
}

std::string LoopbackHttp::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void LoopbackHttp::stop()
{
    // Makes a second call do nothing, so the destructor may follow an explicit stop().
    if (!thread_.joinable())
        return;
    char c = 'x';
    (void)!write(wake_fd_[1], &c, 1);
    thread_.join();
    close(listen_fd_);
    listen_fd_ = -1;
}

void LoopbackHttp::run()
{
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // Checked before the listener, so a stop wins over connections still queued.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                answer(fd);
                close(fd);
            }
        }
    }
}

void LoopbackHttp::answer(int fd)
{
    std::string request;
    char buf[2048];
    // The head may arrive in pieces, so reading goes on to the blank line, up to about 64 KB.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            return;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return;
        request.append(buf, (size_t)n);
    }
    size_t sp1 = request.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    // In "GET /a/b HTTP/1.1" the spaces are at 3 and 8, so this takes 4 characters from 4: "/a/b".
    std::string path = sp2 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string body;
    bool found = false;
    std::function<void()> on_hold;
    {
        // Body and callback are copied out so that the lock is free while sending, and on_hold may
        // itself call serve() or hold().
        std::lock_guard<std::mutex> lock(mu_);
        auto it = bodies_.find(path);
        if (it != bodies_.end()) {
            body = it->second;
            found = true;
        }
        auto held = holds_.find(path);
        if (found && held != holds_.end())
            on_hold = held->second;
    }
    std::string head = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    if (!found)
        body = "not found";
    // Gives the full length even for a held path: a body of 5 bytes announces 5 and sends 2, so
    // the client keeps waiting.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    std::string all = head + (on_hold ? body.substr(0, body.size() / 2) : body);
    size_t sent = 0;
    while (sent < all.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // could end the test program.
        ssize_t n = send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += (size_t)n;
    }
    // Counted before the hold, so on_hold already sees this request in requests().
    requests_++;
    if (!on_hold)
        return;
    on_hold();
    // A minute at most, so a client that is never stopped fails its test
    // instead of holding it; a test that waits for the stop is bounded well
    // before that.
    for (int waited = 0; waited < 60000; waited += 100) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0)
            continue;
        if (fds[1].revents)
            return;
        // A read of 0 means the client closed; bytes that do arrive are dropped and the wait goes
        // on.
        if (fds[0].revents && read(fd, buf, sizeof buf) <= 0) {
            holds_closed_by_client_++;
            return;
        }
    }
}

} // namespace testutil
