// winsock2.h brings windows.h in after itself, the order the two need.
#include <io.h>
#include <winsock2.h>

#include <cstdio>
#include <string>

#include "common/platform.h"

namespace monitor::platform {
namespace {

/** Set once by Ctrl+C, Ctrl+Break, closing the console, logoff or shutdown, or by the service
 *  control manager; never reset, as a request on Linux is never taken back either. */
HANDLE StopEvent() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(StopEvent());
    // Handled: the loop finishes the step under way and returns.
    return TRUE;
}

}  // namespace

std::filesystem::path ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path DefaultFolder() {
    const std::filesystem::path exe = ExecutablePath();
    return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

std::string OwningGroup(const std::filesystem::path&) {
    return {};
}

std::FILE* OpenFile(const std::filesystem::path& file, const char* mode) {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(file.c_str(), wideMode.c_str());
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

bool SocketHasInput(int socket) {
    // libpq hands its SOCKET over as an int.
    WSAPOLLFD p{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return WSAPoll(&p, 1, 0) > 0;
}

long ProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void CatchStopRequests() {
    StopEvent();
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

bool StopRequested() {
    return WaitForSingleObject(StopEvent(), 0) == WAIT_OBJECT_0;
}

bool WaitForStopRequest(std::chrono::milliseconds timeout) {
    return WaitForSingleObject(StopEvent(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void RequestStop() {
    SetEvent(StopEvent());
}

}  // namespace monitor::platform
