// A small HTTP server on 127.0.0.1 for tests: it serves fixed bodies by
// path on an ephemeral port from a thread of its own and stops when
// destroyed (or when stop() is called).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testutil {

class LoopbackHttp {
public:
    LoopbackHttp();
    ~LoopbackHttp();
    LoopbackHttp(const LoopbackHttp &) = delete;
    LoopbackHttp &operator=(const LoopbackHttp &) = delete;

    // Serves body at path ("/a/b") with status 200; other paths answer 404.
    void serve(const std::string &path, const std::string &body);
    // Answers path with its served body's length but only its first half,
    // calls on_hold (on the server's thread) and keeps the connection open
    // until the client closes it, the server stops or a minute passes: a
    // download that stalls.
    void hold(const std::string &path, std::function<void()> on_hold);
    // "http://127.0.0.1:PORT/"
    std::string base() const;
    int port() const { return port_; }
    // Number of requests answered so far.
    int requests() const { return requests_.load(); }
    // Number of held downloads the client ended by closing its connection
    // (a client that was stopped), as against the server giving up.
    int holds_closed_by_client() const { return holds_closed_by_client_.load(); }
    // Closes the listening socket and joins the thread; later connections
    // are refused.
    void stop();

private:
    void run();
    void answer(int fd);
    int listen_fd_ = -1;
    int wake_fd_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<int> holds_closed_by_client_{0};
    std::mutex mu_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::function<void()>> holds_;
    std::thread thread_;
};

} // namespace testutil
