// The service program's notifications to systemd, received on a datagram socket of our own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/program_runner.h"
#include "app/service_notifier.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

/** A datagram socket in a temporary folder that NOTIFY_SOCKET names while it lives. */
class NotifySocket {
  public:
    NotifySocket() {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = (dir_ / "notify").string();
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE();
        setenv("NOTIFY_SOCKET", path.c_str(), 1);
        setenv("WATCHDOG_USEC", "60000000", 1);
    }
    ~NotifySocket() {
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        close(fd_);
    }
    /** Every datagram received so far, in order. */
    std::vector<std::string> Received() {
        std::vector<std::string> out;
        char buf[4096];
        for (ssize_t n; (n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0;) {
            out.emplace_back(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

  private:
    testing::TempDir dir_;
    int fd_ = -1;
};

std::vector<std::string> Without(const std::vector<std::string>& all, const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& m : all) {
        if (m != what) out.push_back(m);
    }
    return out;
}

TEST(ServiceNotify, ReadyWatchdogStatusAfterTheCheckAndStopping) {
    if (!ServiceNotifier::Built()) GTEST_SKIP() << "built without libsystemd";
    testing::TestDatabase database(true);
    testing::TempDir dir;
    database.WriteSettingsFile(dir.Path());
    database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:1'");
    NotifySocket socket;

    // One check: the service answers nothing.
    testing::RunningProgram once(MONITOR_SERVICE_PROGRAM, {"--once", "--dir", dir.Path().string()});
    ASSERT_EQ(once.Wait(std::chrono::seconds(120)), 0) << once.output;
    std::vector<std::string> got = socket.Received();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "READY=1");
    EXPECT_EQ(got[1], "WATCHDOG=1") << "the first ping as the loop starts";
    got = Without(got, "WATCHDOG=1");  // later pings come whenever a second has passed
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[1].starts_with("STATUS=Última consulta às ")) << got[1];
    EXPECT_TRUE(got[1].ends_with(": Scanntech não respondeu. 5 vendas aguardando envio."))
        << got[1];
    EXPECT_EQ(got[2], "STOPPING=1");

    // The loop, stopped by SIGTERM before any check was due.
    database.Exec("update config_scanntech set dataproximaconsultapromocao = now() + '1 hour'");
    testing::RunningProgram loop(MONITOR_SERVICE_PROGRAM, {"--dir", dir.Path().string()});
    ASSERT_TRUE(loop.WaitFor("Monitorando")) << loop.output;
    loop.Signal(SIGTERM);
    ASSERT_EQ(loop.Wait(), 0) << loop.output;
    got = socket.Received();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), "READY=1");
    EXPECT_EQ(got[1], "WATCHDOG=1");
    EXPECT_EQ(got.back(), "STOPPING=1");
    EXPECT_EQ(Without(got, "WATCHDOG=1").size(), 2u);
}

// A tick that cannot even ask for the store's lock failed on the database: systemctl status says
// so instead of what the check before it did.
TEST(ServiceNotify, ATickWithTheDatabaseDownSaysSoInTheStatus) {
    if (!ServiceNotifier::Built()) GTEST_SKIP() << "built without libsystemd";
    testing::TestDatabase database(true);
    testing::TempDir dir;
    database.WriteSettingsFile(dir.Path());
    database.Exec("update config_scanntech set dataproximaconsultapromocao = now() + '1 hour'");
    NotifySocket socket;
    setenv("MONITOR_TICK_MS", "200", 1);
    testing::RunningProgram loop(MONITOR_SERVICE_PROGRAM, {"--dir", dir.Path().string()});
    unsetenv("MONITOR_TICK_MS");
    ASSERT_TRUE(loop.WaitFor("Monitorando")) << loop.output;

    testing::AdminExec("alter database " + database.Name() + " allow_connections false");
    testing::AdminExec(
        "select pg_terminate_backend(pid, 5000) from pg_stat_activity where "
        "datname = '" +
        database.Name() + "'");
    std::string status;
    for (int i = 0; i < 200 && status.empty(); ++i) {
        loop.Drain();
        for (const std::string& m : socket.Received()) {
            if (m.starts_with("STATUS=")) status = m;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    testing::AdminExec("alter database " + database.Name() + " allow_connections true");
    EXPECT_TRUE(status.starts_with("STATUS=Última consulta às ")) << status << loop.output;
    EXPECT_TRUE(status.ends_with(": Banco de dados indisponível.")) << status;
    loop.Signal(SIGTERM);
    EXPECT_EQ(loop.Wait(), 0) << loop.output;
}

}  // namespace
}  // namespace monitor
