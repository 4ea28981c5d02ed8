// A real HTTP proxy (Debian's tinyproxy) on loopback, started and stopped by a test.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/temp_dir.h"

namespace monitor::testing {

/** tinyproxy in the foreground on 127.0.0.1, with a configuration of its own in a temporary
 *  folder. Its port is found by letting it bind: a port it could not bind makes it exit, and
 *  another is tried; it counts as started once its log says it accepts connections, so it is
 *  never mistaken for whatever else listens there. */
class TinyProxy {
  public:
    enum class Clients {
        Served,   // every loopback client is served, CONNECT to any port included
        Refused,  // loopback clients are refused (403), as a proxy refuses an unknown host
    };

    /** Throws std::runtime_error when it cannot be started. */
    explicit TinyProxy(Clients clients = Clients::Served);
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    int Port() const noexcept { return port_; }
    /** "http://127.0.0.1:<port>" */
    std::string Url() const;
    /** Its log so far (tunnels show as "CONNECT host:port"). */
    std::string Log() const;

  private:
    bool TryStart(int port, Clients clients);
    void Stop() noexcept;

    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace monitor::testing
