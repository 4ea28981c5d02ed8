/*
 * Speaks systemd's notification protocol through sd_notify when built with libsystemd and does
 * nothing otherwise. The constructor reads the watchdog interval once, and Watchdog pings only
 * when one was set.
 */
#include "app/service_notifier.h"

#ifdef MONITOR_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>

#include <cstdint>
#endif

namespace monitor {

ServiceNotifier::ServiceNotifier() {
#ifdef MONITOR_HAVE_SYSTEMD
    std::uint64_t usec = 0;
    // A watchdog is kept only when systemd enabled it with a positive interval.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        watchdog_ = std::chrono::microseconds(usec);
    }
#endif
}

bool ServiceNotifier::Built() noexcept {
#ifdef MONITOR_HAVE_SYSTEMD
    return true;
#else
    return false;
#endif
}

void ServiceNotifier::Send([[maybe_unused]] const std::string& state) noexcept {
#ifdef MONITOR_HAVE_SYSTEMD
    // A failed notification changes nothing in the monitoring: systemd just learns less.
    sd_notify(0, state.c_str());
#endif
}

void ServiceNotifier::Ready() noexcept {
    Send("READY=1");
}

void ServiceNotifier::Status(const std::string& text) noexcept {
    std::string line = text;
    // Newlines separate assignments in a notification, so a newline in the text would end the
    // STATUS line early.
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    Send("STATUS=" + line);
}

void ServiceNotifier::Watchdog() noexcept {
    if (!watchdog_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first ping always goes out; after that, calls less than a second apart are dropped.
    if (lastPing_ && now - *lastPing_ < std::chrono::seconds(1)) return;
    lastPing_ = now;
    Send("WATCHDOG=1");
}

void ServiceNotifier::Stopping() noexcept {
    Send("STOPPING=1");
}

}  // namespace monitor
