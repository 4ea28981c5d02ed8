// The systemd notification protocol of the service program (READY, STATUS, WATCHDOG).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace monitor {

/** The systemd notification protocol for the service program: READY=1 once connected, STATUS=
 *  after each check, WATCHDOG=1 from the loop and, during a check, between its steps and
 *  uploads and after every request, STOPPING=1. Does nothing when the program was built
 *  without libsystemd or is not run by systemd. */
class ServiceNotifier {
  public:
    ServiceNotifier();

    /** Whether this build speaks the protocol at all. */
    static bool Built() noexcept;

    void Ready() noexcept;
    void Status(const std::string& text) noexcept;
    /** At most one ping a second, however often it is called. */
    void Watchdog() noexcept;
    void Stopping() noexcept;

    /** How often systemd wants a ping (WatchdogSec=), when it wants them. */
    const std::optional<std::chrono::microseconds>& WatchdogInterval() const noexcept {
        return watchdog_;
    }

  private:
    void Send(const std::string& state) noexcept;

    std::optional<std::chrono::microseconds> watchdog_;
    std::optional<std::chrono::steady_clock::time_point> lastPing_;
};

}  // namespace monitor
