/*
 * Runs tinyproxy as a child process on loopback for a test, then stops it again. The constructor
 * checks that the program can be run, then calls TryStart with up to 20 random ports. TryStart
 * writes a configuration into the temporary folder, spawns the proxy with its output sent to a
 * file, and polls the log for the start line. When the child exits early it returns false, and
 * another port is tried. Stop terminates and reaps the child, and port_ is set only once a start
 * succeeds.
 */
#include "support/tiny_proxy.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace monitor::testing {
namespace {

constexpr const char* kProgram = "/usr/bin/tinyproxy";
constexpr const char* kStarted = "Accepting connections";

// Below the kernel's ephemeral range, where the tests' own client connections take theirs.
int RandomPort() {
    int high = 32767;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    // The file holds the range's low end first; "32768 60999", say, gives ports 10000 to 32767.
    // When it cannot be read, or its low end is 11000 or less, high stays 32767.
    if (int low = 0; range >> low && low > 11000) high = low - 1;
    static std::mt19937 random{std::random_device{}()};
    return std::uniform_int_distribution<int>(10000, high)(random);
}

}  // namespace

TinyProxy::TinyProxy(Clients clients) {
    if (access(kProgram, X_OK) != 0) {
        throw std::runtime_error(std::string(kProgram) + " is missing: install tinyproxy");
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (TryStart(RandomPort(), clients)) return;
    }
    throw std::runtime_error("tinyproxy could not be started on any of 20 ports");
}

TinyProxy::~TinyProxy() {
    Stop();
}

std::string TinyProxy::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TinyProxy::Log() const {
    return ReadFile(dir_ / "tinyproxy.log");
}

bool TinyProxy::TryStart(int port, Clients clients) {
    const std::string config = (dir_ / "tinyproxy.conf").string();
    // A log left by a failed attempt could still hold the start line, so it is removed before the
    // next spawn.
    std::filesystem::remove(dir_ / "tinyproxy.log");
    // 192.0.2.1 is a documentation address: no client ever has it.
    WriteFile(config, "Port " + std::to_string(port) +
                          "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow " +
                          (clients == Clients::Served ? "127.0.0.1" : "192.0.2.1") +
                          "\nLogFile \"" + (dir_ / "tinyproxy.log").string() +
                          "\"\nLogLevel Info\n");
    const std::string quiet = (dir_ / "tinyproxy.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, quiet.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // -d keeps tinyproxy in the foreground, so pid_ is the proxy itself and waitpid sees its exit.
    char* const argv[] = {const_cast<char*>(kProgram), const_cast<char*>("-d"),
                          const_cast<char*>("-c"), const_cast<char*>(config.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, kProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("tinyproxy could not be started");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Log().find(kStarted) != std::string::npos) {
            port_ = port;
            return true;
        }
        int status = 0;
        // WNOHANG makes this a check, not a wait. Once the child is reaped, Stop must not signal
        // it, hence pid_ = -1.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // the port was taken: another one
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // TryStart runs inside the constructor, and a throw there skips the destructor, so the child
    // is stopped here.
    Stop();
    throw std::runtime_error("tinyproxy did not start within 10 s: " +
                             ReadFile(dir_ / "tinyproxy.out"));
}

void TinyProxy::Stop() noexcept {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace monitor::testing
