#include "app/windows_service.h"

#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/event_log_entry.h"
#include "app/headless_shell.h"
#include "app/program_options.h"
#include "common/messages_pt.h"
#include "common/platform.h"

namespace monitor {
namespace {

using platform::Wide;

constexpr wchar_t kServiceName[] = L"scanntech-monitord";
constexpr wchar_t kDisplayName[] = L"Scanntech monitor";
constexpr wchar_t kDescription[] =
    L"Keeps the store's Tarvelo database in step with Scanntech: downloads promotions, uploads "
    L"sales.";
// A check under way finishes its step before the service stops; this is how long the manager
// is told to wait between two reports.
constexpr DWORD kStopWaitHintMs = 60000;
// A service that stops with an error (a database not up yet at boot) is started again after a
// minute, for ever; a day without failures resets the count.
constexpr DWORD kRestartDelayMs = 60000;
constexpr DWORD kFailureResetSeconds = 24 * 60 * 60;
// The event source, registered by the installer (or --install-service), and the one message of
// the program's message table (dist/windows/messages.mc): the text as it is.
constexpr wchar_t kEventSourceKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\scanntech-monitord";
constexpr DWORD kEventText = 1;

std::string PathText(const std::wstring& text) {
    return platform::PathText(std::filesystem::path(text));
}

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "";
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message + " (error " + std::to_string(code) + ")";
}

/** Closes a service manager handle when it goes out of scope. */
class ServiceHandle {
  public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle() {
        if (handle_ != nullptr) CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    SC_HANDLE handle_;
};

/** A command-line argument quoted as CommandLineToArgvW reads it back. */
std::wstring Quoted(std::wstring arg) {
    // Backslashes before the closing quote would escape it.
    std::size_t trailing = 0;
    while (trailing < arg.size() && arg[arg.size() - 1 - trailing] == L'\\') ++trailing;
    arg.append(trailing, L'\\');
    return L"\"" + arg + L"\"";
}

int Fail(const std::string& what, DWORD code) {
    std::cerr << "scanntech-monitord: " << what << ": " << SystemMessage(code) << "\n";
    if (code == ERROR_ACCESS_DENIED) {
        std::cerr << messages::kServiceNeedsAdministrator << "\n";
    }
    return 1;
}

/** Delayed automatic start, and a restart a minute after any stop with an error; set by
 *  --install-service and again by the service itself when it starts, as an installer cannot say
 *  either. */
bool ConfigureRecovery(SC_HANDLE service) {
    SERVICE_DELAYED_AUTO_START_INFO delayed{TRUE};
    ChangeServiceConfig2W(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed);
    SC_ACTION actions[3] = {{SC_ACTION_RESTART, kRestartDelayMs},
                            {SC_ACTION_RESTART, kRestartDelayMs},
                            {SC_ACTION_RESTART, kRestartDelayMs}};
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = kFailureResetSeconds;
    failure.cActions = 3;
    failure.lpsaActions = actions;
    const bool set = ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
    // A stop with an exit code other than 0 counts as a failure, not only a crash.
    SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
    ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag);
    return set;
}

/** The event source of the service's entries in the Application log, its texts in this
 *  program's message table. */
void RegisterEventSource(const std::filesystem::path& exe) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    const std::wstring file = exe.wstring();
    RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(file.c_str()),
                   static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                   sizeof(types));
    RegCloseKey(key);
}

int InstallService(const std::filesystem::path& dir) {
    const std::filesystem::path exe = platform::ExecutablePath();
    const std::wstring command = Quoted(exe.wstring()) + L" --service --dir " +
                                 Quoted(std::filesystem::absolute(dir).wstring());
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Fail(messages::kServiceManagerUnavailable, GetLastError());
    const ServiceHandle service(
        CreateServiceW(manager.get(), kServiceName, kDisplayName, SERVICE_CHANGE_CONFIG,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) return Fail(messages::kServiceNotRegistered, GetLastError());
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
    ConfigureRecovery(service.get());
    RegisterEventSource(exe);
    std::cout << messages::ServiceRegistered(PathText(kServiceName), PathText(command)) << "\n";
    return 0;
}

int UninstallService() {
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Fail("cannot open the service control manager", GetLastError());
    const ServiceHandle service(
        OpenServiceW(manager.get(), kServiceName, DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service) return Fail(messages::kServiceNotOpened, GetLastError());
    SERVICE_STATUS status{};
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        std::cout << messages::kServiceAskedToStop << "\n";
    }
    if (!DeleteService(service.get())) return Fail(messages::kServiceNotRemoved, GetLastError());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSourceKey);
    std::cout << messages::ServiceRemoved(PathText(kServiceName)) << "\n";
    return 0;
}

/** Standard error of the service, which has no console: each message (what is written up to a
 *  flush at the end of a line) becomes one entry of the Application event log
 *  (ToEventLogEntry). */
class EventLogBuffer final : public std::streambuf {
  public:
    EventLogBuffer() : source_(RegisterEventSourceW(nullptr, kServiceName)) {}
    ~EventLogBuffer() override {
        Flush();
        if (source_ != nullptr) DeregisterEventSource(source_);
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        text_.push_back(static_cast<char>(c));
        return c;
    }
    // std::cerr flushes after every insertion: a message is whole when it ends its line.
    int sync() override {
        if (!text_.empty() && text_.back() == '\n') Flush();
        return 0;
    }

  private:
    void Flush() {
        if (text_.empty()) return;
        const EventLogEntry entry = ToEventLogEntry(text_);
        text_.clear();
        const WORD type = entry.type == EventLogEntry::Type::Information ? EVENTLOG_INFORMATION_TYPE
                          : entry.type == EventLogEntry::Type::Warning   ? EVENTLOG_WARNING_TYPE
                                                                         : EVENTLOG_ERROR_TYPE;
        const std::wstring wide = Wide(entry.text);
        const wchar_t* strings[] = {wide.c_str()};
        if (source_ != nullptr) {
            ReportEventW(source_, type, 0, kEventText, nullptr, 1, 0, strings, nullptr);
        }
    }

    HANDLE source_;
    std::string text_;
};

// What the service's thread needs from main's: the command line and the status handle.
ProgramOptions serviceOptions;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS serviceStatus{};

void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD waitHint = 0) {
    static DWORD checkPoint = 1;
    serviceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    serviceStatus.dwCurrentState = state;
    serviceStatus.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    serviceStatus.dwWin32ExitCode = exitCode == NO_ERROR ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    serviceStatus.dwServiceSpecificExitCode = exitCode;
    serviceStatus.dwWaitHint = waitHint;
    serviceStatus.dwCheckPoint =
        state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : checkPoint++;
    SetServiceStatus(statusHandle, &serviceStatus);
}

DWORD WINAPI OnServiceControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            Report(SERVICE_STOP_PENDING, NO_ERROR, kStopWaitHintMs);
            platform::RequestStop();
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
    statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, &OnServiceControl, nullptr);
    if (statusHandle == nullptr) return;
    Report(SERVICE_START_PENDING, NO_ERROR, 10000);
    {
        const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        const ServiceHandle self(manager ? OpenServiceW(manager.get(), kServiceName,
                                                        SERVICE_CHANGE_CONFIG | SERVICE_START)
                                         : nullptr);
        if (self) ConfigureRecovery(self.get());
    }
    EventLogBuffer eventLog;
    std::streambuf* const console = std::cerr.rdbuf(&eventLog);
    Report(SERVICE_RUNNING);
    int status = 1;
    try {
        status = RunHeadless(serviceOptions);
    } catch (const std::exception& e) {
        std::cerr << messages::ServiceStopped(e.what()) << std::endl;
    }
    std::cerr.rdbuf(console);
    Report(SERVICE_STOPPED, static_cast<DWORD>(status));
}

int RunAsService(const ProgramOptions& options) {
    serviceOptions = options;
    platform::SendStandardErrorToLog();
    platform::UseMachineProxySettings();
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), &ServiceMain},
                                    {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        return Fail(messages::kServiceOnlyForManager, GetLastError());
    }
    return static_cast<int>(serviceStatus.dwServiceSpecificExitCode);
}

}  // namespace

std::optional<int> RunServiceCommand(int argc, char** argv) {
    platform::PrepareConsoleText();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return std::nullopt;
    const std::string command = args.front();
    if (command != "--install-service" && command != "--uninstall-service" &&
        command != "--service") {
        return std::nullopt;
    }
    args.erase(args.begin());
    const ProgramOptions options = ParseProgramOptions(args, platform::DefaultFolder());
    if (!options.error.empty() || options.once || options.help || options.version ||
        (command == "--uninstall-service" && args.size() > 0)) {
        std::cerr << "scanntech-monitord: " << messages::ServiceCommandTakesDir(command) << "\n";
        return 2;
    }
    if (command == "--install-service") return InstallService(options.dir);
    if (command == "--uninstall-service") return UninstallService();
    return RunAsService(options);
}

}  // namespace monitor
