/*
 * Runs an HTTP server on httplib that plays a service for tests: each request is recorded, matched
 * by method and target or path to a scripted reply or the fallback, and answered, delayed, closed
 * unanswered, or streamed. Each connection httplib accepts passes through ConnectionQueue, which
 * registers a Connection, finds its socket by scanning the process's descriptors, and sets
 * tlsConnection for the worker that serves it. The pre-routing handler and the logger mark it busy
 * and idle, and the reaper thread shuts idle connections, or all of them once stopping. Scripts,
 * request records and the connection list share one mutex. StopAll stops the server and joins the
 * listener before the reaper.
 */
#include "sandbox/sandbox_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace monitor::sandbox {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The sandbox plays the service's side of the wire and shares no code with the monitor's core,
// so that a fault in the client's helpers cannot hide behind the same fault on this side.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first; the cast to unsigned char keeps tolower defined for bytes above
    // 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "address:port" of one end of a socket; empty when fd is not a connected inet socket.
std::string EndpointName(int fd, bool peer) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    // The call fails on a descriptor that is not a socket, which yields the empty name.
    if ((peer ? getpeername(fd, sa, &len) : getsockname(fd, sa, &len)) != 0) return {};
    // INET6_ADDRSTRLEN holds the text of either family.
    char host[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
    } else {
        return {};
    }
    // IPv6 hosts are not bracketed, e.g. "::1:8080", which is why LocalPort looks for the last
    // colon.
    return std::string(host) + ":" + std::to_string(port);
}

int LocalPort(int fd) {
    const std::string name = EndpointName(fd, false);
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? -1 : std::atoi(name.c_str() + colon + 1);
}

// One accepted TCP connection. httplib does not hand out its sockets, so the socket is
// found by its addresses when the connection is queued (see ConnectionQueue).
struct Connection {
    // Order of acceptance starting at 1, so a request's connection 0 can mean none was tracked.
    int number = 0;
    // Stays -1 when Register finds no matching socket; ShutIfSame then only marks it shut.
    int fd = -1;
    std::string peer;
    bool busy = false;  // between reading a request and finishing its answer
    // Set after the first shut, so idle reaping does not repeat it on every tick.
    bool shut = false;
    SteadyClock::time_point lastActive = SteadyClock::now();
};

// Set by the worker for as long as it serves one connection, so the pre-routing handler, the
// logger and Serve on that thread can find it.
thread_local std::shared_ptr<Connection> tlsConnection;

// httplib queues one task per accepted connection: the hook to count and track them.
class ConnectionQueue final : public httplib::TaskQueue {
  public:
    using Register = std::function<std::shared_ptr<Connection>()>;
    using Forget = std::function<void(const std::shared_ptr<Connection>&)>;

    ConnectionQueue(std::size_t threads, Register reg, Forget forget)
        : pool_(threads), register_(std::move(reg)), forget_(std::move(forget)) {}

    // Register runs on httplib's calling thread before the task is queued, while the new socket is
    // the only one on the port with an unknown peer.
    void enqueue(std::function<void()> fn) override {
        std::shared_ptr<Connection> connection = register_();
        pool_.enqueue([this, fn = std::move(fn), connection] {
            tlsConnection = connection;
            fn();
            tlsConnection.reset();
            // Removed only after fn returns, so its peer counts as known for every later
            // registration meanwhile.
            forget_(connection);
        });
    }

    // Joining the pool's workers here is what lets joining the listener join the workers.
    void shutdown() override { pool_.shutdown(); }

  private:
    httplib::ThreadPool pool_;
    Register register_;
    Forget forget_;
};

}  // namespace

// A missing header and an empty value both give the empty text; HasHeader tells them apart.
std::string ReceivedRequest::HeaderValue(std::string_view name) const {
    for (const Header& h : headers) {
        if (EqualIgnoringCase(h.name, name)) return h.value;
    }
    return {};
}

bool ReceivedRequest::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const Header& h) { return EqualIgnoringCase(h.name, name); });
}

Reply Reply::Json(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Built on Json, then given a plain-text type.
Reply Reply::Text(int status, std::string body) {
    Reply r = Json(status, std::move(body));
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

Reply Reply::Close(std::chrono::milliseconds delay) {
    Reply r;
    r.kind = Kind::CloseWithoutAnswer;
    r.delay = delay;
    return r;
}

Reply Reply::Endless(std::size_t chunkBytes, std::chrono::milliseconds interval) {
    Reply r;
    r.kind = Kind::NeverEnding;
    // A size of 0 becomes 1, so every chunk writes something.
    r.chunkBytes = std::max<std::size_t>(chunkBytes, 1);
    r.chunkInterval = interval;
    return r;
}

struct SandboxServer::Impl {
    // Copied out of options so DropIdleConnectionsAfter can change it later under the mutex.
    explicit Impl(Options opts) : options(std::move(opts)), dropIdleAfter(options.dropIdleAfter) {}

    void Start();
    void StopAll() noexcept;
    std::shared_ptr<Connection> Register();
    void Forget(const std::shared_ptr<Connection>& connection);
    void MarkBusy(bool busy);
    void ShutIfSame(Connection& connection);
    void ReaperLoop();
    void Serve(const httplib::Request& req, httplib::Response& res);
    ReplyHandler Find(const ReceivedRequest& request) const;
    bool WaitForStop(std::chrono::milliseconds pause);
    void Send(const Reply& reply, httplib::Response& res);

    Options options;
    httplib::Server server;
    int port = 0;
    std::thread listenThread;
    std::thread reaper;

    mutable std::mutex mutex;
    std::condition_variable wake;
    // Atomic because the content providers read it without the mutex.
    std::atomic<bool> stopping{false};
    // Lets StopAll run its steps only once, from Stop, the destructor or a failed constructor.
    bool stopped = false;
    bool reaperExit = false;
    std::chrono::milliseconds dropIdleAfter;
    std::map<std::string, ReplyHandler, std::less<>> scripted;  // "METHOD target-or-path"
    ReplyHandler fallback;
    std::function<void(const ReceivedRequest&, const Reply&)> requestLog;
    std::vector<ReceivedRequest> requests;
    std::list<std::shared_ptr<Connection>> connections;
    std::atomic<int> accepted{0};
};

void SandboxServer::Impl::Start() {
    // SO_REUSEADDR only: httplib's default SO_REUSEPORT would let a second server share a port
    // that is already taken instead of refusing it.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A very large count keeps httplib from closing a kept-alive connection after a fixed number
    // of requests.
    server.set_keep_alive_max_count(1000000);
    // An answer goes out in two writes (head, then body): with Nagle's algorithm the body waits
    // for the client's delayed acknowledgement, some 40 ms on every answer of a kept-alive
    // connection.
    server.set_tcp_nodelay(true);
    server.new_task_queue = [this] {
        return new ConnectionQueue(
            options.threads, [this] { return Register(); },
            [this](const std::shared_ptr<Connection>& c) { Forget(c); });
    };
    // Runs after a request has been read and before routing; Unhandled lets routing go on to
    // Serve.
    server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        MarkBusy(true);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // httplib logs a request after its answer has been written.
    server.set_logger(
        [this](const httplib::Request&, const httplib::Response&) { MarkBusy(false); });
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Serve(req, res);
    };
    // Every method on every path reaches Serve, so an unscripted request gets Serve's 404 naming
    // it.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    // Port 0 lets the system choose a free port, which Port and BaseUrl then report.
    if (options.port == 0) {
        port = server.bind_to_any_port(options.host);
    } else {
        // -1 on failure, so the check below throws.
        port = server.bind_to_port(options.host, options.port) ? options.port : -1;
    }
    if (port <= 0) {
        throw SandboxError("cannot listen on " + options.host + ":" + std::to_string(options.port) +
                           ": the port is in use");
    }
    // Listening starts only after binding, so the port is known before any request arrives.
    listenThread = std::thread([this] { server.listen_after_bind(); });
    reaper = std::thread([this] { ReaperLoop(); });
    // httplib's stop() does nothing before the loop runs.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    // Waits up to 10 seconds for the loop, so that a Stop right after construction is not lost.
    while (!server.is_running() && SteadyClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::shared_ptr<Connection> SandboxServer::Impl::Register() {
    auto connection = std::make_shared<Connection>();
    // Counted outside the lock; the atomic increment alone keeps the numbers distinct.
    connection->number = ++accepted;
    std::lock_guard lock(mutex);
    std::set<std::string> known;
    for (const auto& c : connections) known.insert(c->peer);
    // The accepted socket is the one on our port whose peer no live connection has.
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            // Skips "." and "..".
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
            const int fd = std::atoi(entry->d_name);
            // A client socket of this process connecting to the server has an ephemeral local port
            // and is skipped here.
            if (LocalPort(fd) != port) continue;
            std::string peer = EndpointName(fd, true);
            // The listening socket has no peer and is skipped, as are sockets whose peers live
            // connections already own.
            if (peer.empty() || known.contains(peer)) continue;
            connection->fd = fd;
            connection->peer = std::move(peer);
            break;
        }
        closedir(dir);
    }
    // Listed even when no socket was found, so it is still counted and forgotten.
    connections.push_back(connection);
    return connection;
}

void SandboxServer::Impl::Forget(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    connections.remove(connection);
}

void SandboxServer::Impl::MarkBusy(bool busy) {
    // Threads not run by ConnectionQueue have no connection to mark.
    if (!tlsConnection) return;
    std::lock_guard lock(mutex);
    tlsConnection->busy = busy;
    tlsConnection->lastActive = SteadyClock::now();
}

void SandboxServer::Impl::ShutIfSame(Connection& connection) {
    // The fd may have been closed and reused since; only the same two endpoints are ours.
    if (connection.fd >= 0 && LocalPort(connection.fd) == port &&
        EndpointName(connection.fd, true) == connection.peer) {
        ::shutdown(connection.fd, SHUT_RDWR);
    }
    // Marked even when the socket was not ours, so the reaper does not retry it.
    connection.shut = true;
}

void SandboxServer::Impl::ReaperLoop() {
    std::unique_lock lock(mutex);
    while (!reaperExit) {
        // A tenth of the idle limit, held between 2 and 10 ms: 50 ms gives 5 ms, 1000 ms gives 10
        // ms, and stopping with no limit gives 2 ms; otherwise 100 ms.
        const bool watching = stopping || dropIdleAfter.count() > 0;
        const auto tick = std::chrono::milliseconds(
            watching ? std::clamp<long>(static_cast<long>(dropIdleAfter.count()) / 10, 2, 10)
                     : 100);
        // Wakes early on notify, when stopping starts or the idle limit changes.
        wake.wait_for(lock, tick);
        const auto now = SteadyClock::now();
        for (const auto& c : connections) {
            if (stopping) {
                // Every listed connection is shut again on each tick, so connections that arrive
                // during the stop are shut too.
                ShutIfSame(*c);
            } else if (dropIdleAfter.count() > 0 && !c->busy && !c->shut &&
                       now - c->lastActive >= dropIdleAfter) {
                ShutIfSame(*c);
            }
        }
    }
}

ReplyHandler SandboxServer::Impl::Find(const ReceivedRequest& request) const {
    // The full target, query included, is tried first, so "GET /a?x=1" wins over "GET /a".
    if (auto it = scripted.find(request.method + " " + request.target); it != scripted.end()) {
        return it->second;
    }
    if (auto it = scripted.find(request.method + " " + request.path); it != scripted.end()) {
        return it->second;
    }
    // May be empty, which Serve answers with 404.
    return fallback;
}

bool SandboxServer::Impl::WaitForStop(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex);
    // True as soon as stopping is set, ending the pause early.
    return wake.wait_for(lock, pause, [this] { return stopping.load(); });
}

void SandboxServer::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest request;
    request.method = req.method;
    request.path = req.path;
    request.target = req.target;
    for (const auto& [name, value] : req.headers) request.headers.push_back({name, value});
    request.body = req.body;
    std::shared_ptr<Connection> connection = tlsConnection;
    // Connection 0 marks a request served on a thread without a tracked connection.
    request.connection = connection ? connection->number : 0;

    ReplyHandler handler;
    std::function<void(const ReceivedRequest&, const Reply&)> log;
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        handler = Find(request);
        log = requestLog;
    }
    Reply reply;
    try {
        reply = handler ? handler(request)
                        : Reply::Text(404, "no reply for " + request.method + " " + request.target);
    } catch (const std::exception& e) {
        // A handler that throws is answered with 500 and its message.
        reply = Reply::Text(500, e.what());
    }
    // Logged with the reply as chosen, before any delay.
    if (log) log(request, reply);
    if (reply.delay.count() > 0 && WaitForStop(reply.delay)) return;

    if (reply.kind == Reply::Kind::CloseWithoutAnswer) {
        std::lock_guard lock(mutex);
        // Under the lock because the reaper reads and writes the same flag.
        if (connection) ShutIfSame(*connection);
        return;
    }
    Send(reply, res);
}

void SandboxServer::Impl::Send(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const Header& h : reply.headers) res.set_header(h.name, h.value);
    if (reply.kind == Reply::Kind::NeverEnding) {
        res.set_chunked_content_provider(
            reply.contentType, [this, chunk = std::string(reply.chunkBytes, 'x'),
                                pause = reply.chunkInterval](std::size_t, httplib::DataSink& sink) {
                // Returning false ends the stream once stopping; an interval of 0 writes chunk
                // after chunk without waiting.
                if (pause.count() > 0 ? WaitForStop(pause) : stopping.load()) return false;
                return sink.write(chunk.data(), chunk.size());
            });
    } else if (reply.generatedBytes > 0) {
        // Writes at most 64 KiB of 'x' per call, the smaller of what httplib asks and the buffer.
        res.set_content_provider(reply.generatedBytes, reply.contentType,
                                 [this, chunk = std::string(64 * 1024, 'x')](
                                     std::size_t, std::size_t length, httplib::DataSink& sink) {
                                     if (stopping) return false;
                                     return sink.write(chunk.data(),
                                                       std::min(length, chunk.size()));
                                 });
    } else if (!reply.contentType.empty()) {
        res.set_content(reply.body, reply.contentType);
    } else {
        // Without a content type the body goes out without httplib's Content-Type.
        res.body = reply.body;
    }
}

void SandboxServer::Impl::StopAll() noexcept {
    {
        std::lock_guard lock(mutex);
        if (stopped) return;
        stopped = true;
        stopping = true;
    }
    wake.notify_all();
    // httplib's stop ends the listening loop; the connections still open are left to the reaper.
    server.stop();
    // Joining the listener joins the workers; the reaper shuts their connections meanwhile.
    if (listenThread.joinable()) listenThread.join();
    {
        std::lock_guard lock(mutex);
        // The reaper exits only after the listener and its workers have been joined, so it keeps
        // shutting connections while they drain.
        reaperExit = true;
    }
    wake.notify_all();
    if (reaper.joinable()) reaper.join();
}

SandboxServer::SandboxServer() : SandboxServer(Options{}) {}

SandboxServer::SandboxServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    try {
        impl_->Start();
    } catch (...) {
        // A joinable std::thread that is destroyed terminates the program, so any thread started
        // before the failure is joined first.
        impl_->StopAll();
        throw;
    }
}

SandboxServer::~SandboxServer() {
    Stop();
}

int SandboxServer::Port() const noexcept {
    return impl_->port;
}

std::string SandboxServer::BaseUrl() const {
    return "http://" + impl_->options.host + ":" + std::to_string(impl_->port);
}

void SandboxServer::On(std::string method, std::string pathOrTarget, Reply reply) {
    // The captured reply is copied out on every matching request.
    On(std::move(method), std::move(pathOrTarget),
       ReplyHandler([reply = std::move(reply)](const ReceivedRequest&) { return reply; }));
}

void SandboxServer::On(std::string method, std::string pathOrTarget, ReplyHandler handler) {
    std::lock_guard lock(impl_->mutex);
    // A second script for the same method and target replaces the first.
    impl_->scripted[method + " " + pathOrTarget] = std::move(handler);
}

void SandboxServer::SetFallback(ReplyHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

void SandboxServer::SetRequestLog(std::function<void(const ReceivedRequest&, const Reply&)> log) {
    std::lock_guard lock(impl_->mutex);
    impl_->requestLog = std::move(log);
}

// Takes effect on the reaper's next tick; 0 or less turns idle dropping off.
void SandboxServer::DropIdleConnectionsAfter(std::chrono::milliseconds idle) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->dropIdleAfter = idle;
    }
    impl_->wake.notify_all();
}

std::vector<ReceivedRequest> SandboxServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so the caller can keep it while new requests are recorded.
    return impl_->requests;
}

std::size_t SandboxServer::RequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

void SandboxServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

int SandboxServer::AcceptedConnections() const noexcept {
    return impl_->accepted.load();
}

void SandboxServer::Stop() noexcept {
    impl_->StopAll();
}

}  // namespace monitor::sandbox
