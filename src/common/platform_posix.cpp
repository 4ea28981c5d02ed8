#include <grp.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "common/platform.h"

namespace monitor::platform {
namespace {

// SIGTERM and SIGINT stay blocked for the whole run and are taken with sigtimedwait between
// ticks, so a stop never falls between an upload and the flag that records it.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

/** Folders that hold the system's programs, installed by packages: nothing else is written
 *  there. */
bool IsSystemProgramFolder(const std::filesystem::path& folder) {
    const std::string text = folder.lexically_normal().string() + "/";
    constexpr std::array<std::string_view, 3> kRoots = {"/usr/", "/bin/", "/sbin/"};
    for (std::string_view root : kRoots) {
        if (text.starts_with(root)) return true;
    }
    return false;
}

}  // namespace

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::filesystem::path DefaultFolder() {
    const std::filesystem::path exe = ExecutablePath();
    if (exe.empty()) return std::filesystem::current_path();
    if (IsSystemProgramFolder(exe.parent_path())) return "/var/lib/scanntech-monitor";
    return exe.parent_path();
}

std::string OwningGroup(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    const group* owner = getgrgid(info.st_gid);
    return owner == nullptr ? std::string() : std::string(owner->gr_name);
}

std::FILE* OpenFile(const std::filesystem::path& file, const char* mode) {
    return std::fopen(file.c_str(), mode);
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

bool SocketHasInput(int socket) {
    pollfd p{socket, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

long ProcessId() {
    return static_cast<long>(getpid());
}

void ReturnFreeMemory() noexcept {
#ifdef __GLIBC__
    // glibc gives back only the top of the heap by itself; this also returns the free pages
    // between the blocks still in use, in every arena.
    malloc_trim(0);
#endif
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool StandardErrorTakesPriorities() {
    return !StandardErrorIsTerminal();
}

void SendStandardErrorToLog() {}

void PrepareConsoleText() {}

std::string SystemProxy(const std::string&) {
    return {};
}

void UseMachineProxySettings() {}

void CatchStopRequests() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool StopRequested() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return false;
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

bool WaitForStopRequest(std::chrono::milliseconds timeout) {
    const sigset_t signals = StopSignals();
    const timespec wait{static_cast<time_t>(timeout.count() / 1000),
                        static_cast<long>(timeout.count() % 1000) * 1000000L};
    const int signal = sigtimedwait(&signals, nullptr, &wait);
    return signal == SIGTERM || signal == SIGINT;
}

void RequestStop() {
    kill(getpid(), SIGTERM);
}

}  // namespace monitor::platform
