// winsock2.h brings windows.h in after itself, the order the two need.
#include <io.h>
#include <winsock2.h>
// After windows.h.
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"

namespace monitor::platform {

// Converts in two passes: the first call, with no buffer, returns how many UTF-16 units are
// needed, and the second fills a string of exactly that size. Empty input returns at once, because
// a call with zero length would report 0 as a failure.
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

namespace {

/** Set once by Ctrl+C, Ctrl+Break, closing the console, logoff or shutdown, or by the service
 *  control manager; never reset, as a request on Linux is never taken back either. */
HANDLE StopEvent() {
    // Manual reset (TRUE) and not signalled at first (FALSE): once set, it stays set, so every
    // later StopRequested and WaitForStopRequest sees it. As a function-local static, it is
    // created only on the first call.
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Windows runs this handler on its own thread. It only signals the event, so the main loop notices
// the stop between steps.
BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(StopEvent());
    // Handled: the loop finishes the step under way and returns.
    return TRUE;
}

// Set once by SendStandardErrorToLog and by UseMachineProxySettings. They are read by
// StandardErrorTakesPriorities and by ReadProxySettings.
std::atomic<bool> standardErrorToLog{false};
std::atomic<bool> machineProxy{false};

// The reverse of Wide, UTF-16 to UTF-8, with the same two-pass sizing and the same early return on
// empty input.
std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

/** UTF-8 text to a console as UTF-16, line by line; a character split between two writes waits
 *  for its last bytes. */
class ConsoleBuffer final : public std::streambuf {
  public:
    // The handle comes from GetStdHandle in ToConsole and is never closed here.
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

  protected:
    // Gets a single character. An end-of-file value is answered with not_eof so the stream counts
    // the call as a success. A line break writes the line out.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_.push_back(static_cast<char>(c));
        if (c == '\n') Write();
        return c;
    }
    // A whole block is written out only if it contains a line break. Text without one waits in
    // pending_ until a later line break or a flush.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        if (std::string_view(s, static_cast<std::size_t>(n)).find('\n') != std::string_view::npos) {
            Write();
        }
        return n;
    }
    // Runs on flush (std::flush, std::endl): it writes every complete character, even when the
    // line is not finished.
    int sync() override {
        Write();
        return 0;
    }

  private:
    void Write() {
        // Up to the last complete UTF-8 sequence.
        std::size_t end = pending_.size();
        // Steps back over at most three continuation bytes (10xxxxxx) at the end. Example:
        // pending_ ends in E2 82, the first two bytes of a three-byte character. lead stops just
        // after E2, length is 3, lead - 1 + 3 exceeds end by one, so end moves back two bytes and
        // they stay behind.
        std::size_t lead = end;
        while (lead > 0 && lead + 4 > end &&
               (static_cast<unsigned char>(pending_[lead - 1]) & 0xC0) == 0x80) {
            --lead;
        }
        if (lead > 0) {
            const auto first = static_cast<unsigned char>(pending_[lead - 1]);
            const std::size_t length = first >= 0xF0   ? 4
                                       : first >= 0xE0 ? 3
                                       : first >= 0xC0 ? 2
                                                       : 1;
            // If the last sequence is complete, or the last byte is plain ASCII (length 1), end
            // stays at the whole buffer.
            if (lead - 1 + length > end) end = lead - 1;
        }
        const std::wstring text = Wide(std::string_view(pending_).substr(0, end));
        DWORD written = 0;
        if (!text.empty()) {
            WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written,
                          nullptr);
        }
        // Only the written prefix is removed, so an incomplete trailing character is joined by its
        // last bytes on the next write.
        pending_.erase(0, end);
    }

    HANDLE console_;
    // Bytes not yet written. Between line breaks this is the unfinished line; after a Write it is
    // at most an incomplete sequence of up to three bytes.
    std::string pending_;
};

// The buffer is swapped in only when the handle is a real console, since GetConsoleMode fails for
// pipes and files. Redirected output therefore stays plain bytes. The buffers are kept in a static
// vector so they outlive every use by the stream. The stream is flushed first so its earlier text
// leaves through the old buffer.
void ToConsole(std::ostream& stream, DWORD handle) {
    const HANDLE console = GetStdHandle(handle);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        return;
    }
    static std::vector<std::unique_ptr<ConsoleBuffer>> buffers;
    stream.flush();
    buffers.push_back(std::make_unique<ConsoleBuffer>(console));
    stream.rdbuf(buffers.back().get());
}

bool IsLoopback(std::string_view host) {
    return host == "localhost" || host.starts_with("127.") || host == "::1" || host == "[::1]";
}

// The cast to unsigned char keeps bytes above 127 valid arguments for std::tolower.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/** Whether `host` matches one entry of a proxy bypass list: a name with * wildcards, or
 *  <local>, a name without dots. */
bool Bypassed(const std::string& host, const std::string& list) {
    // Entries are split on ';' and on spaces. Doubled separators give empty entries, which are
    // skipped. An empty list yields one empty entry and then false.
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of("; ", start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = Lower(list.substr(start, end - start));
        start = end + 1;
        if (entry.empty()) continue;
        // Matches a host without any dot, e.g. "intranet", but not "intranet.lan".
        if (entry == "<local>") {
            if (host.find('.') == std::string::npos) return true;
            continue;
        }
        // A * matches any run of characters.
        std::size_t h = 0, e = 0, star = std::string::npos, mark = 0;
        // '?' matches one character. A '*' records where it stands (star) and where in the host it
        // began (mark). On a mismatch, the star takes one more host character and matching resumes
        // just after it. Example: "*.lan" against "pc.lan": the star absorbs "pc", then ".lan"
        // matches to the end.
        while (h < host.size()) {
            if (e < entry.size() && (entry[e] == host[h] || entry[e] == '?')) {
                ++e, ++h;
            } else if (e < entry.size() && entry[e] == '*') {
                star = e++, mark = h;
            } else if (star != std::string::npos) {
                e = star + 1, h = ++mark;
            } else {
                break;
            }
        }
        while (e < entry.size() && entry[e] == '*') ++e;
        // Both sides must be used up. The trailing stars were skipped just before, so "pc*" also
        // matches "pc".
        if (h == host.size() && e == entry.size()) return true;
    }
    return false;
}

/** The proxy a WinHTTP or Internet settings proxy list names for `scheme`: either one
 *  "host:port" for every scheme or "http=host:port;https=host:port". */
std::string ProxyForScheme(const std::string& list, const std::string& scheme) {
    // Without '=', one proxy serves every scheme, and only the first entry is taken:
    // "proxy:8080;backup:80" gives "proxy:8080".
    if (list.find('=') == std::string::npos) {
        const std::size_t end = list.find_first_of("; ");
        return list.substr(0, end);
    }
    std::size_t start = 0;
    // Example: "http=a:80;https=b:443" with scheme "https" gives "b:443". Scheme names are
    // compared in lower case, and a scheme with no entry gives an empty result.
    while (start < list.size()) {
        std::size_t end = list.find_first_of("; ", start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos && Lower(entry.substr(0, equals)) == scheme) {
            return entry.substr(equals + 1);
        }
    }
    return {};
}

// When any of these variables is set and non-empty, SystemProxy returns empty without reading the
// system settings.
bool EnvironmentNamesProxy() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

/** The settings as WinHTTP keeps them: the machine's, or the user's Internet settings. */
struct ProxySettings {
    std::string proxy;
    std::string bypass;
};

// WinHTTP allocates these strings with GlobalAlloc, so each one is freed here after its copy is
// made. A null gives an empty string.
std::string Taken(wchar_t* text) {
    if (text == nullptr) return {};
    std::string out = Narrow(text);
    GlobalFree(text);
    return out;
}

ProxySettings ReadProxySettings() {
    ProxySettings settings;
    // Both strings are taken, and so freed, before the access type is checked. The proxy is
    // cleared afterwards when it is not a named proxy.
    if (machineProxy) {
        WINHTTP_PROXY_INFO info{};
        if (WinHttpGetDefaultProxyConfiguration(&info)) {
            const bool named = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
            settings.proxy = Taken(info.lpszProxy);
            settings.bypass = Taken(info.lpszProxyBypass);
            if (!named) settings.proxy.clear();
        }
        return settings;
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        // Automatic configuration scripts are not followed: the named proxy, if any, is used.
        GlobalFree(config.lpszAutoConfigUrl);
        settings.proxy = Taken(config.lpszProxy);
        settings.bypass = Taken(config.lpszProxyBypass);
    }
    return settings;
}

/** The settings folder the installer named (its registry value), or an empty path. */
std::filesystem::path InstallerSettingsFolder() {
    // The buffer starts zeroed and the size leaves out one character, so the string stays
    // terminated. On any failure, including a value too long for the buffer, the result is empty
    // and DefaultFolder falls back.
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvelo\\Scanntech Monitor", L"SettingsFolder",
                     RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return {};
    }
    return std::filesystem::path(buffer);
}

}  // namespace

std::filesystem::path ExecutablePath() {
    // GetModuleFileNameW returns the full buffer size when it truncates, so that case doubles the
    // buffer (260, 520, ...) and tries again. A result of 0 is a failure.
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
    // The installer's folder wins, then the executable's folder, then the current directory.
    if (std::filesystem::path installed = InstallerSettingsFolder(); !installed.empty()) {
        return installed;
    }
    const std::filesystem::path exe = ExecutablePath();
    return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

std::string OwningGroup(const std::filesystem::path&) {
    return {};
}

std::FILE* OpenFile(const std::filesystem::path& file, const char* mode) {
    // The mode is widened byte by byte, which holds for ASCII modes such as "rb". The UTF-16 path
    // lets names outside the code page open.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(file.c_str(), wideMode.c_str());
}

std::string PathText(const std::filesystem::path& path) {
    // u8string yields UTF-8 whatever the ANSI code page is, and it is copied byte for byte.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    // localtime_s takes its arguments in the reverse order of localtime_r; on failure, local stays
    // all zero.
    localtime_s(&local, &when);
    return local;
}

bool SocketHasInput(int socket) {
    // libpq hands its SOCKET over as an int.
    WSAPOLLFD p{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    // A zero timeout checks without waiting, and an error (-1) counts as no input.
    return WSAPoll(&p, 1, 0) > 0;
}

long ProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

void ReturnFreeMemory() noexcept {
    // The C runtime's heap is the process heap: its large free blocks are decommitted.
    (void)HeapCompact(GetProcessHeap(), 0);
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

// True only after SendStandardErrorToLog, whatever stderr is connected to.
bool StandardErrorTakesPriorities() {
    return standardErrorToLog;
}

void SendStandardErrorToLog() {
    standardErrorToLog = true;
}

// Each call adds new buffers, and the earlier ones stay alive in ToConsole's static vector.
void PrepareConsoleText() {
    ToConsole(std::cout, STD_OUTPUT_HANDLE);
    ToConsole(std::cerr, STD_ERROR_HANDLE);
}

std::string SystemProxy(const std::string& url) {
    if (EnvironmentNamesProxy()) return {};
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return {};
    const std::string scheme = Lower(url.substr(0, schemeEnd));
    std::string host = url.substr(schemeEnd + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    // Bracketed IPv6 keeps its brackets, so "[::1]:5432" becomes "[::1]", which is loopback. A '['
    // without ']' leaves the host empty.
    if (host.starts_with("[")) {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    host = Lower(host);
    if (IsLoopback(host)) return {};
    const ProxySettings settings = ReadProxySettings();
    // No proxy configured, or a bypassed host, means a direct connection.
    if (settings.proxy.empty() || Bypassed(host, settings.bypass)) return {};
    return ProxyForScheme(settings.proxy, scheme);
}

void UseMachineProxySettings() {
    machineProxy = true;
}

// The event is created before the handler is installed, so it exists before any handler call.
void CatchStopRequests() {
    StopEvent();
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

bool StopRequested() {
    return WaitForSingleObject(StopEvent(), 0) == WAIT_OBJECT_0;
}

bool WaitForStopRequest(std::chrono::milliseconds timeout) {
    // Once the event is set, this returns true at once on every later call, because the event is
    // never reset.
    return WaitForSingleObject(StopEvent(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

// Signals the same event as the console handler, so the loop sees both kinds of stop the same way.
void RequestStop() {
    SetEvent(StopEvent());
}

}  // namespace monitor::platform
