// The few calls that differ between Linux and Windows, with one implementation for each.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

/** The few calls that differ between Linux and Windows; everything else is standard C++. */
namespace monitor::platform {

/** The running executable, or an empty path when the system does not say. */
std::filesystem::path ExecutablePath();

/** The folder of arquivo.ini, the error log and the "LOG" folder when no --dir names one. On
 *  Linux a program installed among the system's programs (/usr/bin and the like, where nobody
 *  writes) keeps them in the service's state folder /var/lib/scanntech-monitor; elsewhere the
 *  executable's own folder. On Windows the folder the installer named in the registry (in
 *  ProgramData), else the executable's own folder. */
std::filesystem::path DefaultFolder();

/** The name of the group that owns `path`, or empty when it has none or the system does not
 *  say (always on Windows). */
std::string OwningGroup(const std::filesystem::path& path);

/** std::fopen for a path in the system's own encoding (UTF-16 names on Windows). */
std::FILE* OpenFile(const std::filesystem::path& file, const char* mode);

/** A path as UTF-8 text, the encoding of every other string of the monitor. */
std::string PathText(const std::filesystem::path& path);

/** `when` broken down in the computer's local time. */
std::tm LocalTime(std::time_t when);

/** Whether input waits on a socket (a libpq session's, say), without waiting for any. */
bool SocketHasInput(int socket);

/** The running process's id. */
long ProcessId();

/** Gives the memory that the heap holds free back to the system, so that a long-lived process
 *  shrinks again after a large piece of work (a large promotions page): glibc's malloc_trim,
 *  HeapCompact on the process heap on Windows. */
void ReturnFreeMemory() noexcept;

/** Whether standard error is a terminal (a person reads it) rather than the journal, a pipe or
 *  a file. */
bool StandardErrorIsTerminal();

/** Whether the lines on standard error go to a log that reads journald's "<N>" priority
 *  prefixes: on Linux whenever it is not a terminal (the journal, a pipe, a file); on Windows
 *  only inside the service, whose standard error is the event log (SendStandardErrorToLog). */
bool StandardErrorTakesPriorities();
/** Windows: from now on standard error is read by a log that takes the "<N>" prefixes; called
 *  once, before anything is written. */
void SendStandardErrorToLog();

/** Windows: standard output and error that are a console get their text through
 *  WriteConsoleW, so that accents show whatever the console's code page; a pipe or a file
 *  keeps UTF-8 bytes. Nothing to do on Linux. Called once at the start of main. */
void PrepareConsoleText();

/** The proxy the system is set to for `url` ("host:port"), or empty for a direct connection.
 *  Windows: the user's Internet settings, or WinHTTP's for the machine in a process that
 *  called UseMachineProxySettings (the service); empty when the environment names a proxy
 *  (http_proxy, https_proxy, all_proxy), which then has the last word, and for loopback
 *  addresses. Linux: always empty, the environment alone says. */
std::string SystemProxy(const std::string& url);
/** Windows: the proxy is the machine's (WinHTTP's), not the user's. */
void UseMachineProxySettings();

/** Stop requests: SIGTERM and SIGINT here, console control events and the service control
 *  manager on Windows. CatchStopRequests is called once, before any thread starts; from then
 *  on a request waits to be taken instead of ending the process. */
void CatchStopRequests();
/** Whether a request is waiting; it stays waiting. */
bool StopRequested();
/** Waits up to `timeout` for a request; true when one came. */
bool WaitForStopRequest(std::chrono::milliseconds timeout);
/** Asks the running monitor to stop, as a request from outside would. */
void RequestStop();

#ifdef _WIN32
/** UTF-8 as the wide text Windows' own functions take. */
std::wstring Wide(std::string_view utf8);
#endif

}  // namespace monitor::platform
